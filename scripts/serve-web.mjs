// Serves the browser build (build-web/) on 127.0.0.1 over HTTP: the page fetches its preloaded
// data, which browsers refuse over file://. Run by `./run --web [PORT]`; tests/web import serve().
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
};

// Serves the files of `root` (GET only, nothing outside it) on 127.0.0.1:`port` (0: any free
// port) until close() is called.
export async function serve(root, port = 0) {
  const base = fs.realpathSync(root);
  const server = http.createServer((request, response) => {
    let file = null;
    try {
      const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
      file = path.resolve(base, '.' + (name === '/' ? '/coldcells.html' : name));
    } catch {
      file = null;
    }
    if (request.method !== 'GET' || !file || !file.startsWith(base + path.sep) ||
        !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    url: (page) => `http://127.0.0.1:${server.address().port}/${page}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../build-web');
  const port = Number(process.argv[2] || 8000);
  try {
    const server = await serve(root, port);
    console.log(`coldcells: the browser version is at ${server.url('coldcells.html')} (Ctrl+C stops)`);
  } catch (e) {
    console.error(`coldcells: cannot serve on 127.0.0.1:${port}: ${e.message}`);
    process.exit(1);
  }
}
