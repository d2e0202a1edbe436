// The browser build's figures: the download size of each file (raw and gzip), the time from
// asking for the page to its first interactive frame (the PLAY button can be touched), and the
// frame time in the page on the tap-to-play screen, with the drawing settings the game picks for
// a software renderer against the desktop defaults (4x multisampling, 1024 shadow map), in the
// same run. Headless Chromium draws with SwiftShader, so every figure is a software GL one.
//   node bench/web/page_bench.mjs [RUNS]      (after scripts/build-web.sh)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {
  launchPhone, nextFrames, openGame, PHONE_PORTRAIT, serve, waitForShown, WEB_DIR,
} from '../../tests/web/support.mjs';

const runs = Number(process.argv[2] || 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const spread = (xs) => `${Math.min(...xs).toFixed(1)}-${Math.max(...xs).toFixed(1)}`;

console.log('file                      raw bytes   gzip -9');
for (const name of ['coldcells.html', 'coldcells.js', 'coldcells.wasm', 'coldcells.data']) {
  const data = fs.readFileSync(path.join(WEB_DIR, name));
  const gz = zlib.gzipSync(data, { level: 9 }).length;
  console.log(`${name.padEnd(24)} ${String(data.length).padStart(10)} ${String(gz).padStart(9)}`);
}

// Frame times from the page's own animation frames over `seconds`, in ms.
const frameTimes = (page, seconds) => page.evaluate((s) => new Promise((resolve) => {
  const times = [];
  let last = performance.now();
  const end = last + s * 1000;
  const step = (now) => {
    times.push(now - last);
    last = now;
    if (now < end) requestAnimationFrame(step);
    else resolve(times);
  };
  requestAnimationFrame(step);
}), seconds);

const server = await serve();
const results = { software: { load: [], frame: [] }, desktop: { load: [], frame: [] } };
try {
  for (let i = 0; i < runs; ++i) {
    for (const [settings, query] of [['software', ''], ['desktop', '&render=desktop']]) {
      const phone = await launchPhone(PHONE_PORTRAIT);
      try {
        const start = Date.now();
        const { page } = await openGame(phone.context, server.url(`coldcells.html?test${query}`));
        await waitForShown(page, 'Play Button');
        await nextFrames(page, 1);
        results[settings].load.push(Date.now() - start);
        await page.waitForTimeout(1500);
        results[settings].frame.push(median(await frameTimes(page, 3)));
      } finally {
        await phone.close();
      }
    }
  }
} finally {
  await server.close();
}
console.log(`\n${runs} runs, phone portrait 390 x 844 at ratio 3 (a 1170 x 2532 drawing buffer)`);
for (const [settings, r] of Object.entries(results))
  console.log(`${settings.padEnd(9)} first interactive frame ${median(r.load)} ms (${spread(r.load)}), ` +
    `frame ${median(r.frame).toFixed(1)} ms (${spread(r.frame)})`);
const ratio = median(results.desktop.frame) / median(results.software.frame);
console.log(`desktop settings / software settings, frame time: ${ratio.toFixed(2)}x`);
