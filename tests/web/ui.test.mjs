// The page as people meet it in Debian's chromium: it fits the window, a capture shows in
// view, another keyboard layout types what its keys say, a touch phone works with the
// on-page keys and its own keyboard alone, a screen reader hears those keys in their groups,
// a keyboard alone starts the editor again, full screen, nothing for axe-core to find, and the
// drop highlight comes and goes. Run by scripts/test-web (node --test).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, test } from 'node:test';
import {
  nativeRun, sample, serve, traceBytes, typeOnPage, waitFor, withPage,
} from './support.mjs';

let server;
before(async () => { server = await serve(); });
after(() => server.stop());

const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const pageTrace = (page) => page.evaluate(() => window.fourplane.trace);
const traceHas = (page, line) => waitFor(async () => (await pageTrace(page)).includes(line));
const pageFile = async (page, name) =>
  Buffer.from(await page.evaluate(async (n) => Array.from(await window.fourplane.readFile(n)), name));
const ended = (page) => page.evaluate(() => window.fourplane.ended);

// Where an element is, and whether all of it is in the window.
const placement = (page, selector) => page.evaluate((s) => {
  const element = document.querySelector(s);
  const box = element.getBoundingClientRect();
  return {
    box: box.toJSON(),
    inView: box.width > 0 && box.height > 0 && box.left >= 0 && box.top >= 0 &&
      box.right <= innerWidth && box.bottom <= innerHeight,
  };
}, selector);

const scrolls = (page) => page.evaluate(() => {
  const root = document.documentElement;
  return root.scrollHeight > innerHeight || root.scrollWidth > innerWidth;
});

// Notes each change of the screen's classes and the capture note, so that a flash of 400 ms
// is seen however slowly the test looks.
function watchCapture() {
  window.captureSeen = [];
  const canvas = document.getElementById('screen');
  const note = document.getElementById('capture-note');
  const log = () => window.captureSeen.push({
    flash: [...canvas.classList].filter((c) => c.startsWith('flash-')).join(' '),
    note: note.hidden ? '' : note.textContent,
    noteColour: getComputedStyle(note).backgroundColor,
    border: getComputedStyle(canvas).borderTopColor,
  });
  const observer = new MutationObserver(log);
  observer.observe(canvas, { attributes: true, attributeFilter: ['class'] });
  observer.observe(note, { attributes: true, attributeFilter: ['hidden'] });
}

// The flash and the note a capture gave, once both are over.
async function captureShown(page) {
  assert.ok(await waitFor(() => page.evaluate(() => {
    const seen = window.captureSeen;
    return seen.some((s) => s.flash) && !seen.at(-1).flash && !seen.at(-1).note;
  })), 'the flash and the note come and go');
  return page.evaluate(() => window.captureSeen);
}

const viewports = [
  // At 1280 x 800 the screen is shown at two device pixels per line.
  { width: 1280, height: 800, lines: 700 },
  { width: 1366, height: 768 },
  { width: 1920, height: 1080 },
];

