// The page and the Node build, measured side by side in one run (the machine is noisy, so
// figures are medians and ratios): the page's sizes, the time from navigation to the first
// prompt, key-to-canvas latency in headless chromium, and one scripted session in the Node
// build against the native binary. Run by bench/web.sh.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { nativeBinary, openBrowser, root, sample, serve } from '../tests/web/support.mjs';

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const kb = (bytes) => (bytes / 1024).toFixed(1);

function sizes() {
  const dir = join(root, 'build', 'web');
  const rows = [];
  let raw = 0;
  let gzip = 0;
  for (const name of readdirSync(dir).sort()) {
    const bytes = readFileSync(join(dir, name));
    const packed = gzipSync(bytes, { level: 9 }).length;
    rows.push(`  ${name.padEnd(16)} ${kb(bytes.length).padStart(7)} KB  gzip ${kb(packed).padStart(6)} KB`);
    raw += bytes.length;
    gzip += packed;
  }
  rows.push(`  ${'all of the page'.padEnd(16)} ${kb(raw).padStart(7)} KB  gzip ${kb(gzip).padStart(6)} KB` +
    `  (target 150 KB gzip: ${(gzip / 1024 / 150 * 100).toFixed(0)} %)`);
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
  for (let i = 0; i < 11; ++i) {
    if (i === 0) await page.goto(server.url);
    else await page.reload();
    // performance.now() counts from the navigation's start.
    prompts.push(await page.evaluate(async () => {
      await window.fourplane.ready;
      return performance.now();
    }));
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
  return [
    `  first prompt after navigation: first load ${prompts[0].toFixed(0)} ms, reloads median ` +
      `${median(prompts.slice(1)).toFixed(0)} ms (target 300 ms: ${(median(prompts.slice(1)) / 300).toFixed(2)})`,
    `  key event to canvas drawn: median ${median(toCanvas).toFixed(2)} ms, worst ` +
      `${Math.max(...toCanvas).toFixed(2)} ms (one refresh: ${(median(toCanvas) / refresh).toFixed(2)}); ` +
      `from the browser's input time ${median(inputToCanvas).toFixed(2)} ms`,
    `  input time to the animation frame after the drawing: median ${median(toShown).toFixed(2)} ms ` +
      `(one refresh ${refresh.toFixed(1)} ms: ${(median(toShown) / refresh).toFixed(2)})`,
    problems.length ? `  page problems: ${problems.join('; ')}` : '  page problems: none',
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

console.log('== the page: sizes');
console.log(sizes());
console.log('== the page in headless chromium');
console.log(await pageFigures());
console.log('== the on-page keys on a touch phone');
console.log(await keypadFigures());
console.log('== the Node build against native');
console.log(nodeAgainstNative());
