// The page in Debian's chromium, against the native editor: real key events give the native
// headless run's trace and captures, the canvas shows the native capture, the drive survives
// a reload, dropped and picked files load, the bell rings, and window.fourplane keeps its
// contract. Run by scripts/test-web (node --test).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import {
  canvasRgb, decodePng, nativeRun, pageFile, pageTrace, sample, serve, traceBytes, traceHas,
  typeOnPage, waitFor, withPageOn,
} from './support.mjs';

let server;
before(async () => { server = await serve(); });
after(() => server.stop());

const withPage = (body, options) => withPageOn(server, body, options);

// A session over the main screen, ZOOM Edit Mode and the help screen, with a capture in each.
const session = [
  '<Enter>', '<Enter>', '<Right*5>', '<Down*3>', '<LShift>', '<LShift>', 'p', '<LShift>',
  '<LShift>', 'z', '<Right*3>', '<Down*2>', 'c', 'c', 'j', '<Left>', 'b', '<Up>', '<LShift>',
  '<LShift>', 's', 'h', '<LShift>', '<LShift>', 'x', 'g',
];

test('typed keys give the native trace, captures and screen', { timeout: 60_000 }, async () => {
  const native = nativeRun(session);
  assert.equal(native.status, 0);
  await withPage(async (page) => {
    // Up to the help screen's capture, typed as fast as the browser takes keys: the page
    // hands them over as a key script does. The canvas then stands still.
    await typeOnPage(page, session.slice(0, -2), 0);
    assert.ok(await traceHas(page, 'capture SNAP0004.SCR'), 'the fourth capture was made');
    const help = decodePng(native.files['SNAP0004.PNG']);
    assert.equal(help.width, 640);
    assert.equal(help.height, 350);
    assert.ok((await canvasRgb(page)).equals(help.rgb), 'the canvas shows the native capture');

    await typeOnPage(page, session.slice(-2));
    assert.equal(await page.evaluate(() => window.fourplane.ended), 0);
    assert.ok(traceBytes(await pageTrace(page)).equals(native.trace),
      'the trace is the native one, byte for byte');
    const names = await page.evaluate(() => window.fourplane.files());
    const nativeNames = Object.keys(native.files).sort();
    assert.deepEqual(names, nativeNames);
    for (const name of nativeNames) {
      const bytes = await pageFile(page, name);
      if (name.endsWith('.PNG')) {
        assert.ok(decodePng(bytes).rgb.equals(decodePng(native.files[name]).rgb),
          `${name} has the native capture's pixels`);
      } else {
        assert.ok(bytes.equals(native.files[name]), `${name} is the native file, byte for byte`);
      }
    }
  });
});

test('the flashing main screen shows the native capture between flashes', { timeout: 60_000 }, async () => {
  const keys = ['<Enter>', '<Enter>', '<Left*7>', '<Up*4>', '<LShift>', '<LShift>'];
  const native = decodePng(nativeRun([...keys, 'g']).files['SNAP0001.PNG']);
  await withPage(async (page) => {
    await typeOnPage(page, keys);
    assert.ok(await traceHas(page, 'capture SNAP0001.SCR'));
    assert.ok(await waitFor(async () => (await canvasRgb(page)).equals(native.rgb), 3000, 5),
      'within three seconds the canvas shows the captured screen exactly');
  });
});

test('captures and written files stay in the drive across a reload', { timeout: 60_000 }, async () => {
  await withPage(async (page) => {
    await typeOnPage(page, ['<Enter>', '<Enter>', '<LShift>', '<LShift>']);
    // The trace line comes once the capture is kept: a reload straight after keeps it.
    assert.ok(await traceHas(page, 'capture SNAP0001.SCR'));
    const scr = await pageFile(page, 'SNAP0001.SCR');
    await page.evaluate(() => window.fourplane.writeFile('NOTE.SCR', new Uint8Array([1, 2, 3])));
    await page.reload();
    await page.evaluate(() => window.fourplane.ready);
    assert.deepEqual(await page.evaluate(() => window.fourplane.files()),
      ['EGASCRNA.SCR', 'NOTE.SCR', 'SNAP0001.PNG', 'SNAP0001.SCR']);
    assert.ok((await pageFile(page, 'SNAP0001.SCR')).equals(scr));
    assert.deepEqual([...await pageFile(page, 'NOTE.SCR')], [1, 2, 3]);
    // The next capture numbers on from what the drive holds.
    await typeOnPage(page, ['<Enter>', '<Enter>', '<LShift>', '<LShift>']);
    assert.ok(await traceHas(page, 'capture SNAP0002.SCR'));
    const list = await page.locator('#files').innerText();
    assert.match(list, /SNAP0002\.PNG/);
  });
});