for (const viewport of viewports) {
  test(`at ${viewport.width} x ${viewport.height} the page fits and a capture shows in view`, { timeout: 60_000 }, async () => {
    await withPage(server, async (page) => {
      assert.equal(await scrolls(page), false, 'nothing to scroll');
      const screen = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        return { width: canvas.clientWidth, height: canvas.clientHeight,
          rendering: getComputedStyle(canvas).imageRendering };
      });
      assert.ok(Math.abs(screen.width / screen.height - 4 / 3) < 0.005, `4:3: ${screen.width} x ${screen.height}`);
      assert.equal(screen.rendering, 'pixelated');
      assert.ok(screen.height >= 0.8 * viewport.height, `the screen is as large as fits: ${screen.height}`);
      if (viewport.lines) assert.equal(screen.height, viewport.lines);
      for (const selector of ['#screen', '#help', '#ctrl-break', '#ctrl-numlock', '#pick',
        '#save-keys', '#fullscreen', '#show-keypad']) {
        assert.ok((await placement(page, selector)).inView, `${selector} is in view`);
      }

      await page.evaluate(watchCapture);
      await typeOnPage(page, ['<Enter>', '<Enter>', '<LShift>', '<LShift>']);
      assert.ok(await traceHas(page, 'capture SNAP0001.SCR'));
      const note = await placement(page, '#capture-note');
      assert.ok(note.inView, 'the capture note is in view');
      assert.ok((await placement(page, '#message')).inView, 'the message is in view');
      assert.match(await page.locator('#message').innerText(), /Saved SNAP0001\.SCR/);
      const seen = await captureShown(page);
      const flash = seen.find((s) => s.flash === 'flash-saved');
      assert.ok(flash, `the border flashed: ${JSON.stringify(seen)}`);
      assert.equal(flash.border, 'rgb(0, 85, 0)', 'in green');
      const shown = seen.find((s) => s.note);
      assert.equal(shown.note, 'Saved SNAP0001.SCR and SNAP0001.PNG');
      assert.equal(shown.noteColour, 'rgb(0, 85, 0)');
      // The flash is over before the note is.
      const flashOver = seen.findIndex((s, i) => i > seen.indexOf(flash) && !s.flash);
      const noteOver = seen.findIndex((s, i) => i > seen.indexOf(shown) && !s.note);
      assert.ok(flashOver >= 0 && flashOver < noteOver, JSON.stringify(seen));
      assert.equal(await scrolls(page), false, 'nothing to scroll with the captures in the drive');
    }, { viewport });
  });
}

test('a capture that fails flashes red and says why', { timeout: 60_000 }, async () => {
  await withPage(server, async (page) => {
    await page.evaluate(() => window.fourplane.writeFile('SNAP9999.PNG', new Uint8Array([0])));
    await page.evaluate(() => window.fourplane.restart());
    await page.evaluate(watchCapture);
    await typeOnPage(page, ['<Enter>', '<Enter>', '<LShift>', '<LShift>']);
    assert.ok(await waitFor(() => page.evaluate(() => window.captureSeen.some((s) => s.note))));
    assert.ok((await placement(page, '#capture-note')).inView);
    const seen = await captureShown(page);
    const flash = seen.find((s) => s.flash);
    assert.equal(flash.flash, 'flash-failed');
    assert.equal(flash.border, 'rgb(170, 0, 0)', 'in red');
    const shown = seen.find((s) => s.note);
    assert.match(shown.note, /^Capture failed: ./);
    assert.equal(shown.noteColour, 'rgb(170, 0, 0)');
  }, { viewport: { width: 1280, height: 800 } });
});

// The keys of a French keyboard that differ from a US one: where each letter is.
const frenchCodes = { a: 'KeyQ', q: 'KeyA', z: 'KeyW', w: 'KeyZ', m: 'Semicolon' };

// The browser's own key events, as a French keyboard gives them.
async function typeFrench(cdp, letters) {
  for (const key of letters) {
    const code = frenchCodes[key] || `Key${key.toUpperCase()}`;
    const common = { code, key, windowsVirtualKeyCode: key.toUpperCase().charCodeAt(0) };
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', text: key, ...common });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...common });
  }
}

test('a French keyboard types the letters it shows, and its w is the reminder', { timeout: 60_000 }, async () => {
  const native = nativeRun(['pazqm<Enter>n<Enter><Enter><Enter>wxg']);
  assert.equal(native.status, 0);
  await withPage(server, async (page, browser) => {
    const cdp = await browser.context.newCDPSession(page);
    await typeFrench(cdp, 'pazqm');
    await typeOnPage(page, ['<Enter>']);
    assert.ok(await traceHas(page, 'text Filename to Load <ENTER>=egascrna? pazqm'));
    await typeFrench(cdp, 'n');
    await typeOnPage(page, ['<Enter>', '<Enter>', '<Enter>']);
    await typeFrench(cdp, 'wxg');
    assert.equal(await ended(page), 0);
    assert.ok(traceBytes(await pageTrace(page)).equals(native.trace),
      `the native trace: ${JSON.stringify(await pageTrace(page))}`);
  });
});

