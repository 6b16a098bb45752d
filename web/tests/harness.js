// Shared by the web edition's browser test and benchmark: a loopback http server for the site,
// Debian's Chromium headless through puppeteer-core, and the page's pictures as colour numbers.
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");
const zlib = require("zlib");
const puppeteer = require("puppeteer-core");

const Types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
                ".wasm": "application/wasm" };

// Serves the folder on 127.0.0.1 at a free port; resolves to { url, close }.
function serve(folder) {
  // Long enough for the longest address Chromium sends (2 MB), as a real server's may be.
  const server = http.createServer({ maxHeaderSize: 4 * 1024 * 1024 }, (request, response) => {
    const name = path.normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = path.join(folder, name);
    if (!file.startsWith(folder)) { response.writeHead(403); response.end(); return; }
    fs.readFile(file, (error, data) => {
      if (error) { response.writeHead(404); response.end(); return; }
      response.writeHead(200, { "Content-Type": Types[path.extname(file)] || "application/octet-stream" });
      response.end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({
    url: `http://127.0.0.1:${server.address().port}`,
    // Open connections too (the browser keeps some alive): the server is gone at once.
    close: () => new Promise((done) => { server.close(done); server.closeAllConnections(); }),
  })));
}

function chromiumPath() {
  for (const p of [process.env.CHROMIUM, "/usr/bin/chromium", "/usr/bin/chromium-browser"])
    if (p && fs.existsSync(p)) return p;
  return null;
}

function launch() {
  return puppeteer.launch({
    executablePath: chromiumPath(),
    headless: true,
    // Root in a container has no user namespaces for the sandbox.
    args: ["--no-sandbox", "--disable-dev-shm-usage", "--mute-audio",
           ...(process.env.VELTRA_CHROMIUM_ARGS || "").split(" ").filter(Boolean)],
  });
}

// A 640x480 indexed PNG (as the native --screenshot writes it) as one colour number per pixel.
function pngIndices(file) {
  const data = fs.readFileSync(file);
  let at = 8, width = 0, height = 0, depth = 0, type = 0;
  const idat = [];
  let palette = [];
  while (at < data.length) {
    const length = data.readUInt32BE(at), kind = data.toString("latin1", at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (kind === "IHDR") {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4); depth = body[8]; type = body[9];
      if (type !== 3 || body[12] !== 0) throw new Error(file + ": not a plain indexed PNG");
    } else if (kind === "PLTE") {
      for (let i = 0; i + 2 < body.length; i += 3) palette.push([body[i], body[i + 1], body[i + 2]]);
    } else if (kind === "IDAT") idat.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = Math.ceil(width * depth / 8), bpp = Math.max(1, depth / 8);
  const rows = Buffer.alloc(stride * height), out = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? rows[y * stride + x - bpp] : 0, b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? rows[(y - 1) * stride + x - bpp] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) { const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c; }
      rows[y * stride + x] = v & 0xff;
    }
    for (let x = 0; x < width; ++x) {
      const bit = x * depth, byte = rows[y * stride + (bit >> 3)];
      out[y * width + x] = (byte >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
    }
  }
  return { indices: out, palette };
}

// In the page: a picture (the final one, or the canvas now) as colour numbers through the
// palette (8-bit RGB triples), base64; pixels of a colour outside the palette become 255.
function pageIndicesScript() {
  return (which, palette) => {
    const image = which === "final" ? veltraPage.finalImage
      : document.getElementById("screen").getContext("2d").getImageData(0, 0, 640, 480);
    const lookup = new Map(palette.map((c, i) => [c.join(","), i]));
    const d = image.data, out = new Uint8Array(640 * 480);
    for (let i = 0; i < out.length; ++i) {
      const k = d[4 * i] + "," + d[4 * i + 1] + "," + d[4 * i + 2];
      out[i] = lookup.has(k) ? lookup.get(k) : 255;
    }
    let s = "";
    for (let i = 0; i < out.length; i += 8192) s += String.fromCharCode.apply(null, out.subarray(i, i + 8192));
    return btoa(s);
  };
}
function decodeIndices(base64) {
  return new Uint8Array(Buffer.from(base64, "base64"));
}

// Polls the page until the condition holds, at most timeout milliseconds.
function waitFor(page, condition, timeout, ...args) {
  return page.waitForFunction(condition, { timeout, polling: 20 }, ...args);
}

module.exports = { serve, launch, chromiumPath, pngIndices, pageIndicesScript, decodeIndices, waitFor };
