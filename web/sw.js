// Keeps the game in the browser so that it starts without a network: the build's own
// files in a cache named after the build, and every photo the game has fetched in a
// cache named after the packed data, so a level seen once plays again offline. A rebuilt
// level table gives a photo name other pictures, so its photos start a cache of their own.
"use strict";
var BUILD = "vizbo-@BUILD@";
var PHOTOS = "vizbo-photos-@DATA@";
var CORE = ["./", "index.html", "boot.js", "vizbo.js", "vizbo.wasm", "vizbo.data", "manifest.webmanifest",
            "settings.json", "icons/vizbo-128.png", "icons/vizbo-256.png", "icons/vizbo-512.png"];

self.addEventListener("install", function (event) {
  event.waitUntil(caches.open(BUILD).then(function (c) { return c.addAll(CORE); }).then(function () {
    return self.skipWaiting();
  }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n !== BUILD && n !== PHOTOS && n.indexOf("vizbo-") === 0; })
      .map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});

function fromNetworkFirst(request, cacheName) {
  return fetch(request).then(function (response) {
    if (response.ok) {
      var copy = response.clone();
      caches.open(cacheName).then(function (c) { c.put(request, copy); });
    }
    return response;
  }).catch(function () {
    return caches.match(request).then(function (hit) { return hit || Response.error(); });
  });
}

function fromCacheFirst(request, cacheName) {
  return caches.open(cacheName).then(function (c) {
    return c.match(request).then(function (hit) {
      if (hit) return hit;
      return fetch(request).then(function (response) {
        if (response.ok) c.put(request, response.clone());
        return response;
      });
    });
  });
}

self.addEventListener("fetch", function (event) {
  var request = event.request;
  if (request.method !== "GET") return;
  var url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  var path = url.pathname.substring(new URL("./", self.location.href).pathname.length);
  if (path.indexOf("assets/photos/") === 0) {
    event.respondWith(fromCacheFirst(request, PHOTOS));
  } else if (request.mode === "navigate" || path === "" || path === "index.html" || path === "settings.json") {
    // The page and its settings stay fresh when there is a network.
    event.respondWith(fromNetworkFirst(request, BUILD));
  } else if (CORE.indexOf(path) >= 0) {
    event.respondWith(caches.match(request).then(function (hit) { return hit || fromNetworkFirst(request, BUILD); }));
  }
  // Anything else (a level server's list beside the page) goes to the network as usual.
});