// What a French keyboard's keys beyond ASCII give the browser: [key, code, modifiers (2 Ctrl,
// 1 Alt, 8 Shift)]. The dead circumflex then e make ê; AltGr+E is the euro.
const frenchSigns = [['é', 'Digit2'], ['ç', 'Digit9'], ['ù', 'Quote'], ['à', 'Digit0'],
  ['è', 'Digit7'], ['Dead', 'BracketLeft'], ['ê', 'KeyE'], ['€', 'KeyE', 3], ['²', 'Backquote']];

async function pressFrench(cdp, [key, code, modifiers = 0]) {
  const common = { key, code, modifiers, windowsVirtualKeyCode: 0 };
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', text: key === 'Dead' ? '' : key, ...common });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...common });
}

test('a French keyboard types é, ç, ù, à, è, ê and ² as the PC\'s code page has them, and nothing for the euro or a dead key alone; the saved keys replay', { timeout: 60_000 }, async () => {
  // Code page 437: é 130, ç 135, ù 151, à 133, è 138, ê 136, ² 253; the script's bytes.
  const typed = '\x82\x87\x97\x85\x8a\x88\xfd';
  const native = nativeRun([`${typed}<Enter>n<Enter><Enter><Enter>g`]);
  assert.equal(native.status, 0);
  await withPage(server, async (page, browser) => {
    const cdp = await browser.context.newCDPSession(page);
    for (const sign of frenchSigns) await pressFrench(cdp, sign);
    await typeOnPage(page, ['<Enter>']);
    assert.ok(await traceHas(page, `text Filename to Load <ENTER>=egascrna? ${typed}`),
      JSON.stringify(await pageTrace(page)));
    await typeOnPage(page, ['n', '<Enter>', '<Enter>', '<Enter>', 'g']);
    assert.equal(await ended(page), 0);
    assert.ok(traceBytes(await pageTrace(page)).equals(native.trace),
      `the native trace: ${JSON.stringify(await pageTrace(page))}`);
    // The keys saved, byte for byte as a key script has them, replay natively.
    const download = page.waitForEvent('download');
    await page.click('#save-keys');
    const saved = readFileSync(await (await download).path());
    assert.ok(saved.equals(Buffer.from(`${typed}<Enter>\nn<Enter>\n<Enter>\n<Enter>\ng`, 'latin1')),
      JSON.stringify(saved.toString('latin1')));
    assert.ok(nativeRun([saved.toString('latin1')]).trace.equals(native.trace));
  });
});

// Where the focus is, by its id or its text.
const focused = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.textContent);

test('a keyboard alone answers the page\'s question, reaches its buttons and comes back to the screen', { timeout: 60_000 }, async () => {
  await withPage(server, async (page) => {
    const picture = Buffer.alloc(112016, 3);
    const pick = () => page.setInputFiles('#file', { name: 'EGASCRNA.SCR', mimeType: 'application/octet-stream', buffer: picture });
    const message = () => page.locator('#message').innerText();
    // The question takes the focus on its first answer, which keeps the file.
    await pick();
    assert.ok(await waitFor(async () => (await focused(page)) === 'Keep the old one'), await focused(page));
    await page.keyboard.press('Enter');
    assert.ok(await waitFor(async () => /Kept the old EGASCRNA\.SCR/.test(await message())));
    assert.equal(await focused(page), 'screen', 'back on the screen');
    assert.ok(!(await pageFile(page, 'EGASCRNA.SCR')).equals(picture));
    // Tab, then Enter, takes the other answer.
    await pick();
    assert.ok(await waitFor(async () => (await focused(page)) === 'Keep the old one'));
    await page.keyboard.press('Tab');
    assert.equal(await focused(page), 'Replace it');
    await page.keyboard.press('Enter');
    assert.ok(await waitFor(async () => /Replaced EGASCRNA\.SCR/.test(await message())));
    assert.ok((await pageFile(page, 'EGASCRNA.SCR')).equals(picture));
    assert.deepEqual(await pageTrace(page), [], 'the editor had none of these keys');

    // Tab leaves the screen; Tab on reaches "Save keys". Keys there are the page's: an arrow
    // and a letter do nothing, Enter saves, and the focus comes back to the screen.
    assert.equal(await focused(page), 'screen');
    const reached = [];
    for (let i = 0; i < 40 && (await focused(page)) !== 'save-keys'; ++i) {
      await page.keyboard.press('Tab');
      reached.push(await focused(page));
    }
    assert.equal(await focused(page), 'save-keys', `Tab went to ${JSON.stringify(reached)}`);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('KeyG');
    const download = page.waitForEvent('download');
    await page.keyboard.press('Enter');
    await download;
    assert.equal(await focused(page), 'screen');
    // Away again, and back by a click on the screen, which then types.
    await page.keyboard.press('Tab');
    assert.notEqual(await focused(page), 'screen');
    await page.keyboard.press('KeyQ');
    await page.click('#screen');
    await typeOnPage(page, ['<Enter>']);
    assert.ok(await traceHas(page, 'text Filename to Load <ENTER>=egascrna? '));
    assert.equal(await page.evaluate(() => window.fourplane.record()), '<Enter>\n',
      'the keys typed off the screen were not the editor\'s');
  }, { viewport: { width: 1280, height: 800 } });
});

