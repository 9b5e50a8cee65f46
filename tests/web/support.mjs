// What the browser test and the page benchmark share: the page served by scripts/serve-web,
// Debian's chromium driven by playwright-core, native headless runs of the same keys, and a
// PNG decoder to compare pictures by their pixels.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, copyFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';
import { chromium } from 'playwright-core';

export const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const sample = join(root, 'samples', 'EGASCRNA.SCR');
export const nativeBinary = process.env.FOURPLANE_NATIVE || join(root, 'build', 'release', 'fourplane');
export const nativeScrtool = join(root, 'build', 'release', 'tools', 'scrtool');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// scripts/serve-web on a free port (or the one given), serving build/web or dir; resolves
// once it answers. stop() resolves once the server is gone.
export async function serve({ dir = join(root, 'build', 'web'), port: wanted } = {}) {
  if (!existsSync(join(dir, 'index.html'))) {
    throw new Error(`${dir} has no page: run scripts/build-web first`);
  }
  const port = wanted || await freePort();
  const child = spawn(join(root, 'scripts', 'serve-web'), [String(port), dir], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  // The server logs every request: its output is read (and dropped), or once the pipe is
  // full it stops answering in the middle of a test.
  child.stdout.resume();
  child.stderr.resume();
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 100; ++i) {
    try {
      const response = await fetch(url);
      if (response.ok) break;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  return {
    url, origin: url.slice(0, -1), port,
    stop: () => {
      child.kill();
      return exited;
    },
  };
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  if (existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
  const found = spawnSync('sh', ['-c', 'command -v chromium chromium-browser | head -n1']);
  const path = found.stdout.toString().trim();
  if (!path) throw new Error('chromium not found (install Debian\'s chromium)');
  return path;
}

// A browser with a fresh profile; every console message, failed request and request to
// another host is recorded in problems. options are the context's (viewport, hasTouch, ...).
export async function openBrowser(origin, options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'fourplane-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    args,
    viewport: { width: 1100, height: 1000 },
    ...options,
  });
  const problems = [];
  const watch = (page) => {
    page.on('console', (message) => {
      if (message.type() === 'error' || message.type() === 'warning') {
        problems.push(`console ${message.type()}: ${message.text()}`);
      }
    });
    page.on('pageerror', (error) => problems.push(`page error: ${error}`));
    page.on('requestfailed', (request) => problems.push(`failed request: ${request.url()}`));
    page.on('response', (response) => {
      if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`);
    });
    page.on('request', (request) => {
      const url = request.url();
      if (!url.startsWith(origin) && !url.startsWith('blob:') && !url.startsWith('data:')) {
        problems.push(`request to another host: ${url}`);
      }
    });
  };
  context.on('page', watch);
  const page = context.pages()[0] || (await context.newPage());
  watch(page);
  return {
    context,
    page,
    problems,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The page in a browser of its own (options: the context's, and a script to run before the
// page's), ready for keys; body(page, browser) runs on it, and the page must have run without
// console errors or failed requests. A page that never gets there fails within timeoutMs, and
// its browser is closed, so that a stuck page cannot keep the test run from ending.
export async function withPageOn(server, body, { initScript, timeoutMs = 50_000, ...options } = {}) {
  const browser = await openBrowser(server.origin, options);
  let timer;
  const deadline = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`the page was not done within ${timeoutMs} ms`)),
      timeoutMs);
  });
  const run = async () => {
    if (initScript) await browser.context.addInitScript(initScript);
    await browser.page.goto(server.url);
    await browser.page.evaluate(() => window.fourplane.ready);
    await body(browser.page, browser);
    assert.deepEqual(browser.problems, [], 'the page ran without console errors or failed requests');
  };
  try {
    await Promise.race([run(), deadline]);
  } finally {
    clearTimeout(timer);
    await browser.close();
  }
}

export const withPage = withPageOn;

export const pageTrace = (page) => page.evaluate(() => window.fourplane.trace);
export const pageFile = async (page, name) =>
  Buffer.from(await page.evaluate(async (n) => Array.from(await window.fourplane.readFile(n)), name));
export const traceHas = (page, line) => waitFor(async () => (await pageTrace(page)).includes(line));

// Key script tokens ("<Enter>", "<Right*3>", "z") as the page's keys: Playwright key names.
const pageKeyNames = {
  Enter: 'Enter', Esc: 'Escape', Space: 'Space', Tab: 'Tab', Backspace: 'Backspace',
  Left: 'ArrowLeft', Right: 'ArrowRight', Up: 'ArrowUp', Down: 'ArrowDown', Home: 'Home',
  End: 'End', PgUp: 'PageUp', PgDn: 'PageDown', Ins: 'Insert', Del: 'Delete',
  LShift: 'ShiftLeft',
};

export function pageKeys(tokens) {
  const keys = [];
  for (const token of tokens.join('').match(/<[^>]+>|[^<]/g)) {
    const named = /^<([A-Za-z0-9+]+)(?:\*(\d+))?>$/.exec(token);
    if (!named) {
      for (const c of token) keys.push(/[a-z]/.test(c) ? `Key${c.toUpperCase()}` : c);
      continue;
    }
    const [, name, count] = named;
    let key = pageKeyNames[name];
    if (!key && /^F\d+$/.test(name)) key = name;
    if (!key && /^(Ctrl|Alt)\+[A-Z]$/.test(name)) {
      key = `${name.startsWith('Ctrl') ? 'Control' : 'Alt'}+Key${name.slice(-1)}`;
    }
    if (!key) throw new Error(`no page key for ${token}`);
    for (let i = 0; i < Number(count || 1); ++i) keys.push(key);
  }
  return keys;
}

// Types the tokens on the page as real key events, one key at a time.
export async function typeOnPage(page, tokens, pauseMs = 15) {
  for (const key of pageKeys(tokens)) {
    await page.keyboard.press(key);
    await page.waitForTimeout(pauseMs);
  }
}

// A native headless run of the same keys on a drive holding files (name -> bytes; the sample
// picture when none are given): its status, trace bytes and the drive's files afterwards.
export function nativeRun(tokens, files = { 'EGASCRNA.SCR': readFileSync(sample) }, picture = null) {
  const dir = mkdtempSync(join(tmpdir(), 'fourplane-native-'));
  const pc = join(dir, 'pc');
  spawnSync('mkdir', [pc]);
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(pc, name), bytes);
  // A key script is bytes: each character code (0 to 255) of the tokens is one.
  writeFileSync(join(dir, 'keys'), Buffer.from(tokens.join(''), 'latin1'));
  const run = spawnSync(nativeBinary, ['--headless', '--keys', join(dir, 'keys'), '--trace',
    join(dir, 'trace'), ...(picture ? [picture] : [])], { cwd: pc, env: { ...process.env, DISPLAY: '' } });
  if (run.error) throw run.error;
  const result = { status: run.status, trace: readFileSync(join(dir, 'trace')), files: {} };
  for (const name of readdirSync(pc)) result.files[name] = readFileSync(join(pc, name));
  rmSync(dir, { recursive: true, force: true });
  return result;
}

// Native `scrtool from-png IN OUT` on these bytes (IN named name): its status, its message
// on standard error and the .scr's bytes.
export function nativeFromPng(bytes, name = 'photo', out = 'OUT.SCR') {
  const dir = mkdtempSync(join(tmpdir(), 'fourplane-scrtool-'));
  writeFileSync(join(dir, name), bytes);
  const run = spawnSync(nativeScrtool, ['from-png', name, out], { cwd: dir });
  if (run.error) throw run.error;
  const result = { status: run.status, stderr: run.stderr.toString(), scr: null };
  if (run.status === 0) result.scr = readFileSync(join(dir, out));
  rmSync(dir, { recursive: true, force: true });
  return result;
}

// The page's trace lines (one character per byte) as the bytes of a trace file.
export function traceBytes(lines) {
  return Buffer.from(lines.map((line) => `${line}\n`).join(''), 'latin1');
}

// The pixels of an 8-bit RGB or RGBA PNG as RGB bytes, row by row.
export function decodePng(bytes) {
  const data = Buffer.from(bytes);
  if (data.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let at = 8;
  let width = 0;
  let height = 0;
  let type = 0;
  const idat = [];
  while (at < data.length) {
    const length = data.readUInt32BE(at);
    const kind = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('unexpected PNG depth or interlace');
      type = body[9];
    } else if (kind === 'IDAT') {
      idat.push(body);
    }
    at += 12 + length;
  }
  const channels = { 2: 3, 6: 4 }[type];
  if (!channels) throw new Error(`unexpected PNG colour type ${type}`);
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = (line[x] + predictor) & 255;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) rows.copy(rgb, i * 3, i * channels, i * channels + 3);
  return { width, height, rgb };
}

// The canvas as RGB bytes, row by row.
export async function canvasRgb(page) {
  const rgba = Buffer.from(await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000) {
      text += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }), 'base64');
  const rgb = Buffer.alloc((rgba.length / 4) * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
    rgb[j] = rgba[i];
    rgb[j + 1] = rgba[i + 1];
    rgb[j + 2] = rgba[i + 2];
  }
  return rgb;
}

// Polls until the condition holds; the limit is generous, for a loaded machine, and costs a
// passing run nothing.
export async function waitFor(condition, timeoutMs = 20000, stepMs = 20) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await condition()) return true;
    await new Promise((resolve) => setTimeout(resolve, stepMs));
  }
  return false;
}

export { copyFileSync };
