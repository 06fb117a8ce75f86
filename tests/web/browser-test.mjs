// The web build in Debian's chromium, as a phone: a portrait viewport at device scale 2
// with touch. Plays level 1 by touch, reloads into level 2 with the coins, refuses a
// second tab, starts offline from the service worker and replays a level seen before,
// takes the offer of a level server on another origin (CORS) and plays the downloaded
// level. Every wait is on a condition; screenshots are checked by their pixels.
// Usage: node browser-test.mjs WEB_FOLDER SHOTS_FOLDER LEVELPACK_TOOL
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync, copyFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import puppeteer from "puppeteer-core";
import { serve } from "../../web/serve.mjs";

const [webDir, shots, levelpack] = process.argv.slice(2);
if (!webDir || !shots || !levelpack) {
  console.error("usage: node browser-test.mjs WEB_FOLDER SHOTS_FOLDER LEVELPACK_TOOL");
  process.exit(2);
}
mkdirSync(shots, { recursive: true });
const scratch = mkdtempSync(join(tmpdir(), "vizbo-browser-"));
const levels = JSON.parse(readFileSync(new URL("../../assets/levels.json", import.meta.url), "utf8"));

let failures = 0;
const figures = {};
function check(ok, what, detail = "") {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}${detail ? ": " + detail : ""}`);
  if (!ok) failures++;
  return ok;
}

// ---- Servers -------------------------------------------------------------------------
// A level pack of one level, made by the game's own tool from the tutorial's photos (their set
// number never changes), on another origin.
const packCsv = join(scratch, "pack.csv");
const photos = join(webDir, "assets/photos");
for (const [i, name] of ["7341_1.jpg", "7341_2.jpg", "7341_3.jpg", "7341_4.jpg"].entries())
  copyFileSync(join(photos, name), join(scratch, `p${i + 1}.jpg`));
writeFileSync(packCsv, "answer,clue,photo1,photo2,photo3,photo4\nKİTAP,Okunur,p1.jpg,p2.jpg,p3.jpg,p4.jpg\n");
execFileSync(levelpack, ["--csv", packCsv, "--pictures", scratch, "--out", join(scratch, "pack")], { stdio: "pipe" });
const packServer = await serve(join(scratch, "pack"), 0, { headers: { "Access-Control-Allow-Origin": "*" } });
const packUrl = `http://127.0.0.1:${packServer.address().port}/`;
let settings = null;  // the folder's own settings.json until set
const pageServer = await serve(webDir, 0, {
  override: (path) => (path === "/settings.json" && settings ? JSON.stringify(settings) : undefined),
});
const url = `http://127.0.0.1:${pageServer.address().port}/`;

// ---- Browser ---------------------------------------------------------------------------
const args = ["--disable-background-networking", "--disable-component-update", "--no-first-run", "--disable-sync",
              "--disable-quic", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
              "--autoplay-policy=user-gesture-required"];
// The sandbox needs an unprivileged user; as root chromium refuses to start with it.
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true, args,
  userDataDir: join(scratch, "profile"), protocolTimeout: 120000,
});
const phone = { width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

async function openPage(viewport = phone) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.on("pageerror", (e) => console.log("[page error]", e.message));
  page.on("console", (m) => { if (process.env.VIZBO_BROWSER_LOG) console.log("[console]", m.text()); });
  return page;
}

async function until(page, fn, arg, what, timeout = 90000) {
  try {
    await page.waitForFunction(fn, { timeout, polling: 50 }, arg);
  } catch (e) {
    const tail = await page.evaluate(() => (window.vizboLog || []).slice(-15).join("\n")).catch(() => "");
    throw new Error(`timed out waiting for ${what}\n${tail}`);
  }
}

const dump = (page) => page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._vizbo_dump())));
const report = (page, fn) => page.evaluate((f) => JSON.parse(Module.UTF8ToString(Module[f]())), fn);
const titleShown = (page) => until(page, () => window.vizboLog && vizboLog.some((l) => l.includes("Enter Main Menu")),
                                   null, "the title");