// The on-page key of that name.
const keypadKey = (page, name) =>
  page.locator('#keypad').getByRole('button', { name, exact: true });

test('on a touch phone the on-page keys alone load, move, zoom and capture', { timeout: 60_000 }, async () => {
  const keys = ['<Enter>', '<Enter>', '<Right*3>', '<PgDn*2>', '<Home>', 'z', '<Right>', '<Down>',
    'c', '<End>', '<LShift><LShift>', 's', '<Up>', '<PgUp>', '<Left>', '<LShift><LShift>', 'g'];
  const taps = ['Enter', 'Enter', 'Right', 'Right', 'Right', 'Down and right (PgDn)',
    'Down and right (PgDn)', 'Up and left (Home)', 'z: zoom', 'Right', 'Down', 'c: colour',
    'Down and left (End)', 'Capture the screen (left Shift twice)', 's: save', 'Up',
    'Up and right (PgUp)', 'Left', 'Capture the screen (left Shift twice)', 'g: end'];
  const native = nativeRun(keys);
  assert.equal(native.status, 0);
  await withPage(server, async (page) => {
    const buttons = await page.locator('#keypad button').count();
    assert.ok(buttons >= 9 + 4 + 14, `the keypad has its keys: ${buttons}`);
    for (let i = 0; i < buttons; ++i) {
      const box = await page.locator('#keypad button').nth(i).boundingBox();
      assert.ok(box.y + box.height <= 844, `key ${i} is in view with no scrolling`);
    }
    for (const name of taps) await keypadKey(page, name).tap();
    assert.equal(await ended(page), 0);
    assert.ok(traceBytes(await pageTrace(page)).equals(native.trace),
      `the native trace: ${JSON.stringify(await pageTrace(page))}`);
    // The first capture shows ZOOM Edit Mode where the cursor had gone, the second the
    // main screen after ZOOM's save.
    for (const name of ['SNAP0001.SCR', 'SNAP0002.SCR']) {
      assert.ok((await pageFile(page, name)).equals(native.files[name]), `${name} is the native one`);
    }
  }, phone);
});

test('on a touch phone the on-page Ctrl+Break and Ctrl+NumLock do what the keys do', { timeout: 60_000 }, async () => {
  const cases = [
    { keys: ['<Ctrl+Break>', 'g'], taps: ['Ctrl+Break', 'g: end'] },
    { keys: ['<Enter>', '<Enter>', '<Ctrl+NumLock>', 'n', 'g'],
      taps: ['Enter', 'Enter', 'Ctrl+NumLock', 'n: no', 'g: end'] },
  ];
  await withPage(server, async (page) => {
    for (const { keys, taps } of cases) {
      const native = nativeRun(keys);
      assert.equal(native.status, 0);
      await page.evaluate(() => window.fourplane.restart());
      for (const name of taps) await keypadKey(page, name).tap();
      assert.equal(await ended(page), 0);
      assert.ok(traceBytes(await pageTrace(page)).equals(native.trace),
        `${taps.join(', ')}: the native trace: ${JSON.stringify(await pageTrace(page))}`);
    }
  }, phone);
});

