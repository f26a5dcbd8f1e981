#!/usr/bin/env node
// A tiny static server for the demo page and the package beside it, on the loopback address only.
//
//   node web/serve.mjs [BUILD_DIR/web] [PORT]     then open http://127.0.0.1:PORT/demo/
import http from "node:http";
import { createReadStream, statSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".wasm": "application/wasm",
  ".wav": "audio/wav",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".ts": "text/plain; charset=utf-8",
  ".md": "text/plain; charset=utf-8",
};

// Serves each URL prefix of `mounts` ({ "/": folder, "/extra/": folder })
// from its folder; resolves with { server, url }.
export function serve(mounts, port = 0) {
  const prefixes = Object.keys(mounts).sort((a, b) => b.length - a.length);
  const server = http.createServer((request, response) => {
    const urlPath = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    const prefix = prefixes.find((p) => urlPath.startsWith(p));
    const root = prefix && path.resolve(mounts[prefix]);
    let file = root && path.resolve(root, "." + urlPath.slice(prefix.length - 1));
    if (!file || (file !== root && !file.startsWith(root + path.sep))) {
      response.writeHead(403).end();
      return;
    }
    try {
      if (statSync(file).isDirectory()) file = path.join(file, "index.html");
      const size = statSync(file).size;
      response.writeHead(200, {
        "content-type": kTypes[path.extname(file)] ?? "application/octet-stream",
        "content-length": size,
        "cache-control": "no-store",
      });
      createReadStream(file).pipe(response);
    } catch {
      response.writeHead(404, { "content-type": "text/plain" }).end(`${urlPath}: not found\n`);
    }
  });
  return new Promise((resolve, reject) => {
    server.on("error", reject);
    server.listen(port, "127.0.0.1", () => resolve({ server, url: `http://127.0.0.1:${server.address().port}` }));
  });
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const root = process.argv[2] ?? path.join(here, "..", "build", "web");
  const { url } = await serve({ "/": root }, Number(process.argv[3] ?? 8080));
  console.log(`Serving ${root}: open ${url}/demo/ (Ctrl-C stops)`);
}