const stateIs = (page, key, value, what) =>
  until(page, ([k, v]) => {
    try { return JSON.parse(Module.UTF8ToString(Module._vizbo_dump())).state[k] === v; } catch (e) { return false; }
  }, [key, value], what);

// The photos asked for so far (the next level's, loaded ahead) have all come or failed.
const photosSettled = (page, what) =>
  until(page, () => {
    const r = JSON.parse(Module.UTF8ToString(Module._vizbo_resource_report()));
    return r.requested > 0 && r.inFlight === 0;
  }, null, what);

// The topmost visible text showing exactly `text` on the screen (alert texts come last in
// the dump; a panel parked beside the screen may hold the same text).
function findText(d, text) {
  let hit = null;
  for (const o of d.objects)
    if (o.kind === "text" && o.text === text && o.visible && o.alpha > 0.5 && o.x >= 0 && o.x <= 320 && o.y >= 0 &&
        o.y <= 480)
      hit = o;
  return hit;
}
// The centres of the four photo frames on the screen (a photo's own group also spans its
// caption, parked beside it).
function photoFrames(d) {
  return d.objects.filter((o) => o.image === "images/frame.png" && o.visible && o.x >= 0 && o.x <= 320 &&
                                 o.y >= 0 && o.y <= 480);
}
// Content points to the page's CSS pixels through the game's letterbox.
async function toPage(page, x, y) {
  const r = await page.evaluate(() => { const b = canvas.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; });
  const s = Math.min(r[2] / 320, r[3] / 480);
  return [r[0] + (r[2] - 320 * s) / 2 + x * s, r[1] + (r[3] - 480 * s) / 2 + y * s];
}
async function tapAt(page, x, y) {
  const [px, py] = await toPage(page, x, y);
  await page.touchscreen.tap(px, py);
}
// Where a text stands ready for a tap: visible, over something that takes the touch.
function readyText(d, text) {
  const o = findText(d, text);
  const ready = o && d.objects.some((t) => t.touchable && t.visible && t.alpha > 0.5 &&
    Math.abs(t.x - o.x) <= t.width / 2 && Math.abs(t.y - o.y) <= t.height / 2);
  return ready ? o : null;
}
// Taps a text once it has stood still for a few polls (a button that slides or fades in
// may ignore a tap until it is in place). Every text tapped here goes away or moves when
// the tap has acted; while it stays put, ready, the tap is given again.
async function tapText(page, text, timeout = 90000) {
  const end = Date.now() + timeout;
  let still = 0, last = null, tries = 0;
  for (;;) {
    const o = readyText(await dump(page), text);
    still = o && last && last.x === o.x && last.y === o.y ? still + 1 : 0;
    last = o;
    if (still >= 3) {
      if (tries === 3) throw new Error(`the text ${text} took no tap`);
      await tapAt(page, o.x, o.y);
      tries++;
      const acted = Date.now() + 3000;
      for (;;) {
        await new Promise((r) => setTimeout(r, 100));
        const now = readyText(await dump(page), text);
        if (!now || now.x !== o.x || now.y !== o.y) return;
        if (Date.now() > acted) break;
      }
      still = 0;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for the text ${text} to take a tap`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Pixels of a screenshot, decoded by the browser itself.
async function pixels(page, png) {
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = "data:image/png;base64," + b64;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width; c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    return { w: img.width, h: img.height, data: Array.from(g.getImageData(0, 0, img.width, img.height).data) };
  }, png.toString("base64"));
}
function px(p, x, y) {
  const cx = Math.min(p.w - 1, Math.max(0, Math.round(x))), cy = Math.min(p.h - 1, Math.max(0, Math.round(y)));
  const i = (cy * p.w + cx) * 4;
  return [p.data[i], p.data[i + 1], p.data[i + 2]];
}
async function shot(page, name) {
  const png = await page.screenshot({ path: join(shots, name + ".png") });
  return pixels(page, png);
}
// Device pixels of a content point in a screenshot at device scale 2.
async function devicePoint(page, x, y) {
  const [cx, cy] = await toPage(page, x, y);
  return [cx * 2, cy * 2];
}

// A dump once the four photo frames stand still on the screen (a scene slides in first).
async function settledFrames(page, timeout = 30000) {
  const end = Date.now() + timeout;
  let last = "";
  for (;;) {
    const d = await dump(page);
    const f = photoFrames(d);
    const where = JSON.stringify(f.map((o) => [o.x, o.y]));
    if (f.length === 4 && where === last) return d;
    last = where;
    if (Date.now() > end) return d;
    await new Promise((r) => setTimeout(r, 150));
  }
}

// The four photos show pictures: their centres differ (a missing photo is a plain card).
async function checkPhotos(page, d, p, what) {
  const frames = photoFrames(d);
  check(frames.length === 4, `four photo frames on the screen in ${what}`, String(frames.length));
  const seen = [];
  for (const g of frames) {
    const [x, y] = await devicePoint(page, g.x, g.y);
    seen.push(px(p, x, y).join(","));
  }
  check(new Set(seen).size >= 3, `the photos of ${what} show pictures`, seen.join(" "));
}

async function solve(page, answer) {
  const letters = [...answer.replace(/ /g, "")];
  const used = new Set();
  for (let k = 0; k < letters.length; k++) {
    const d = await dump(page);
    const tile = d.objects.find((o) => /^tileText\d+$/.test(o.name || "") && o.text === letters[k] && o.visible &&
                                       o.alpha > 0.5 && !used.has(o.name));
    if (!check(!!tile, `a tile shows ${letters[k]}`)) return false;
    used.add(tile.name);
    await tapAt(page, tile.x, tile.y);
    if (k + 1 < letters.length)
      await until(page, ([n, l]) => {
        const d = JSON.parse(Module.UTF8ToString(Module._vizbo_dump()));
        return d.objects.some((o) => o.name === "slotText" + n && o.text === l);
      }, [k + 1, letters[k]], `slot ${k + 1} to show ${letters[k]}`);
  }
  return true;
}

const readBox = (page, name) =>
  page.evaluate((n) => JSON.parse(FS.readFile("/data/gzaboxes/" + n + ".box", { encoding: "utf8" })), name);
const stored = (page) => page.evaluate(() => window.vizboStored || 0);

try {
  // ---- First start: the title, and what it took ------------------------------------------
  let page = await openPage();
  await page.goto(url);
  await titleShown(page);
  figures.titleMs = await page.evaluate(() => window.vizboTitleAt);
  figures.beforeTitleBytes = await page.evaluate(() => {
    const nav = performance.getEntriesByType("navigation")[0];
    let sum = nav ? nav.transferSize : 0;
    for (const e of performance.getEntriesByType("resource")) if (e.responseEnd <= window.vizboTitleAt) sum += e.transferSize;
    return sum;
  });
  figures.wasmGzipBytes = gzipSync(readFileSync(join(webDir, "vizbo.wasm")), { level: 6 }).length;
  figures.wasmBytes = statSync(join(webDir, "vizbo.wasm")).size;
  figures.dataBytes = statSync(join(webDir, "vizbo.data")).size;
  check(figures.beforeTitleBytes > 0 && figures.beforeTitleBytes <= 3e6, "at most 3 MB before the title",
        `${figures.beforeTitleBytes} bytes`);
  check(figures.wasmGzipBytes <= 2e6, "the wasm at most 2 MB gzipped", `${figures.wasmGzipBytes} bytes`);
  await photosSettled(page, "the first level loaded ahead");
  const canvasSize = await page.evaluate(() => [canvas.width, canvas.height]);
  check(canvasSize[0] === 720 && canvasSize[1] === 1280, "the canvas has one pixel per device pixel", canvasSize.join("x"));
  // The title's items slide in after it shows: look again until the button has come to rest
  // (the dump and the screenshot are two moments), for a few seconds at most.
  let d, p, green;
  for (let tries = 0; ; tries++) {
    d = await dump(page);
    p = await shot(page, "web-title");
    const play = findText(d, "Oyna");
    const [bx, by] = await devicePoint(page, play.x - 70, play.y);
    green = px(p, bx, by);
    if ((green[1] > green[0] + 40 && green[1] > green[2] + 40) || tries >= 20) break;
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  check(green[1] > green[0] + 40 && green[1] > green[2] + 40, "the title's play button is green", green.join(","));
  const corner = px(p, 4, 4);
  check(corner[0] + corner[1] + corner[2] > 150, "the background fills the screen to its corners", corner.join(","));

  // ---- Level 1 by touch, through the tutorial -----------------------------------------------
  await tapText(page, "Oyna");
  await stateIs(page, "levelState", "welcome", "the tutorial's welcome");
  await tapText(page, "Göster!");
  await stateIs(page, "levelState", "bombdemo", "the hint demonstration");
  await tapText(page, "Sonraki!");
  await stateIs(page, "levelState", "done", "the end of the tutorial");
  await tapText(page, "Haydi Oyuna!");
  await stateIs(page, "levelState", "main", "level 1 in play");
  d = await settledFrames(page);
  check(d.state.level === 1, "level 1 is in play", String(d.state.level));
  const coinsBefore = (await readBox(page, "settings")).coins;
  p = await shot(page, "web-level1");
  await checkPhotos(page, d, p, "level 1");
  const answer1 = levels[d.state.levelId - 1][1];
  const storesBefore = await stored(page);
  await solve(page, answer1);
  await stateIs(page, "levelState", "complete", "level 1 solved");
  check(true, `level 1 solved by touch (${answer1})`);
  // The save that the completion wrote reaches IndexedDB without anything else happening.
  await until(page, (n) => (window.vizboStored || 0) > n, storesBefore, "the progress stored in IndexedDB");
  const after = await readBox(page, "settings");
  check(after.currentLevel === 2 && after.coins > coinsBefore, "level 2 and the coins are saved",
        `level ${after.currentLevel}, coins ${coinsBefore} -> ${after.coins}`);
  await page.evaluate(() => { window.vizboFramesAtPlay = Module.UTF8ToString(Module._vizbo_frame_report()); });
  // Straight on to level 2, whose photos were fetched while level 1 ended.
  await tapText(page, "Devam");
  await stateIs(page, "level", 2, "level 2 after Devam");
  await stateIs(page, "levelState", "main", "level 2 in play");
  const res = await report(page, "_vizbo_resource_report");
  figures.photoWaitsAfterLevel1 = res.waits;
  check(res.waits === 0 && res.failed === 0, "level 2's photos were there when it opened", JSON.stringify(res));
  figures.frames = await report(page, "_vizbo_frame_report");

  // ---- A reload comes back at level 2 with the coins ------------------------------------------
  await page.reload();
  await titleShown(page);
  const back = await readBox(page, "settings");
  check(back.currentLevel === 2 && back.coins === after.coins, "after a reload: level 2 with the coins",
        `level ${back.currentLevel}, coins ${back.coins}`);
  figures.titleMsWarm = await page.evaluate(() => window.vizboTitleAt);

  // ---- A second tab is refused ---------------------------------------------------------------
  const second = await openPage();
  await second.goto(url);
  await until(second, () => window.vizboRefused === true, null, "the second tab to be refused");
  const notice = await second.evaluate(() => document.getElementById("notice").textContent);
  check(/başka bir sekmede/.test(notice), "the second tab says why in Turkish", notice);
  check(!(await second.evaluate(() => !!window.Module)), "the second tab does not start the game");
  p = await shot(second, "web-second-tab");
  const mid = px(p, p.w / 2, p.h * 0.2);
  check(mid[0] + mid[1] + mid[2] < 30, "the second tab shows no game", mid.join(","));
  await second.close();

  // ---- Offline: the service worker starts the game and replays level 2 ----------------------------
  await until(page, () => navigator.serviceWorker && navigator.serviceWorker.controller !== null, null,
              "the service worker to control the page");
  await page.setOfflineMode(true);
  await page.reload();
  await titleShown(page);
  check(true, "offline, the game starts from the service worker");
  await photosSettled(page, "level 2 loaded ahead offline");
  await until(page, () => JSON.parse(Module.UTF8ToString(Module._vizbo_resource_report())).inFlight === 0, null,
              "level 2's photos offline");
  const offline = await report(page, "_vizbo_resource_report");
  check(offline.failed === 0 && offline.arrived >= 4, "offline, level 2's photos come from the cache", JSON.stringify(offline));
  await tapText(page, "Oyna");
  await stateIs(page, "levelState", "main", "level 2 in play offline");
  await shot(page, "web-level2-offline");
  await page.setOfflineMode(false);

  // ---- A level server on another origin ------------------------------------------------------------
  // As a player who has solved every built-in level: the next one is the first of the pack.
  settings = { levelServer: packUrl, photoServer: packUrl };
  const s = await readBox(page, "settings");
  s.currentLevel = 730;
  const n = await stored(page);
  await page.evaluate((text) => {
    FS.writeFile("/data/gzaboxes/settings.box", text);
    FS.syncfs(false, () => { window.vizboStored = (window.vizboStored || 0) + 1; });
  }, JSON.stringify(s));
  await until(page, (k) => (window.vizboStored || 0) > k, n, "the changed box stored");
  await page.reload();
  await titleShown(page);
  await until(page, () => {
    const d = JSON.parse(Module.UTF8ToString(Module._vizbo_dump()));
    return d.alert && d.alert.buttons.includes("Evet lütfen!");
  }, null, "the offer of new levels");
  await shot(page, "web-offer");
  await tapText(page, "Evet lütfen!");
  await until(page, () => JSON.parse(FS.readFile("/data/gzaboxes/settings.box", { encoding: "utf8" })).gotLevels === 730,
              null, "the downloaded level to open");
  // Once its photos are in, the game opens the new level at once.
  await stateIs(page, "level", 730, "level 730 in play");
  await stateIs(page, "levelState", "main", "level 730 in play");
  // In place once the scene has slid in.
  d = await settledFrames(page);
  p = await shot(page, "web-level730");
  await checkPhotos(page, d, p, "the downloaded level");
  await solve(page, "KİTAP");
  await stateIs(page, "levelState", "complete", "the downloaded level solved");
  check(true, "the downloaded level solved by touch");
  await page.close();

  // ---- A tall phone (9:19.5), a fresh profile: the backgrounds still cover the screen ----------------
  const fresh = await browser.createBrowserContext();
  const tall = await fresh.newPage();
  await tall.setViewport({ width: 360, height: 780, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  await tall.goto(url);
  await titleShown(tall);
  await photosSettled(tall, "the first level loaded ahead on the tall phone");
  p = await shot(tall, "web-title-tall");
  const edges = [px(p, 4, 4), px(p, p.w - 5, 4), px(p, 4, p.h - 5), px(p, p.w - 5, p.h - 5)];
  check(edges.every((c) => c[0] + c[1] + c[2] > 150), "on a tall phone the background reaches every corner",
        edges.map((c) => c.join(",")).join(" "));
  await fresh.close();
} catch (e) {
  check(false, "the browser journey", e.message);
  for (const [i, pg] of (await browser.pages()).entries())
    await pg.screenshot({ path: join(shots, `web-failure-${i}.png`) }).catch(() => {});
} finally {
  await browser.close();
  pageServer.close();
  packServer.close();
  rmSync(scratch, { recursive: true, force: true });
}

console.log("figures: " + JSON.stringify(figures));
writeFileSync(join(shots, "figures.json"), JSON.stringify(figures, null, 2) + "\n");
if (failures) {
  console.log(`${failures} browser check(s) failed; screenshots in ${shots}`);
  process.exit(1);
}
console.log("browser test passed");