test('a held on-page arrow repeats until the touch ends, is cancelled or leaves it', { timeout: 60_000 }, async () => {
  await withPage(server, async (page, browser) => {
    await typeOnPage(page, ['<Enter>', '<Enter>']);
    const cdp = await browser.context.newCDPSession(page);
    const box = await keypadKey(page, 'Down').boundingBox();
    const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    const endings = {
      lifted: () => touch('touchEnd', []),
      cancelled: () => touch('touchCancel', []),
      'slid off': () => touch('touchMove', [{ x: at.x, y: at.y - 300 }]),
    };
    let downs = 0;
    for (const [ending, end] of Object.entries(endings)) {
      await page.evaluate(() => { window.keys = []; });
      await touch('touchStart', [at]);
      assert.ok(await waitFor(() => page.evaluate(() => window.keys.length >= 4)), 'repeats come');
      await end();
      const count = await page.evaluate(() => window.keys.length);
      await page.waitForTimeout(400);
      const keys = await page.evaluate(() => window.keys);
      assert.equal(keys.length, count, `${ending}: no key after`);
      assert.deepEqual(keys[0], ['keydown', 'ArrowDown', 'ArrowDown', false], ending);
      assert.deepEqual(keys.at(-1), ['keyup', 'ArrowDown', 'ArrowDown', false], ending);
      for (const key of keys.slice(1, -1)) {
        assert.deepEqual(key, ['keydown', 'ArrowDown', 'ArrowDown', true], `${ending}: repeats`);
      }
      if (ending === 'slid off') await touch('touchEnd', []);
      downs += keys.length - 1;
    }
    // The program took each of them.
    await keypadKey(page, 'g: end').tap();
    assert.equal(await ended(page), 0);
    assert.match(await page.evaluate(() => window.fourplane.record()), new RegExp(`<Down\\*${downs}>g`));
  }, {
    ...phone,
    initScript: () => {
      window.keys = [];
      for (const type of ['keydown', 'keyup']) {
        window.addEventListener(type, (e) => window.keys.push([type, e.code, e.key, e.repeat]), true);
      }
    },
  });
});

// A phone's keyboard, as Chromium on Android gives it: a key "being composed" (229) around
// each character inserted, Enter and Backspace as keys with no code.
async function softType(cdp, text) {
  const composing = { key: 'Unidentified', code: '', windowsVirtualKeyCode: 229 };
  for (const character of text) {
    await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...composing });
    await cdp.send('Input.insertText', { text: character });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...composing });
  }
}
async function softKey(cdp, key, keyCode) {
  const common = { key, code: '', windowsVirtualKeyCode: keyCode };
  await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...common });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...common });
}

test('a name typed with the phone\'s own keyboard reaches the prompt', { timeout: 60_000 }, async () => {
  const other = Buffer.from(readFileSync(sample));
  other.subarray(16).reverse();
  const files = { 'EGASCRNA.SCR': readFileSync(sample), 'OTHER.SCR': other };
  const native = nativeRun(['ot<Backspace>thex<Backspace>r<Enter><Enter><LShift><LShift>g'], files);
  assert.equal(native.status, 0);
  assert.ok(native.files['SNAP0001.SCR'].equals(other));
  await withPage(server, async (page, browser) => {
    await page.evaluate((bytes) => window.fourplane.writeFile('OTHER.SCR', new Uint8Array(bytes)), [...other]);
    await page.evaluate(() => window.fourplane.restart());
    const cdp = await browser.context.newCDPSession(page);
    await page.locator('#type-in').tap();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'type-in');
    await softType(cdp, 'ot');
    await softKey(cdp, 'Backspace', 8);
    // A word being composed goes on once it is done.
    await cdp.send('Input.imeSetComposition', { text: 'the', selectionStart: 3, selectionEnd: 3 });
    await page.waitForTimeout(100);
    assert.ok(!(await page.evaluate(() => window.fourplane.record())).includes('h'));
    await cdp.send('Input.insertText', { text: 'thex' });
    await page.evaluate(() => { document.getElementById('type-in').dispatchEvent(new InputEvent(
      'beforeinput', { inputType: 'deleteContentBackward', cancelable: true, bubbles: true })); });
    await softType(cdp, 'r');
    await softKey(cdp, 'Enter', 13);
    assert.ok(await traceHas(page, 'text Filename to Load <ENTER>=egascrna? other'));
    // The on-page keys leave the phone's keyboard open.
    await keypadKey(page, 'Enter').tap();
    await keypadKey(page, 'Capture the screen (left Shift twice)').tap();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'type-in');
    assert.equal(await page.locator('#type-in').inputValue(), '');
    await softType(cdp, 'g');
    assert.equal(await ended(page), 0);
    assert.ok(traceBytes(await pageTrace(page)).equals(native.trace),
      `the native trace: ${JSON.stringify(await pageTrace(page))}`);
    assert.ok((await pageFile(page, 'SNAP0001.SCR')).equals(other), 'OTHER.SCR was loaded');
  }, phone);
});

