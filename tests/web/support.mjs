// What the browser tests share: the build's paths, a static server on 127.0.0.1 for build-web/,
// Debian's Chromium through playwright-core (software WebGL, touch), and real touches sent
// through the DevTools protocol so the page sees the events a phone sends.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { serve as serveFolder } from '../../scripts/serve-web.mjs';

export const SOURCE_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const WEB_DIR = process.env.COLDCELLS_WEB_BUILD
  ? path.resolve(process.env.COLDCELLS_WEB_BUILD)
  : path.join(SOURCE_DIR, 'build-web');
export const NATIVE_BINARY = path.join(SOURCE_DIR, 'build/bin/coldcells');
export const ARTIFACTS_DIR = path.join(WEB_DIR, 'artifacts');
export const CHROMIUM = process.env.COLDCELLS_CHROMIUM || '/usr/bin/chromium';

// The page is served as `./run --web` serves it.
export const serve = (root = WEB_DIR) => serveFolder(root);

export const PHONE_PORTRAIT = { width: 390, height: 844, deviceScaleFactor: 3 };
// The same phone at ratio 2: a quarter of the pixels to draw in software, for the long plays.
export const PHONE_PORTRAIT_2X = { width: 390, height: 844, deviceScaleFactor: 2 };
export const PHONE_LANDSCAPE = { width: 844, height: 390, deviceScaleFactor: 3 };

// A browser with a profile of its own (so IndexedDB starts empty and survives reloads), shaped
// like a phone. Chromium refuses its sandbox as root; elsewhere the sandbox stays on.
export async function launchPhone(viewport = PHONE_PORTRAIT, profileDir = null) {
  const dir = profileDir || fs.mkdtempSync(path.join(os.tmpdir(), 'coldcells-chromium-'));
  const args = ['--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--autoplay-policy=user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: CHROMIUM,
    headless: true,
    hasTouch: true,
    isMobile: true,
    viewport: { width: viewport.width, height: viewport.height },
    deviceScaleFactor: viewport.deviceScaleFactor,
    args,
  });
  return {
    context,
    profileDir: dir,
    close: async (keepProfile = false) => {
      await context.close();
      if (!keepProfile) fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Opens the game with its test hooks and waits until its first frame loop is running. Console
// errors and uncaught page errors are collected in `errors`.
export async function openGame(context, url) {
  const page = context.pages()[0] || (await context.newPage());
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(e.message));
  const start = Date.now();
  await page.goto(url);
  await page.waitForFunction(() => window.coldcellsStarted, null, { timeout: 60000 });
  return { page, errors, loadMs: Date.now() - start };
}

export const state = (page) => page.evaluate(() => window.coldcells.state());
export const targetPoint = (page, target) =>
  page.evaluate((t) => window.coldcells.targetPoint(t), target);

export const countEvents = (s, name) => s.events.filter((e) => e.name === name).length;

// Polls the game's state until `done(state)` holds.
export async function waitForState(page, done, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let s;
  for (;;) {
    s = await state(page);
    if (done(s)) return s;
    if (Date.now() > end) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await page.waitForTimeout(50);
  }
}

// Waits until the node is active in the hierarchy, i.e. until it can be aimed at.
export async function waitForShown(page, node, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const p = await targetPoint(page, { node });
    if (!p.error) return p;
    if (Date.now() > end) throw new Error(`"${node}" not shown after ${timeoutMs} ms: ${p.error}`);
    await page.waitForTimeout(50);
  }
}

// Resolves after `count` animation frames of the page, so the game has run a frame since.
export const nextFrames = (page, count) =>
  page.evaluate((n) => new Promise((resolve) => {
    const step = () => (--n <= 0 ? resolve() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  }), count);

// One finger on the touch screen, through the DevTools protocol: touchstart, touchmove and
// touchend as a phone sends them (one animation frame apart, so every step is its own frame).
export class Finger {
  constructor(page, cdp) {
    this.page = page;
    this.cdp = cdp;
    this.at = null;
  }
  static async on(page) {
    return new Finger(page, await page.context().newCDPSession(page));
  }
  async #send(type, point) {
    const touchPoints = point ? [{ x: point.x, y: point.y, id: 7, radiusX: 4, radiusY: 4, force: 1 }] : [];
    await this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
    await nextFrames(this.page, 2);
  }
  async down(point) {
    this.at = point;
    await this.#send('touchStart', point);
  }
  async moveTo(point, steps = 10) {
    const from = this.at;
    for (let i = 1; i <= steps; ++i) {
      const t = i / steps;
      await this.#send('touchMove', { x: from.x + (point.x - from.x) * t, y: from.y + (point.y - from.y) * t });
    }
    this.at = point;
  }
  async up() {
    await this.#send('touchEnd', null);
    this.at = null;
  }
}

// Reads pixels of the game's canvas (drawn with preserveDrawingBuffer, so the last frame is
// there), at CSS points; answers [r, g, b] per point.
export const canvasPixels = (page, points) =>
  page.evaluate((pts) => {
    const c = document.getElementById('canvas');
    const copy = document.createElement('canvas');
    copy.width = c.width;
    copy.height = c.height;
    const g = copy.getContext('2d');
    g.drawImage(c, 0, 0);
    const sx = c.width / c.clientWidth;
    const sy = c.height / c.clientHeight;
    return pts.map((p) => Array.from(g.getImageData(Math.round(p.x * sx), Math.round(p.y * sy), 1, 1).data).slice(0, 3));
  }, points);

export async function screenshot(page, name) {
  fs.mkdirSync(ARTIFACTS_DIR, { recursive: true });
  await page.screenshot({ path: path.join(ARTIFACTS_DIR, name) });
}
