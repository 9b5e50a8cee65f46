// The page and the Node build, measured side by side in one run (the machine is noisy, so
// figures are medians and ratios): the page's sizes at first load and with the converter,
// the time from navigation to the first prompt, key-to-canvas latency in headless chromium,
// a 1920 x 1080 JPEG dropped on the page against native scrtool on the same file, a capture
// from the second left Shift to its trace line against the native headless capture, and one
// scripted session in the Node build against the native binary. Run by bench/web.sh.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { nativeBinary, nativeScrtool, openBrowser, root, sample, serve } from '../tests/web/support.mjs';

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const kb = (bytes) => (bytes / 1024).toFixed(1);
const percentile = (values, fraction) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(fraction * sorted.length) - 1)];
};

const pageDir = join(root, 'build', 'web');

function pageFiles(prefix = '') {
  const names = [];
  for (const entry of readdirSync(join(pageDir, prefix)).sort()) {
    const name = prefix ? `${prefix}/${entry}` : entry;
    if (statSync(join(pageDir, name)).isDirectory()) names.push(...pageFiles(name));
    else names.push(name);
  }
  return names;
}

const gzipped = (name) => gzipSync(readFileSync(join(pageDir, name)), { level: 9 }).length;

// Each file's size, then what the first load fetches and what a first photo adds to it.
function sizes(firstLoad) {
  const rows = [];
  for (const name of pageFiles()) {
    const raw = readFileSync(join(pageDir, name)).length;
    const loaded = firstLoad.includes(name) ? '  first load' : '';
    rows.push(`  ${name.padEnd(22)} ${kb(raw).padStart(7)} KB  gzip ${kb(gzipped(name)).padStart(6)} KB${loaded}`);
  }
  const total = (names) => names.reduce((sum, name) => sum + gzipped(name), 0);
  const first = total(firstLoad);
  const converter = total(['converter-worker.js', 'scrtool.js', 'scrtool.wasm']);
  rows.push(`  first load (${firstLoad.length} files): gzip ${kb(first)} KB ` +
    `(target 150 KB: ${(first / 1024 / 150).toFixed(2)}); with what a first photo fetches: ` +
    `gzip ${kb(first + converter)} KB`);
  rows.push(`  all that the service worker keeps: gzip ${kb(total(pageFiles().filter((n) => n !== 'sw.js')))} KB`);
  return rows.join('\n');
}

async function pageFigures() {
  const server = await serve();
  const browser = await openBrowser(server.origin);
  const { page } = browser;
  // Each key's event time, and each canvas update's time.
  await browser.context.addInitScript(() => {
    window.benchKeys = [];
    window.benchFrames = [];
    // When the page's script sees the key (the event's own timeStamp is when the browser
    // took it in, before the trip through its input queue).
    window.benchKeys = [];
    window.benchInput = [];
    window.addEventListener('keydown', (event) => {
      window.benchKeys.push(performance.now());
      window.benchInput.push(event.timeStamp);
    }, true);
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
      window.benchFrames.push(performance.now());
      return put.apply(this, args);
    };
  });
  const prompts = [];
  // What the first load asks for, up to the first prompt.
  const requested = new Set();
  const onRequest = (request) => {
    const url = new URL(request.url());
    if (url.origin === server.origin) requested.add(url.pathname.slice(1) || 'index.html');
  };
  page.on('request', onRequest);
  for (let i = 0; i < 11; ++i) {
    if (i === 0) await page.goto(server.url);
    else await page.reload();
    // performance.now() counts from the navigation's start.
    prompts.push(await page.evaluate(async () => {
      await window.fourplane.ready;
      return performance.now();
    }));
    if (i === 0) page.off('request', onRequest);
  }
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await page.waitForTimeout(300);
  const toCanvas = [];
  const toShown = [];
  const inputToCanvas = [];
  for (let i = 0; i < 60; ++i) {
    const shown = page.evaluate(() => new Promise((resolve) => {
      const frames = window.benchFrames.length;
      const look = () => {
        if (window.benchFrames.length > frames) resolve(performance.now());
        else requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    }));
    await page.keyboard.press(i % 2 ? 'ArrowLeft' : 'ArrowRight');
    const paintedAt = await shown;
    const { key, input, frame } = await page.evaluate(() => {
      const k = window.benchKeys[window.benchKeys.length - 1];
      return { key: k, input: window.benchInput[window.benchInput.length - 1],
        frame: window.benchFrames.find((t) => t >= k) };
    });
    toCanvas.push(frame - key);
    inputToCanvas.push(frame - input);
    toShown.push(paintedAt - input);
    await page.waitForTimeout(40);
  }
  const problems = browser.problems;
  await browser.close();
  server.stop();
  const refresh = 1000 / 60;
  const firstLoad = [...requested].filter((name) => existsSync(join(pageDir, name))).sort();
  return { firstLoad, lines: [
    `  first prompt after navigation: first load ${prompts[0].toFixed(0)} ms, reloads (from the ` +
      `service worker) median ${median(prompts.slice(1)).toFixed(0)} ms (target 300 ms: ` +
      `${(median(prompts.slice(1)) / 300).toFixed(2)})`,
    `  key event to canvas drawn: median ${median(toCanvas).toFixed(2)} ms, worst ` +
      `${Math.max(...toCanvas).toFixed(2)} ms (one refresh: ${(median(toCanvas) / refresh).toFixed(2)}); ` +
      `from the browser's input time ${median(inputToCanvas).toFixed(2)} ms`,
    `  input time to the animation frame after the drawing: median ${median(toShown).toFixed(2)} ms ` +
      `(one refresh ${refresh.toFixed(1)} ms: ${(median(toShown) / refresh).toFixed(2)})`,
    problems.length ? `  page problems: ${problems.join('; ')}` : '  page problems: none',
  ].join('\n') };
}