test('after the end a keyboard alone starts the editor again', { timeout: 60_000 }, async () => {
  const native = nativeRun(['<Enter><Enter>g']);
  await withPage(server, async (page) => {
    await typeOnPage(page, ['<Enter>', '<Enter>', 'g']);
    assert.equal(await ended(page), 0);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'restart');
    await page.keyboard.press('Enter');
    await page.evaluate(() => window.fourplane.ready);
    assert.deepEqual(await pageTrace(page), [], 'a new run');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    await typeOnPage(page, ['<Enter>', '<Enter>', 'g']);
    assert.equal(await ended(page), 0);
    assert.ok(traceBytes(await pageTrace(page)).equals(native.trace), 'the editor had the keys');
  });
});

test('full screen by its button and by Alt+Enter shows the screen and the capture\'s word', { timeout: 60_000 }, async () => {
  const native = nativeRun(['<Enter><Enter><LShift><LShift>g']);
  await withPage(server, async (page) => {
    const full = () => page.evaluate(() => document.fullscreenElement?.id ?? null);
    const pressed = (value) =>
      waitFor(async () => (await page.getAttribute('#fullscreen', 'aria-pressed')) === value);
    await page.click('#fullscreen');
    assert.ok(await waitFor(async () => (await full()) === 'monitor'), 'the screen\'s frame is full screen');
    assert.ok(await pressed('true'), 'the button says so');
    await typeOnPage(page, ['<Enter>', '<Enter>', '<LShift>', '<LShift>']);
    assert.ok(await traceHas(page, 'capture SNAP0001.SCR'));
    assert.ok(await page.evaluate(() => {
      const note = document.getElementById('capture-note');
      return !note.hidden && document.fullscreenElement.contains(note);
    }), 'the note shows in full screen');
    assert.ok((await placement(page, '#screen')).inView);
    await page.keyboard.press('Alt+Enter');
    assert.ok(await waitFor(async () => (await full()) === null), 'Alt+Enter leaves full screen');
    assert.ok(await pressed('false'));
    await page.keyboard.press('Alt+Enter');
    assert.ok(await waitFor(async () => (await full()) === 'monitor'), 'and enters it');
    await typeOnPage(page, ['g']);
    assert.equal(await ended(page), 0);
    assert.ok(traceBytes(await pageTrace(page)).equals(native.trace), 'Alt+Enter is no key');
  }, { viewport: { width: 1280, height: 800 } });
});

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

