// Starts the game in the page: one tab per save (Web Locks), the data folder in
// IndexedDB (loaded before the game reads a box, stored after every change and when the
// page is hidden), the addresses from settings.json, the back button as the back key.
(function () {
  "use strict";
  var notice = document.getElementById("notice");
  var canvas = document.getElementById("canvas");
  var DATA = "/data";
  // For the page's tests and for a look in the console.
  var log = (window.vizboLog = []);
  function say(line) {
    log.push(line);
    if (!window.vizboTitleAt && line.indexOf("Enter Main Menu") >= 0) window.vizboTitleAt = performance.now();
    console.log(line);
  }
  function show(text) {
    notice.textContent = text;
    notice.hidden = !text;
  }

  // The game and every photo it has shown stay with the browser, so it starts offline.
  if ("serviceWorker" in navigator && location.protocol !== "file:") {
    navigator.serviceWorker.register("sw.js").catch(function (e) { say("Service worker not registered: " + e); });
  }
  // No context menu on a long press, no pinch or double-tap zoom.
  document.addEventListener("contextmenu", function (e) { e.preventDefault(); });
  ["gesturestart", "dblclick"].forEach(function (t) {
    document.addEventListener(t, function (e) { e.preventDefault(); }, { passive: false });
  });
  document.addEventListener("touchmove", function (e) { e.preventDefault(); }, { passive: false });

  // ---- The data folder in IndexedDB ----------------------------------------------------
  var storing = false, again = false;
  function store() {
    if (!window.FS || !FS.syncfs) return;
    if (storing) { again = true; return; }
    storing = true;
    FS.syncfs(false, function (err) {
      storing = false;
      if (err) say("Progress could not be stored in the browser: " + err);
      else window.vizboStored = (window.vizboStored || 0) + 1;
      if (again) { again = false; store(); }
    });
  }
  var soon = null;
  function storeSoon() {
    // After the save in progress has written and renamed its file.
    if (soon === null) soon = setTimeout(function () { soon = null; store(); }, 0);
  }
  function inData(path) {
    return typeof path === "string" && (path === DATA || path.indexOf(DATA + "/") === 0);
  }
  // Every change under the data folder asks for a store: a write closed, a rename, a removal.
  function watchData() {
    var close = FS.close, rename = FS.rename, unlink = FS.unlink, rmdir = FS.rmdir, mkdir = FS.mkdir;
    FS.close = function (stream) {
      var wrote = stream && (stream.flags & 3) !== 0 && inData(stream.path);
      var r = close.apply(this, arguments);
      if (wrote) storeSoon();
      return r;
    };
    FS.rename = function (from, to) {
      var r = rename.apply(this, arguments);
      if (inData(from) || inData(to)) storeSoon();
      return r;
    };
    [["unlink", unlink], ["rmdir", rmdir], ["mkdir", mkdir]].forEach(function (p) {
      FS[p[0]] = function (path) {
        var r = p[1].apply(this, arguments);
        if (inData(path)) storeSoon();
        return r;
      };
    });
  }
  addEventListener("pagehide", store);
  document.addEventListener("visibilitychange", function () { if (document.hidden) store(); });

  function askToKeep() {
    // Once: a browser may otherwise clear the save when space runs short.
    try {
      if (!navigator.storage || !navigator.storage.persist || localStorage.getItem("vizbo-persist-asked")) return;
      localStorage.setItem("vizbo-persist-asked", "1");
      navigator.storage.persist().then(function (kept) { say("Storage kept: " + kept); });
    } catch (e) { /* private mode without localStorage */ }
  }

  // ---- Addresses -----------------------------------------------------------------------
  // https anywhere, plain http only to this machine: what the game itself accepts.
  function acceptable(url) {
    try {
      var u = new URL(url);
      return u.protocol === "https:" ||
        (u.protocol === "http:" && ["127.0.0.1", "localhost", "[::1]"].indexOf(u.hostname) >= 0);
    } catch (e) { return false; }
  }
  function addressArgs(settings) {
    var here = new URL("./", location.href).href;
    var args = [];
    [["levelServer", "--level-server", here], ["photoServer", "--photo-server", here],
     ["configUrl", "--config-url", ""]].forEach(function (a) {
      var v = settings[a[0]];
      if (v === undefined || v === null) v = a[2];
      if (v !== "") v = new URL(v, location.href).href;
      if (v !== "" && !acceptable(v)) {
        say("Address " + v + " left out: only https, or http to this machine");
        v = "";
      }
      args.push(a[1], v);
    });
    return args;
  }

  // ---- Back button ---------------------------------------------------------------------
  function watchBack() {
    history.pushState({ vizbo: true }, "");
    addEventListener("popstate", function () {
      if (Module._vizbo_back_key && Module._vizbo_back_key() === 1) {
        history.back();  // the title: the back key leaves, as on a phone
        return;
      }
      history.pushState({ vizbo: true }, "");
    });
  }

  // ---- Start ---------------------------------------------------------------------------
  function screenArgs() {
    var w = Math.max(32, Math.min(4096, Math.round(innerWidth)));
    var h = Math.max(32, Math.min(4096, Math.round(innerHeight)));
    return ["--screen", w + "x" + h];
  }

  function start(settings) {
    window.Module = {
      canvas: canvas,
      arguments: ["--data-dir", DATA].concat(screenArgs(), addressArgs(settings)),
      print: say,
      printErr: say,
      preRun: [function () {
        FS.mkdir(DATA);
        FS.mount(IDBFS, {}, DATA);
        addRunDependency("vizbo-data");
        FS.syncfs(true, function (err) {
          if (err) say("Progress could not be read from the browser: " + err);
          watchData();
          removeRunDependency("vizbo-data");
        });
      }],
      postRun: [function () { show(""); watchBack(); askToKeep(); }],
      onAbort: function (what) {
        say("Stopped: " + what);
        show("Vizbo bu tarayıcıda başlayamadı. Sayfayı yenileyip yeniden deneyin.");
      },
    };
    var s = document.createElement("script");
    s.src = "vizbo.js";
    s.onerror = function () { show("Vizbo yüklenemedi. Bağlantınızı denetleyip sayfayı yenileyin."); };
    document.body.appendChild(s);
  }

  function withSettings(then) {
    fetch("settings.json", { cache: "no-cache" })
      .then(function (r) { return r.ok ? r.json() : {}; })
      .catch(function () { return {}; })
      .then(function (s) { then(s && typeof s === "object" ? s : {}); });
  }

  // One tab plays on the save at a time, as one game per data folder on the desktop.
  function oneTab(then) {
    if (!navigator.locks || !navigator.locks.request) { then(); return; }
    navigator.locks.request("vizbo-save", { ifAvailable: true }, function (lock) {
      if (!lock) {
        say("Vizbo is already open in another tab");
        show("Vizbo başka bir sekmede zaten açık. İlerlemeniz karışmasın diye burada başlatılmadı: " +
             "o sekmeyi kapatıp bu sayfayı yenileyin.");
        window.vizboRefused = true;
        return;
      }
      then();
      return new Promise(function () {});  // held while the page lives
    });
  }

  oneTab(function () { withSettings(start); });
})();