// A picture of its own: the sample with its planes' bytes turned around.
function otherPicture() {
  const bytes = Buffer.from(readFileSync(sample));
  const planes = bytes.subarray(16);
  planes.reverse();
  return bytes;
}

test('a dropped file and a picked file land in the drive upper-cased and load', { timeout: 60_000 }, async () => {
  const picture = otherPicture();
  const load = ['other<Enter>', '<Enter>', '<LShift>', '<LShift>', 'g'];
  const native = nativeRun(load, { 'EGASCRNA.SCR': readFileSync(sample), 'OTHER.SCR': picture });
  await withPage(async (page) => {
    await page.evaluate((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'Other.scr'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    }, [...picture]);
    assert.ok(await waitFor(async () =>
      (await page.evaluate(() => window.fourplane.files())).includes('OTHER.SCR')));
    await page.setInputFiles('#file', { name: 'picked.scr', mimeType: 'application/octet-stream',
      buffer: picture });
    assert.ok(await waitFor(async () =>
      (await page.evaluate(() => window.fourplane.files())).includes('PICKED.SCR')));
    assert.ok((await pageFile(page, 'PICKED.SCR')).equals(picture));
    // A file that is no picture is refused, and says so.
    await page.setInputFiles('#file', { name: 'notes.txt', mimeType: 'text/plain',
      buffer: Buffer.from('x') });
    assert.ok(await waitFor(async () => /not a \.scr/.test(await page.locator('#message').innerText())));

    await typeOnPage(page, load.slice(0, -1));
    assert.ok(await traceHas(page, 'capture SNAP0001.SCR'));
    assert.ok((await pageFile(page, 'SNAP0001.SCR')).equals(picture), 'the dropped picture loaded');
    await typeOnPage(page, ['g']);
    assert.equal(await page.evaluate(() => window.fourplane.ended), 0);
    assert.ok(traceBytes(await pageTrace(page)).equals(native.trace));
  });
});

test('the bell is a square tone of 900 Hz for a third of a second', { timeout: 60_000 }, async () => {
  const keys = ['<Enter>', '<Enter>', '<Down*59>', 'z'];
  const native = nativeRun([...keys, 'g']);
  const tones = (page) => page.evaluate(() => window.tones);
  await withPage(async (page) => {
    await typeOnPage(page, keys, 5);
    assert.ok(await traceHas(page, 'beep'));
    assert.ok(await waitFor(async () => (await tones(page)).length === 1), 'one tone started');
    const [tone] = await tones(page);
    assert.equal(tone.type, 'square');
    assert.equal(tone.frequency, 900);
    assert.ok(Math.abs(tone.stop - tone.start - 1 / 3) < 1e-6, `lasts ${tone.stop - tone.start} s`);
    await typeOnPage(page, ['g']);
    await page.evaluate(() => window.fourplane.ended);
    assert.ok(traceBytes(await pageTrace(page)).equals(native.trace));
  }, {
    initScript: () => {
      window.tones = [];
      const start = OscillatorNode.prototype.start;
      const stop = OscillatorNode.prototype.stop;
      OscillatorNode.prototype.start = function (when) {
        this.record = { type: this.type, frequency: this.frequency.value, start: when };
        window.tones.push(this.record);
        return start.call(this, when);
      };
      OscillatorNode.prototype.stop = function (when) {
        this.record.stop = when;
        return stop.call(this, when);
      };
    },
  });
});

