// A small static server for the web folder on 127.0.0.1, as a host would serve it:
// the right types (application/wasm for streaming compilation), gzip when the browser
// takes it, and no caching by the browser beyond what the service worker keeps.
// Usage: node web/serve.mjs FOLDER [PORT]
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { gzipSync } from "node:zlib";
import { pathToFileURL } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".mjs": "text/javascript",
  ".json": "application/json", ".webmanifest": "application/manifest+json", ".wasm": "application/wasm",
  ".data": "application/octet-stream", ".png": "image/png", ".jpg": "image/jpeg", ".cfg": "application/json",
  ".txt": "text/plain; charset=utf-8",
};
// Already compressed: sent as they are.
const STORED = new Set([".png", ".jpg"]);

// Serves `root`; `options.headers` are added to every answer (for example CORS), and
// `options.override(path)` may answer a path itself (a Buffer or string, or undefined).
export function serve(root, port = 0, options = {}) {
  const base = resolve(root);
  const gzipCache = new Map();
  const server = createServer(async (req, res) => {
    const extra = options.headers || {};
    for (const [k, v] of Object.entries(extra)) res.setHeader(k, v);
    if (req.method === "OPTIONS") { res.writeHead(204); res.end(); return; }
    if (req.method !== "GET" && req.method !== "HEAD") { res.writeHead(405); res.end(); return; }
    let path;
    try { path = decodeURIComponent(new URL(req.url, "http://x").pathname); } catch { res.writeHead(400); res.end(); return; }
    if (path.endsWith("/")) path += "index.html";
    const own = options.override ? options.override(path, req) : undefined;
    let body, type = TYPES[extname(path)] || "application/octet-stream";
    if (own !== undefined) {
      if (own === null) { res.writeHead(404); res.end(); return; }
      body = Buffer.from(own);
    } else {
      const file = normalize(join(base, path));
      if (file !== base && !file.startsWith(base + sep)) { res.writeHead(403); res.end(); return; }
      try {
        if (!(await stat(file)).isFile()) throw new Error("not a file");
        body = await readFile(file);
      } catch { res.writeHead(404); res.end(); return; }
    }
    res.setHeader("Content-Type", type);
    res.setHeader("Cache-Control", "no-cache");
    let sent = body;
    if (!STORED.has(extname(path)) && /\bgzip\b/.test(req.headers["accept-encoding"] || "") && body.length > 256) {
      const key = path + ":" + body.length;
      sent = own === undefined && gzipCache.get(key) || gzipSync(body, { level: 9 });
      if (own === undefined) gzipCache.set(key, sent);
      res.setHeader("Content-Encoding", "gzip");
      res.setHeader("Vary", "Accept-Encoding");
    }
    res.setHeader("Content-Length", sent.length);
    res.writeHead(200);
    res.end(req.method === "HEAD" ? undefined : sent);
  });
  return new Promise((ok, fail) => {
    server.once("error", fail);
    server.listen(port, "127.0.0.1", () => ok(server));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1] || "").href) {
  const [root, port = "8080"] = process.argv.slice(2);
  if (!root) { console.error("usage: node web/serve.mjs FOLDER [PORT]"); process.exit(2); }
  const server = await serve(root, Number(port));
  console.log(`Serving ${root} on http://127.0.0.1:${server.address().port}/ (Ctrl-C ends)`);
}
