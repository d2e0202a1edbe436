// The browser build in headless Chromium, shaped like a phone and played by touch: the page
// loads cleanly onto the tap-to-play screen, a tap on PLAY starts the level (and the sound),
// the first section is played by dragging every grocery into its container, the stored level
// survives a reload, the canvas fills portrait and landscape viewports, and a lost WebGL
// context comes back. Screenshots go to build-web/artifacts/.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  canvasPixels, countEvents, Finger, launchPhone, NATIVE_BINARY, nextFrames, openGame,
  PHONE_LANDSCAPE, PHONE_PORTRAIT, PHONE_PORTRAIT_2X, screenshot, serve, SOURCE_DIR, state, targetPoint,
  waitForShown, waitForState,
} from './support.mjs';

// The palette's primary orange (#F08A24), which the main buttons wear.
const orange = ([r, g, b]) => r > 150 && r > g + 50 && g > b + 50;
const dark = ([r, g, b]) => r + g + b < 60;

// The level tool's three-star placements for a level file, from the native build.
function solutionOf(levelFile) {
  const out = execFileSync(NATIVE_BINARY, ['levels', 'check', '--solution', levelFile], {
    cwd: path.join(SOURCE_DIR, 'content'),
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  return JSON.parse(out)[0].sections;
}

const byId = (list, id) => list.find((e) => e.id === id);
const cellAt = (container, row, column) =>
  container.cells.find((c) => c.location[0] === row && c.location[1] === column);

// The first place the plan gives `item`'s kind whose cells are free (or the item's own).
function freePlanPlace(s, placements, item) {
  for (const p of placements) {
    if (p.kind !== item.kind) continue;
    const container = byId(s.containers, s.level.containers[p.container].id);
    let fits = true;
    for (let r = 0; r < item.size[0]; ++r)
      for (let c = 0; c < item.size[1]; ++c) {
        const cell = cellAt(container, p.cell[0] + r, p.cell[1] + c);
        if (!cell || (cell.occupant && cell.occupant.id !== item.id)) fits = false;
      }
    if (fits) return cellAt(container, p.cell[0], p.cell[1]);
  }
  return null;
}

// Plays the current section by touch: each loose grocery is pressed, dragged until its first
// cell is over a free cell the plan gives its kind, and let go.
async function playSectionByTouch(page, finger, placements) {
  for (let attempt = 0; attempt < 40; ++attempt) {
    let s = await state(page);
    const unplaced = s.level.unplacedItems;
    if (unplaced.length === 0) return s;
    const loose = s.items.find((i) => i.active && !i.placed && byId(unplaced, i.id));
    if (!loose) {
      await page.waitForTimeout(200);  // still on its way into the basket
      continue;
    }
    await finger.down(await targetPoint(page, { nodeId: loose.id }));
    s = await state(page);
    if (!s.held) {
      await finger.up();
      continue;
    }
    const held = byId(s.items, s.held.id);
    const cell = freePlanPlace(s, placements, held);
    assert.ok(cell, `a free place for a ${held.kind}`);
    const goal = {
      x: cell.position[0] + held.position[0] - held.cellPositions[0][0],
      z: cell.position[2] + held.position[2] - held.cellPositions[0][2],
    };
    const aim = { x: goal.x, y: held.position[1], z: goal.z };
    for (let pass = 0; pass < 4; ++pass) {
      const point = await targetPoint(page, { world: [aim.x, aim.y, aim.z] });
      assert.ok(!point.error, point.error);
      await finger.moveTo(point, pass === 0 ? 12 : 2);
      await nextFrames(page, 3);
      const now = byId((await state(page)).items, held.id);
      const ex = goal.x - now.position[0];
      const ez = goal.z - now.position[2];
      if (Math.abs(ex) < 0.02 && Math.abs(ez) < 0.02) break;
      aim.x += ex;
      aim.z += ez;
      aim.y = now.position[1];
    }
    await finger.up();
    await page.waitForTimeout(400);
  }
  throw new Error('the section was not finished after 40 presses');
}

describe('the game in a phone browser', () => {
  let server;
  let phone;
  let page;
  let errors;

  before(async () => {
    server = await serve();
    phone = await launchPhone(PHONE_PORTRAIT_2X);
  });
  after(async () => {
    await phone?.close();
    await server?.close();
  });

  test('the page loads without console errors and shows the tap-to-play screen', async (t) => {
    let loadMs;
    ({ page, errors, loadMs } = await openGame(phone.context, server.url('coldcells.html?test')));
    t.diagnostic(`first frame loop ${loadMs} ms after the page was asked for`);
    const play = await waitForShown(page, 'Play Button');
    await page.waitForTimeout(1500);  // the button's entrance
    await screenshot(page, 'tap-to-play.png');
    const [onPlay, top, floor] = await canvasPixels(page, [
      play, { x: 195, y: 60 }, { x: 30, y: 800 },
    ]);
    assert.ok(orange(onPlay), `PLAY is drawn in the primary orange, found ${onPlay}`);
    assert.ok(!dark(top) && !dark(floor), `the kitchen is drawn, found ${top} and ${floor}`);
    const s = await state(page);
    assert.equal(countEvents(s, 'OnLevelPreparedID'), 1);
    assert.equal(countEvents(s, 'OnTapToPlay'), 0);
    assert.deepEqual(errors, []);
  });

  test('a touch tap on PLAY starts the level and the sound', async () => {
    const audio = () => page.evaluate(() => Object.values(AL.contexts).map((c) => c.audioCtx.state));
    // A phone keeps the sound suspended until a gesture; this browser may not, so it is made to.
    await page.evaluate(() => Promise.all(Object.values(AL.contexts).map((c) => c.audioCtx.suspend())));
    assert.ok((await audio()).every((a) => a === 'suspended'), 'no sound before a gesture');
    await page.touchscreen.tap(...Object.values(await waitForShown(page, 'Play Button')));
    await waitForState(page, (s) => countEvents(s, 'OnTapToPlay') === 1, 'the tap to play');
    // The kitchen person walks in with the shopping; the director starts the level.
    await waitForState(page, (s) => countEvents(s, 'OnLevelStartedID') === 1, 'the level', 60000);
    assert.ok((await audio()).every((a) => a === 'running'), `sound after the tap: ${await audio()}`);
  });

  test('the first section is played by touch: every grocery dragged is placed', async () => {
    const sections = solutionOf((await state(page)).level.file);
    await waitForShown(page, 'Input Panel');
    await page.waitForTimeout(2500);  // containers on, groceries into the basket
    const finger = await Finger.on(page);
    await screenshot(page, 'section-1.png');
    const s = await playSectionByTouch(page, finger, sections[0].placements);
    for (const placed of s.level.placedItems) {
      const item = byId(s.items, placed.id);
      assert.ok(item.placed && item.container, `${item.kind} ${item.id} rests in a container`);
    }
    const done = await waitForState(page, (x) => countEvents(x, 'OnSectionObjectiveFinish') === 1,
      'the section objective', 15000);
    const finish = done.events.find((e) => e.name === 'OnSectionObjectiveFinish');
    assert.equal(finish.data.star, 3);
    await screenshot(page, 'section-1-done.png');
    assert.equal(done.settings.LevelNumber, 2);
    assert.deepEqual(errors, []);
  });

  test('a reload keeps the stored level', async () => {
    await page.waitForFunction(() => window.coldcells.storageIdle());
    await page.reload();
    await page.waitForFunction(() => window.coldcellsStarted, null, { timeout: 60000 });
    const s = await waitForState(page, (x) => x.level && x.level.number !== undefined, 'a level');
    assert.equal(s.settings.LevelNumber, 2);
    assert.equal(s.level.number, 2);
    assert.deepEqual(errors, []);
  });

  test('a lost WebGL context is restored and the game draws again', async () => {
    const framesOf = async () => (await state(page)).frame;
    await page.evaluate(() => {
      window.lose = document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context');
      window.lose.loseContext();
    });
    await page.waitForTimeout(300);
    const lostAt = await framesOf();
    await page.waitForTimeout(300);
    assert.equal(await framesOf(), lostAt, 'the game waits while the context is lost');
    await page.evaluate(() => window.lose.restoreContext());
    await waitForState(page, (s) => s.frame > lostAt + 10, 'frames after the restore');
    await page.waitForTimeout(500);
    const pixels = await canvasPixels(page, [{ x: 195, y: 60 }, { x: 30, y: 800 }]);
    assert.ok(pixels.every((p) => !dark(p)), `drawn again, found ${pixels}`);
    await screenshot(page, 'context-restored.png');
    assert.equal(errors.filter((e) => !/context/i.test(e)).length, 0, errors.join('\n'));
  });
});

describe('the canvas on a phone held either way', () => {
  let server;
  before(async () => {
    server = await serve();
  });
  after(async () => server?.close());

  for (const [name, viewport] of [['portrait', PHONE_PORTRAIT], ['landscape', PHONE_LANDSCAPE]]) {
    test(`fills a ${name} viewport (${viewport.width} x ${viewport.height} at ratio 3)`, async () => {
      const phone = await launchPhone(viewport);
      try {
        const { page, errors } = await openGame(phone.context, server.url('coldcells.html?test'));
        await waitForShown(page, 'Play Button');
        await page.waitForTimeout(1000);
        const size = () => page.evaluate(() => {
          const c = document.getElementById('canvas');
          const r = c.getBoundingClientRect();
          return [c.width, c.height, r.left, r.top, r.width, r.height];
        });
        const { width: w, height: h } = viewport;
        assert.deepEqual(await size(), [w * 3, h * 3, 0, 0, w, h]);
        await screenshot(page, `${name}.png`);
        // Turned the other way: the drawing buffer follows.
        await page.setViewportSize({ width: h, height: w });
        await page.waitForFunction((want) => document.getElementById('canvas').width === want, h * 3);
        assert.deepEqual(await size(), [h * 3, w * 3, 0, 0, h, w]);
        await nextFrames(page, 3);
        const corners = await canvasPixels(page, [{ x: 5, y: 5 }, { x: h - 5, y: w - 5 }]);
        assert.ok(corners.every((p) => !dark(p)), `drawn to the corners, found ${corners}`);
        await screenshot(page, `${name}-turned.png`);
        assert.deepEqual(errors, []);
      } finally {
        await phone.close();
      }
    });
  }
});
