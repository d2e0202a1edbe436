// The same game in wasm: the node build of the executable plays the scenario scripts and runs the
// level tool, and what it writes is byte for byte what the native build writes.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

import { NATIVE_BINARY, SOURCE_DIR, WEB_DIR } from './support.mjs';

const HEADLESS_JS = path.join(WEB_DIR, 'coldcells_headless.js');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'coldcells-headless-'));
after(() => fs.rmSync(work, { recursive: true, force: true }));

// Runs a build of the game with `args`; `wasm` picks the node build.
function run(wasm, args, cwd = SOURCE_DIR) {
  const [command, full] = wasm
    ? [process.execPath, ['--no-experimental-fetch', HEADLESS_JS, ...args]]
    : [NATIVE_BINARY, args];
  const r = spawnSync(command, full, { cwd, encoding: 'utf8', timeout: 240000 });
  return { code: r.status, out: r.stdout, err: r.stderr };
}

// The two builds' maths libraries may round sin and cos differently in the last bit of a float;
// everything else must match exactly.
function assertSameUpToFloatRounding(wasm, native, at = '') {
  if (typeof native === 'number' && typeof wasm === 'number') {
    const close = Math.abs(wasm - native) <= 1e-6 * Math.max(1, Math.abs(native));
    assert.ok(close, `${at}: ${wasm} in wasm, ${native} natively`);
  } else if (native && typeof native === 'object') {
    assert.equal(typeof wasm, 'object', at);
    assert.deepEqual(Object.keys(wasm), Object.keys(native), at);
    for (const key of Object.keys(native)) assertSameUpToFloatRounding(wasm[key], native[key], `${at}/${key}`);
  } else {
    assert.equal(wasm, native, at);
  }
}

function dumpsOf(script) {
  const dumps = [];
  for (const wasm of [false, true]) {
    const name = `${path.basename(script, '.jsonl')}-${wasm ? 'wasm' : 'native'}`;
    const dump = path.join(work, `${name}.json`);
    const r = run(wasm, ['--headless', '--data-dir', path.join(work, name),
      '--script', path.join(SOURCE_DIR, 'tests/scenario', script), '--dump-state', dump]);
    assert.equal(r.code, 0, `${name}: ${r.err}`);
    dumps.push(fs.readFileSync(dump, 'utf8'));
  }
  assert.ok(dumps[0].length > 100);
  return dumps;
}

test('the state dump of a tap, a drag and a drop is the native one, byte for byte', () => {
  const [native, wasm] = dumpsOf('first_drag.jsonl');
  assert.equal(wasm, native);
});

test('the state dump in the middle of the camera\'s move is the native one', () => {
  const [native, wasm] = dumpsOf('smoke.jsonl');
  assertSameUpToFloatRounding(JSON.parse(wasm), JSON.parse(native));
});

test('the level tool checks the shipped levels with the same result', () => {
  const args = ['levels', '--content', path.join(SOURCE_DIR, 'content'), 'check'];
  const native = run(false, args);
  const wasm = run(true, args);
  assert.equal(native.code, 0, native.err);
  assert.equal(wasm.code, native.code, wasm.err);
  const untimed = (text) => text.replace(/\d+(\.\d+)? ms/g, 'N ms');
  assert.equal(untimed(wasm.out), untimed(native.out));
});

test('a bad script fails the same way in both builds', () => {
  const bad = path.join(work, 'bad.jsonl');
  fs.writeFileSync(bad, '{"cmd": "step", "frames": 2}\n{"cmd": "fly"}\n');
  const native = run(false, ['--headless', '--data-dir', path.join(work, 'bad-native'), '--script', bad]);
  const wasm = run(true, ['--headless', '--data-dir', path.join(work, 'bad-wasm'), '--script', bad]);
  assert.equal(native.code, 1);
  assert.equal(wasm.code, 1);
  assert.equal(wasm.err, native.err);
});