// A 1920 x 1080 JPEG: a photograph of Debian's ukui-wallpapers scaled by the browser where the
// package is there, else a picture the browser draws.
async function benchPhoto(page) {
  const wallpaper = '/usr/share/backgrounds/rhythm.jpg';
  const source = existsSync(wallpaper) ? [...readFileSync(wallpaper)] : null;
  const bytes = await page.evaluate(async (from) => {
    const canvas = new OffscreenCanvas(1920, 1080);
    const g = canvas.getContext('2d');
    if (from) {
      const image = await createImageBitmap(new Blob([new Uint8Array(from)]));
      g.drawImage(image, 0, 0, 1920, 1080);
    } else {
      for (let y = 0; y < 1080; y += 20) {
        for (let x = 0; x < 1920; x += 20) {
          g.fillStyle = `hsl(${(x + y) % 360} 60% ${30 + (x * y) % 40}%)`;
          g.fillRect(x, y, 20, 20);
        }
      }
    }
    const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
    return Array.from(new Uint8Array(await blob.arrayBuffer()));
  }, source);
  return { bytes: Buffer.from(bytes), from: source ? wallpaper : 'drawn by the browser' };
}

// Drop to the picture in the drive, the first time (the converter fetched and compiled) and
// then again; native scrtool on the same file in the same run.
async function photoFigures() {
  const server = await serve();
  const browser = await openBrowser(server.origin);
  const { page } = browser;
  await page.goto(server.url);
  await page.evaluate(() => window.fourplane.ready);
  const photo = await benchPhoto(page);
  const dropOnce = (name) => page.evaluate(async ({ bytes, fileName }) => {
    const file = new File([new Uint8Array(bytes)], fileName, { type: 'image/jpeg' });
    const scr = `${fileName.split('.')[0].toUpperCase()}.SCR`;
    const start = performance.now();
    const transfer = new DataTransfer();
    transfer.items.add(file);
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    while (!(await window.fourplane.files()).includes(scr)) {
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
    return performance.now() - start;
  }, { bytes: [...photo.bytes], fileName: name });
  const first = await dropOnce('photo0.jpg');
  const again = [];
  for (let i = 1; i <= 5; ++i) again.push(await dropOnce(`photo${i}.jpg`));
  const problems = browser.problems;
  await browser.close();
  await server.stop();

  const dir = mkdtempSync(join(tmpdir(), 'fourplane-bench-'));
  writeFileSync(join(dir, 'photo.jpg'), photo.bytes);
  const native = [];
  for (let i = 0; i < 5; ++i) {
    rmSync(join(dir, 'PHOTO.SCR'), { force: true });
    const start = process.hrtime.bigint();
    const run = spawnSync(nativeScrtool, ['from-png', 'photo.jpg', 'PHOTO.SCR'], { cwd: dir });
    if (run.status !== 0) throw new Error(`scrtool ended with ${run.status}: ${run.stderr}`);
    native.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  rmSync(dir, { recursive: true, force: true });
  return [
    `  a 1920 x 1080 JPEG (${kb(photo.bytes.length)} KB, from ${photo.from}) dropped, to its .scr in ` +
      `the drive: first ${first.toFixed(0)} ms (the converter fetched and compiled), then median ` +
      `${median(again).toFixed(0)} ms; native scrtool median ${median(native).toFixed(0)} ms; ` +
      `page/native ${(median(again) / median(native)).toFixed(2)} (target 3), first/native ` +
      `${(first / median(native)).toFixed(2)}`,
    problems.length ? `  page problems: ${problems.join('; ')}` : '  page problems: none',
  ].join('\n');
}

const captureCount = 20;

// The page: from the second left Shift's release, as the page's script sees it, to the
// trace's capture line, which comes once both files are stored. Real key events, one capture
// at a time.
async function pageCaptures() {
  const server = await serve();
  const browser = await openBrowser(server.origin);
  const { page } = browser;
  await browser.context.addInitScript(() => {
    window.benchShiftUps = [];
    window.addEventListener('keyup', (event) => {
      if (event.code === 'ShiftLeft') window.benchShiftUps.push(performance.now());
    }, true);
  });
  await page.goto(server.url);
  await page.evaluate(() => window.fourplane.ready);
  await page.evaluate(() => {
    window.benchCaptures = [];
    const { trace } = window.fourplane;
    const push = trace.push;
    trace.push = function (...lines) {
      for (const line of lines) if (line.startsWith('capture')) window.benchCaptures.push(performance.now());
      return push.apply(this, lines);
    };
  });
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await page.waitForTimeout(300);
  const times = [];
  for (let i = 0; i < captureCount; ++i) {
    await page.keyboard.press('ShiftLeft');
    await page.keyboard.press('ShiftLeft');
    await page.waitForFunction((n) => window.benchCaptures.length > n, i);
    times.push(await page.evaluate((n) =>
      window.benchCaptures[n] - window.benchShiftUps[2 * n + 1], i));
    await page.waitForTimeout(100);
  }
  const trace = await page.evaluate(() => window.fourplane.trace);
  const failed = trace.filter((line) => line.startsWith('capture-failed')).length;
  await browser.close();
  server.stop();
  return { times, failed };
}

// Native headless: the same session with and without the captures, per capture.
function nativeCaptures() {
  const dir = mkdtempSync(join(tmpdir(), 'fourplane-bench-'));
  writeFileSync(join(dir, 'EGASCRNA.SCR'), readFileSync(sample));
  writeFileSync(join(dir, 'plain'), '<Enter><Enter>g');
  writeFileSync(join(dir, 'captures'), `<Enter><Enter>${'<LShift><LShift>'.repeat(captureCount)}g`);
  const runs = [];
  for (let i = 0; i < 7; ++i) {
    for (const name of readdirSync(dir)) if (name.startsWith('SNAP')) rmSync(join(dir, name));
    const plain = timeRuns(nativeBinary, ['--headless', '--keys', 'plain'], dir, 1);
    const captured = timeRuns(nativeBinary, ['--headless', '--keys', 'captures'], dir, 1);
    runs.push((captured - plain) / captureCount);
  }
  rmSync(dir, { recursive: true, force: true });
  return median(runs);
}

async function captureFigures() {
  const { times, failed } = await pageCaptures();
  const native = nativeCaptures();
  const middle = median(times);
  const p90 = percentile(times, 0.9);
  return [
    `  second left Shift to the capture's trace line, ${captureCount} captures: median ` +
      `${middle.toFixed(1)} ms (target 50: ${(middle / 50).toFixed(2)}), p90 ${p90.toFixed(1)} ms ` +
      `(target 100: ${(p90 / 100).toFixed(2)}), worst ${Math.max(...times).toFixed(1)} ms` +
      `${failed ? `; ${failed} FAILED` : ''}`,
    `  native headless capture: ${native.toFixed(2)} ms each; page/native median ` +
      `${(middle / Math.max(0.01, native)).toFixed(1)}`,
  ].join('\n');
}

// On a touch phone: from the touch on an on-page arrow to the canvas drawn, against a key
// typed on the same page.
async function keypadFigures() {
  const server = await serve();
  const browser = await openBrowser(server.origin,
    { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
  const { page } = browser;
  await browser.context.addInitScript(() => {
    window.benchStarts = [];
    window.benchFrames = [];
    const note = () => window.benchStarts.push(performance.now());
    window.addEventListener('pointerdown', note, true);
    window.addEventListener('keydown', (event) => { if (event.isTrusted) note(); }, true);
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
      window.benchFrames.push(performance.now());
      return put.apply(this, args);
    };
  });
  await page.goto(server.url);
  await page.evaluate(() => window.fourplane.ready);
  const cdp = await browser.context.newCDPSession(page);
  const centre = async (name) => {
    const box = await page.locator('#keypad').getByRole('button', { name, exact: true }).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const keys = { Left: await centre('Left'), Right: await centre('Right'), Enter: await centre('Enter') };
  const touch = async (at) => {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  };
  await touch(keys.Enter);
  await touch(keys.Enter);
  await page.waitForTimeout(300);
  const measure = async (press) => {
    const times = [];
    for (let i = 0; i < 40; ++i) {
      await press(i % 2 ? 'Left' : 'Right');
      await page.waitForTimeout(60);
      times.push(await page.evaluate(() => {
        const start = window.benchStarts.at(-1);
        return window.benchFrames.find((t) => t >= start) - start;
      }));
    }
    return median(times);
  };
  const tapped = await measure((name) => touch(keys[name]));
  const typed = await measure((name) => page.keyboard.press(`Arrow${name}`));
  const problems = browser.problems;
  await browser.close();
  server.stop();
  return [
    `  on-page arrow touched to canvas drawn: median ${tapped.toFixed(2)} ms; a typed arrow on ` +
      `the same page ${typed.toFixed(2)} ms (touch/typed ${(tapped / typed).toFixed(2)})`,
    problems.length ? `  page problems: ${problems.join('; ')}` : '  page problems: none',
  ].join('\n');
}

// A session of some thousand keys over every screen, as a key script.
function sessionScript() {
  const parts = ['<Enter><Enter>'];
  for (let i = 0; i < 20; ++i) {
    parts.push('<Right*30><Down*12>p<Left*25>r<Up*8>');
    parts.push('z<Right*6><Down*5>cc<Left*3>jb<Up*2>f<Home><PgDn>s');
    parts.push('h x');
  }
  parts.push('g');
  return parts.join('');
}

function timeRuns(command, args, dir, times) {
  const runs = [];
  for (let i = 0; i < times; ++i) {
    const start = process.hrtime.bigint();
    const run = spawnSync(command, args, { cwd: dir });
    if (run.status !== 0) throw new Error(`${command} ended with ${run.status}: ${run.stderr}`);
    runs.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return median(runs);
}

function nodeAgainstNative() {
  const dir = mkdtempSync(join(tmpdir(), 'fourplane-bench-'));
  writeFileSync(join(dir, 'EGASCRNA.SCR'), readFileSync(sample));
  writeFileSync(join(dir, 'keys'), sessionScript());
  const nodeBinary = join(root, 'build', 'web-build', 'node', 'fourplane');
  const args = ['--headless', '--keys', 'keys', '--trace', 'trace'];
  const native = timeRuns(nativeBinary, args, dir, 7);
  const nativeTrace = readFileSync(join(dir, 'trace'));
  const node = timeRuns(nodeBinary, args, dir, 7);
  const same = readFileSync(join(dir, 'trace')).equals(nativeTrace);
  const nativeStart = timeRuns(nativeBinary, ['--version'], dir, 7);
  const nodeStart = timeRuns(nodeBinary, ['--version'], dir, 7);
  rmSync(dir, { recursive: true, force: true });
  return [
    `  scripted session (${sessionScript().length} script characters): native ${native.toFixed(1)} ms, ` +
      `Node ${node.toFixed(1)} ms, Node/native ${(node / native).toFixed(2)}; traces ${same ? 'identical' : 'DIFFER'}`,
    `  start-up alone (--version): native ${nativeStart.toFixed(1)} ms, Node ${nodeStart.toFixed(1)} ms; ` +
      `session less start-up, Node/native ${((node - nodeStart) / Math.max(0.1, native - nativeStart)).toFixed(2)}`,
  ].join('\n');
}

const figures = await pageFigures();
console.log('== the page: sizes');
console.log(sizes(figures.firstLoad));
console.log('== the page in headless chromium');
console.log(figures.lines);
console.log('== a photo dropped on the page against native scrtool');
console.log(await photoFigures());
console.log('== a capture in the page against native');
console.log(await captureFigures());
console.log('== the on-page keys on a touch phone');
console.log(await keypadFigures());
console.log('== the Node build against native');
console.log(nodeAgainstNative());