async function axeViolations(page) {
  await page.addScriptTag({ content: axeSource });
  return page.evaluate(async () => {
    const result = await window.axe.run(document);
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`);
  });
}

for (const [name, options] of [['a desktop', { viewport: { width: 1280, height: 800 } }], ['a phone', phone]]) {
  test(`on ${name} every control is labelled and axe-core finds nothing`, { timeout: 60_000 }, async () => {
    await withPage(server, async (page) => {
      // The on-page keys shown, a capture's words, then the end's overlay.
      if (!(await page.isVisible('#keypad'))) await page.click('#show-keypad');
      assert.ok(await page.isVisible('#keypad'));
      await typeOnPage(page, ['<Enter>', '<Enter>', '<LShift>', '<LShift>']);
      assert.ok(await traceHas(page, 'capture SNAP0001.SCR'));
      assert.deepEqual(await axeViolations(page), []);
      await typeOnPage(page, ['g']);
      await ended(page);
      assert.deepEqual(await axeViolations(page), []);
    }, options);
  });
}

test('a screen reader hears the on-page keys in their named groups, each with its own keys', { timeout: 60_000 }, async () => {
  const groups = [
    { name: 'Move and keys', holds: ['Move', 'Keys'] },
    { name: 'Move', keys: ['Up and left (Home)', 'Up', 'Up and right (PgUp)', 'Left', 'Enter',
      'Right', 'Down and left (End)', 'Down', 'Down and right (PgDn)'] },
    { name: 'Keys', keys: ['Backspace', 'Capture the screen (left Shift twice)', 'Ctrl+Break',
      'Ctrl+NumLock'] },
    { name: 'Main screen', keys: ['g: end', 'h: help', 'p: palette', 'r: restore', 'w: save', 'z: zoom'] },
    { name: 'ZOOM Edit Mode', keys: ['b: pen down', 'c: colour', 'f: fetch', 'j: pen up',
      'l: leave', 's: save'] },
    { name: 'Prompt', keys: ['y: yes', 'n: no'], field: 'Type' },
  ];
  await withPage(server, async (page) => {
    const keypad = page.getByRole('region', { name: 'On-page keys' });
    for (const { name, holds = [], keys = [], field } of groups) {
      const group = keypad.getByRole('group', { name, exact: true });
      assert.equal(await group.count(), 1, `one group "${name}"`);
      for (const inner of holds) {
        assert.equal(await group.getByRole('group', { name: inner, exact: true }).count(), 1,
          `"${name}" holds the group "${inner}"`);
      }
      if (!holds.length) {
        const heard = await group.getByRole('button').evaluateAll((buttons) =>
          buttons.map((b) => b.getAttribute('aria-label') || b.textContent));
        assert.deepEqual(heard, keys, `the keys of "${name}"`);
      }
      if (field) assert.equal(await group.getByRole('textbox', { name: field }).count(), 1);
    }
  }, phone);
});

// The drop highlight around the screen, as the user sees it.
const dropHighlight = (page) => page.evaluate(() =>
  getComputedStyle(document.getElementById('screen')).outlineStyle === 'dashed');

test('the drop highlight shows while files are dragged over the page and goes with the drop, whatever was dropped', { timeout: 60_000 }, async () => {
  const cases = [
    { what: 'a .scr dropped on the screen', name: 'Dropped.scr', bytes: readFileSync(sample),
      over: '#screen', word: /DROPPED\.SCR/ },
    { what: 'a file no picture dropped on the page', name: 'notes.txt', bytes: Buffer.from('x'),
      over: 'body', word: /not a \.scr/ },
  ];
  await withPage(server, async (page) => {
    for (const { what, name, bytes, over, word } of cases) {
      // A drag enters the page, then the element under the pointer; a drop ends it with no
      // dragleave.
      await page.evaluate(({ name, bytes, over }) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], name));
        const drag = (target, type) =>
          target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
        drag(document.body, 'dragenter');
        drag(document.querySelector(over), 'dragenter');
        window.highlightedWhileDragging =
          getComputedStyle(document.getElementById('screen')).outlineStyle === 'dashed';
        drag(document.querySelector(over), 'drop');
      }, { name, bytes: [...bytes], over });
      assert.ok(await page.evaluate(() => window.highlightedWhileDragging), `${what}: highlighted while dragged`);
      assert.ok(await waitFor(async () => word.test(await page.locator('#message').innerText())),
        `${what}: the page says what became of it`);
      assert.equal(await dropHighlight(page), false, `${what}: no highlight after the drop`);
      // The next drag that enters and leaves again leaves nothing highlighted either.
      await page.evaluate(() => {
        const drag = (type) => document.body.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true }));
        drag('dragenter');
        drag('dragleave');
      });
      assert.equal(await dropHighlight(page), false, `${what}: no highlight after a drag left`);
    }
  });
});