test('window.fourplane, the break and pause buttons, and starting again', { timeout: 60_000 }, async () => {
  // After a break the program asks for one key, then ends.
  const breakNative = nativeRun(['<Ctrl+Break>', 'x']);
  const pauseKeys = ['<Enter>', '<Enter>', '<Ctrl+NumLock>', 'x', 'g'];
  const pauseNative = nativeRun(pauseKeys);
  await withPage(async (page) => {
    // The screen: 640 x 350 canvas pixels, shown at 4:3 with crisp pixels.
    const shape = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      return { width: canvas.width, height: canvas.height,
        ratio: canvas.clientWidth / canvas.clientHeight,
        rendering: getComputedStyle(canvas).imageRendering, title: document.title };
    });
    assert.equal(shape.width, 640);
    assert.equal(shape.height, 350);
    assert.ok(Math.abs(shape.ratio - 4 / 3) < 0.01, `shown at ${shape.ratio}`);
    assert.equal(shape.rendering, 'pixelated');
    assert.match(shape.title, /fourplane/);
    assert.deepEqual(await page.evaluate(() => window.fourplane.files()), ['EGASCRNA.SCR']);
    assert.ok((await pageFile(page, 'EGASCRNA.SCR')).equals(readFileSync(sample)));
    // The prompt's row is finished by the Enter that answers it.
    assert.deepEqual(await pageTrace(page), []);

    await page.click('#ctrl-break');
    assert.ok(await traceHas(page, 'text *Break*'));
    await typeOnPage(page, ['x']);
    assert.equal(await page.evaluate(() => window.fourplane.ended), 0);
    assert.ok(traceBytes(await pageTrace(page)).equals(breakNative.trace), 'Ctrl+Break button');
    assert.ok(await page.isVisible('#restart'), 'the page offers to start again');

    await page.click('#restart');
    await page.evaluate(() => window.fourplane.ready);
    await typeOnPage(page, pauseKeys.slice(0, 2));
    await page.click('#ctrl-numlock');
    await typeOnPage(page, pauseKeys.slice(3));
    assert.equal(await page.evaluate(() => window.fourplane.ended), 0);
    assert.ok(traceBytes(await pageTrace(page)).equals(pauseNative.trace), 'Ctrl+NumLock button');

    // restart() on a run that still waits: a new run on the drive as it stands.
    await page.evaluate(() => window.fourplane.writeFile('KEPT.SCR', new Uint8Array(112016)));
    await typeOnPage(page, ['<Enter>']);
    assert.ok(await traceHas(page, 'text Filename to Load <ENTER>=egascrna? '));
    await page.evaluate(() => window.fourplane.restart());
    assert.deepEqual(await pageTrace(page), [], 'a new run has a new trace');
    assert.deepEqual(await page.evaluate(() => window.fourplane.files()),
      ['EGASCRNA.SCR', 'KEPT.SCR']);
    await typeOnPage(page, ['kept<Enter>', '<Enter>', 'g']);
    assert.equal(await page.evaluate(() => window.fourplane.ended), 0);
    assert.ok((await pageTrace(page)).includes('end 0'));
  });
});

test('only two left Shifts alone within a second capture', { timeout: 60_000 }, async () => {
  await withPage(async (page) => {
    await typeOnPage(page, ['<Enter>', '<Enter>']);
    const captures = async () => (await pageTrace(page)).filter((l) => l.startsWith('capture'));
    await page.keyboard.press('ShiftLeft');
    await page.waitForTimeout(1200);
    await page.keyboard.press('ShiftLeft');  // too late: this starts a new pair
    await page.keyboard.press('KeyX');
    await page.keyboard.press('ShiftLeft');  // a key came between
    await page.keyboard.down('ShiftLeft');
    await page.keyboard.press('KeyQ');  // Shift with a key is no Shift alone
    await page.keyboard.up('ShiftLeft');
    await page.keyboard.press('ShiftRight');
    await page.keyboard.press('ShiftLeft');
    await page.waitForTimeout(300);
    assert.deepEqual(await captures(), []);
    await page.keyboard.press('ShiftLeft');
    assert.ok(await waitFor(async () => (await captures()).length === 1));
    // Long enough for a capture wrongly asked for before to show as a second one.
    await page.waitForTimeout(1200);
    assert.deepEqual(await captures(), ['capture SNAP0001.SCR']);
  });
});

test('a capture with no number left writes nothing and says so', { timeout: 60_000 }, async () => {
  await withPage(async (page) => {
    await page.evaluate(() => window.fourplane.writeFile('SNAP9999.PNG', new Uint8Array([0])));
    await page.evaluate(() => window.fourplane.restart());
    await typeOnPage(page, ['<Enter>', '<Enter>', '<LShift>', '<LShift>']);
    assert.ok(await waitFor(async () =>
      /capture failed/.test(await page.locator('#message').innerText())), 'the page says so');
    assert.deepEqual(await page.evaluate(() => window.fourplane.files()),
      ['EGASCRNA.SCR', 'SNAP9999.PNG']);
    assert.ok(!(await pageTrace(page)).some((line) => line.startsWith('capture SNAP')));
  });
});

test('a recorded page run replays natively to the same trace and captures', { timeout: 60_000 }, async () => {
  await withPage(async (page) => {
    await typeOnPage(page, ['<Enter>', '<Enter>', '<Right*6>', 'z', 'c', 'b', '<Down*2>', 's',
      '<LShift>', '<LShift>']);
    assert.ok(await traceHas(page, 'capture SNAP0001.SCR'));
    // A pause from its button, ended by a key; a held key's repeats; then a break.
    await page.click('#ctrl-numlock');
    await typeOnPage(page, ['q', 'p']);
    await page.keyboard.down('ArrowUp');
    for (let i = 0; i < 5; ++i) await page.keyboard.down('ArrowUp');
    await page.keyboard.up('ArrowUp');
    await typeOnPage(page, ['<LShift>', '<LShift>']);
    assert.ok(await traceHas(page, 'capture SNAP0002.SCR'));
    await page.click('#ctrl-break');
    assert.ok(await traceHas(page, 'text *Break*'));
    await typeOnPage(page, ['x']);
    assert.equal(await page.evaluate(() => window.fourplane.ended), 0);

    const recording = await page.evaluate(() => window.fourplane.record());
    assert.match(recording, /<Ctrl\+NumLock>q/);
    assert.match(recording, /<Up\*6>/);
    const download = page.waitForEvent('download');
    await page.click('#save-keys');
    const saved = await download;
    assert.equal(saved.suggestedFilename(), 'fourplane-keys.txt');
    assert.equal(readFileSync(await saved.path(), 'utf8'), recording);

    const native = nativeRun([recording]);
    assert.equal(native.status, 0);
    assert.ok(traceBytes(await pageTrace(page)).equals(native.trace),
      `the native replay gives the page's trace (recording: ${recording})`);
    for (const name of ['SNAP0001.SCR', 'SNAP0002.SCR']) {
      assert.ok((await pageFile(page, name)).equals(native.files[name]), `${name} is the same`);
    }
  });
});

test('record() and Save keys mid-run hold every key the program has read, a held run once', { timeout: 60_000 }, async () => {
  await withPage(async (page) => {
    const record = () => page.evaluate(() => window.fourplane.record());
    await typeOnPage(page, ['<Enter>', '<Enter>', 'p', '<Right*3>']);
    const soFar = '<Enter>\n<Enter>\np<Right*3>';
    assert.ok(await waitFor(async () => (await record()) === soFar), JSON.stringify(await record()));
    const download = page.waitForEvent('download');
    await page.click('#save-keys');
    assert.equal(readFileSync(await (await download).path(), 'latin1'), soFar);
    // The run goes on from there, its held run written once.
    await typeOnPage(page, ['<Right*2>', 'g']);
    assert.equal(await page.evaluate(() => window.fourplane.ended), 0);
    assert.equal(await record(), '<Enter>\n<Enter>\np<Right*5>g');
  });
});
