// The page's drive in Debian's chromium: one drive for every tab (captures taken at once keep
// their own numbers; a tab never writes back a stale copy), a capture never called saved
// unless stored, a drive in memory where storage is refused, nothing replaced without the
// user's yes, a word for every file put in, the sample put in once, the old drive taken over,
// captures from real key events at a user's pace, files refused by name and size unread, and a
// file deleted on the user's yes. Run by scripts/test-web (node --test).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  decodePng, nativeBinary, nativeRun, openBrowser, pageFile, pageTrace, sample, serve, traceBytes,
  traceHas, typeOnPage, waitFor, withPageOn,
} from './support.mjs';

let server;
before(async () => { server = await serve(); });
after(() => server.stop());

const withPage = (body, options) => withPageOn(server, body, options);
const files = (page) => page.evaluate(() => window.fourplane.files());
const captureLines = async (page) =>
  (await pageTrace(page)).filter((line) => line.startsWith('capture'));

async function openPage(context, { initScript } = {}) {
  const page = await context.newPage();
  if (initScript) await page.addInitScript(initScript);
  await page.goto(server.url);
  await page.evaluate(() => window.fourplane.ready);
  return page;
}

// The notes over the screen (those about files alone, with onlyFiles), each as { text,
// failed, background }.
const notes = (page, { onlyFiles } = {}) => page.$$eval(
  onlyFiles ? '#message .note:not(.capture)' : '#message .note', (lines) => lines.map((line) =>
  ({ text: line.innerText, failed: line.classList.contains('failed'),
    background: getComputedStyle(line).backgroundColor })));

async function notesMatch(page, patterns, options) {
  const matched = await waitFor(async () => {
    const texts = (await notes(page, options)).map((note) => note.text);
    return texts.length === patterns.length && patterns.every((pattern, i) => pattern.test(texts[i]));
  });
  assert.ok(matched, `the notes ${JSON.stringify(await notes(page, options))} are ${patterns.join(', ')}`);
}

// Files ({ name, bytes }) dropped on the page, or picked with its file button.
async function dropFiles(page, list) {
  await page.evaluate((given) => {
    const transfer = new DataTransfer();
    for (const { name, bytes } of given) transfer.items.add(new File([new Uint8Array(bytes)], name));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
  }, list.map(({ name, bytes }) => ({ name, bytes: [...bytes] })));
}

function pickFiles(page, list) {
  return page.setInputFiles('#file', list.map(({ name, bytes }) =>
    ({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) })));
}

const putFiles = (page, via, list) => (via === 'drop' ? dropFiles(page, list) : pickFiles(page, list));

async function answer(page, name, label) {
  const question = page.locator('#message .question', { hasText: name });
  await question.getByRole('button', { name: label }).click();
}

// A picture of its own: the sample with its planes' bytes rolled by `by`.
function otherPicture(by) {
  const bytes = Buffer.from(readFileSync(sample));
  const planes = Buffer.from(bytes.subarray(16));
  for (let i = 0; i < planes.length; ++i) bytes[16 + i] = planes[(i + by) % planes.length];
  return bytes;
}

// A store whose listings come 300 ms late, so that two tabs capturing at once would both
// list the drive before either stores its capture, were they not kept in turn.
const slowListing = () => {
  const handler = Object.getOwnPropertyDescriptor(IDBTransaction.prototype, 'oncomplete');
  Object.defineProperty(IDBTransaction.prototype, 'oncomplete', {
    configurable: true,
    get() { return handler.get.call(this); },
    set(listener) {
      const names = [...this.objectStoreNames];
      const listing = this.mode === 'readonly' && names.length === 1 && names[0] === 'catalog';
      handler.set.call(this, listing && listener
        ? (event) => setTimeout(() => listener.call(this, event), 300) : listener);
    },
  });
};

test('two tabs capturing at once keep both captures; a tab that only loads loses nobody\'s file', { timeout: 90_000 }, async () => {
  const keysA = ['<Enter>', '<Enter>', '<Right*9>', 'p'];
  const keysB = ['<Enter>', '<Enter>', '<Down*7>', 'p', 'p'];
  const nativeA = nativeRun([...keysA, '<LShift>', '<LShift>', 'g']).files['SNAP0001.SCR'];
  const nativeB = nativeRun([...keysB, '<LShift>', '<LShift>', 'g']).files['SNAP0001.SCR'];
  const own = otherPicture(4321);
  const newPicture = otherPicture(1234);
  const browser = await openBrowser(server.origin);
  try {
    // A tab that hears nothing from the others, as one whose notice has not come yet.
    const stale = await openPage(browser.context, {
      initScript: () => { window.BroadcastChannel = undefined; },
    });
    const a = await openPage(browser.context, { initScript: slowListing });
    const b = await openPage(browser.context, { initScript: slowListing });
    await Promise.all([typeOnPage(a, keysA), typeOnPage(b, keysB)]);
    await Promise.all([a, b].map((page) => typeOnPage(page, ['<LShift>', '<LShift>'], 0)));
    assert.ok(await waitFor(async () =>
      (await captureLines(a)).length === 1 && (await captureLines(b)).length === 1));
    const [lineA] = await captureLines(a);
    const [lineB] = await captureLines(b);
    assert.deepEqual([lineA, lineB].sort(), ['capture SNAP0001.SCR', 'capture SNAP0002.SCR']);

    // In one tab the user replaces the sample and puts a new picture in, and leaves. The
    // stale tab, which heard of neither, asks for the new picture by name (the program makes
    // an empty file of a name it does not find) and ends.
    await a.evaluate((bytes) => window.fourplane.writeFile('EGASCRNA.SCR', new Uint8Array(bytes)), [...own]);
    await pickFiles(a, [{ name: 'newpic.scr', bytes: newPicture }]);
    await notesMatch(a, [/^Put NEWPIC\.SCR into the drive/], { onlyFiles: true });
    await a.close();
    await b.close();
    await typeOnPage(stale, ['newpic<Enter>', '<Enter>', 'g']);
    assert.equal(await stale.evaluate(() => window.fourplane.ended), 0);
    await stale.close();

    const third = await openPage(browser.context);
    assert.deepEqual(await files(third),
      ['EGASCRNA.SCR', 'NEWPIC.SCR', 'SNAP0001.PNG', 'SNAP0001.SCR', 'SNAP0002.PNG', 'SNAP0002.SCR']);
    const byTab = (line) => line.slice('capture '.length);
    assert.ok((await pageFile(third, byTab(lineA))).equals(nativeA), 'tab A\'s capture is A\'s screen');
    assert.ok((await pageFile(third, byTab(lineB))).equals(nativeB), 'tab B\'s capture is B\'s screen');
    assert.ok((await pageFile(third, 'EGASCRNA.SCR')).equals(own), 'the user\'s EGASCRNA.SCR stays');
    assert.ok((await pageFile(third, 'NEWPIC.SCR')).equals(newPicture), 'the new picture stays');
    assert.deepEqual(browser.problems, []);
  } finally {
    await browser.close();
  }
});

test('a file put in one tab is at once in the other tab\'s list and editor', { timeout: 60_000 }, async () => {
  const picture = otherPicture(2024);
  const browser = await openBrowser(server.origin);
  try {
    const a = await openPage(browser.context);
    const b = await openPage(browser.context);
    await pickFiles(b, [{ name: 'newpic.scr', bytes: picture }]);
    await notesMatch(b, [/^Put NEWPIC\.SCR into the drive/]);
    assert.ok(await waitFor(async () => /NEWPIC\.SCR/.test(await a.locator('#files').innerText())),
      'in the other tab\'s list');
    await typeOnPage(a, ['newpic<Enter>', '<Enter>', '<LShift>', '<LShift>']);
    assert.ok(await traceHas(a, 'capture SNAP0001.SCR'));
    assert.ok((await pageFile(a, 'SNAP0001.SCR')).equals(picture), 'the other tab\'s editor loads it');
    assert.deepEqual(browser.problems, []);
  } finally {
    await browser.close();
  }
});

// A tab coming back to the user: the window gets the focus, or the page is shown again.
// (Headless, every page counts as in view and focused, so the browser's event is sent here.)
const comingBack = {
  focus: () => window.dispatchEvent(new FocusEvent('focus')),
  'shown again': () => document.dispatchEvent(new Event('visibilitychange')),
};

for (const [how, event] of Object.entries(comingBack)) {
  test(`a tab that heard nothing takes in the other tab's file when it comes back (${how})`, { timeout: 60_000 }, async () => {
    const picture = otherPicture(2025);
    const browser = await openBrowser(server.origin);
    try {
      // No word comes from the other tab, as where the browser has no BroadcastChannel.
      const a = await openPage(browser.context, {
        initScript: () => { window.BroadcastChannel = undefined; },
      });
      const b = await openPage(browser.context);
      await pickFiles(b, [{ name: 'newpic.scr', bytes: picture }]);
      await notesMatch(b, [/^Put NEWPIC\.SCR into the drive/]);
      await a.evaluate(event);
      assert.ok(await waitFor(async () => /NEWPIC\.SCR/.test(await a.locator('#files').innerText())),
        'in its list');
      await typeOnPage(a, ['newpic<Enter>', '<Enter>', '<LShift>', '<LShift>']);
      assert.ok(await traceHas(a, 'capture SNAP0001.SCR'));
      assert.ok((await pageFile(a, 'SNAP0001.SCR')).equals(picture), 'its editor loads it');
      assert.deepEqual(browser.problems, []);
    } finally {
      await browser.close();
    }
  });
}

// IndexedDB writes made to fail as a full disk makes them: every write, or only the PNG's
// once the picture's went in (the same transaction must then take it back), or the commit
// itself, after every request went well (as the browser finds the quota spent only then).
const failingWrites = () => {
  window.failWrites = null;
  const refusedAtCommit = new WeakSet();
  for (const method of ['add', 'put']) {
    const original = IDBObjectStore.prototype[method];
    IDBObjectStore.prototype[method] = function (value, key) {
      const fails = window.failWrites === 'every write' ||
        (window.failWrites === 'the PNG' && this.name === 'files' && String(key).endsWith('.PNG'));
      if (fails) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      const request = original.call(this, value, key);
      if (window.failWrites === 'the commit' && this.name === 'files') {
        const { transaction } = this;
        refusedAtCommit.add(transaction);
        request.addEventListener('success', () => transaction.abort());
      }
      return request;
    };
  }
  const error = Object.getOwnPropertyDescriptor(IDBTransaction.prototype, 'error');
  Object.defineProperty(IDBTransaction.prototype, 'error', {
    configurable: true,
    get() {
      return refusedAtCommit.has(this)
        ? new DOMException('The quota has been exceeded.', 'QuotaExceededError')
        : error.get.call(this);
    },
  });
};

for (const failing of ['every write', 'the PNG', 'the commit']) {
  test(`a capture that cannot be stored (${failing} failing) is not called saved and leaves nothing`, { timeout: 60_000 }, async () => {
    await withPage(async (page) => {
      await typeOnPage(page, ['<Enter>', '<Enter>']);
      await page.evaluate((how) => { window.failWrites = how; }, failing);
      await typeOnPage(page, ['<LShift>', '<LShift>']);
      assert.ok(await traceHas(page, 'capture-failed the browser\'s storage is full'));
      assert.deepEqual(await captureLines(page), ['capture-failed the browser\'s storage is full']);
      await notesMatch(page, [/^The screen capture failed: the browser's storage is full\. Nothing was saved\./]);
      const [note] = await notes(page);
      assert.ok(note.failed, 'told in red');
      assert.equal(note.background, 'rgb(170, 0, 0)');

      await page.evaluate(() => { window.failWrites = null; });
      assert.deepEqual(await files(page), ['EGASCRNA.SCR'], 'nothing half-stored');
      await page.reload();
      await page.evaluate(() => window.fourplane.ready);
      assert.deepEqual(await files(page), ['EGASCRNA.SCR']);
      await typeOnPage(page, ['<Enter>', '<Enter>', '<LShift>', '<LShift>']);
      assert.ok(await traceHas(page, 'capture SNAP0001.SCR'), 'the next capture is stored');
    }, { initScript: failingWrites });
  });
}

test('a browser that refuses storage runs the editor on a drive in memory, and says so', { timeout: 60_000 }, async () => {
  await withPage(async (page) => {
    assert.deepEqual(await files(page), ['EGASCRNA.SCR']);
    await notesMatch(page, [/keeps no data for this page \(SecurityError\).*memory.*lost when the page closes/]);
    assert.match(await page.locator('#drive-kept').innerText(), /memory only/);
    await typeOnPage(page, ['<Enter>', '<Enter>', '<LShift>', '<LShift>']);
    assert.ok(await traceHas(page, 'capture SNAP0001.SCR'));
    assert.ok((await pageFile(page, 'SNAP0001.SCR')).length === 112016);
    assert.ok(await waitFor(async () =>
      (await notes(page)).some((note) => /^Saved SNAP0001\.SCR and SNAP0001\.PNG in the page's memory/.test(note.text))));
  }, {
    initScript: () => {
      IDBFactory.prototype.open = () => {
        throw new DOMException('The operation is insecure.', 'SecurityError');
      };
    },
  });
});

test('a pick or a drop over a name in the drive asks first: declined keeps the old file, accepted replaces it', { timeout: 60_000 }, async () => {
  const bytes = (text) => Buffer.from(text);
  const cases = [
    { what: 'a picked snap0001.scr over a capture, declined', via: 'pick',
      put: [{ name: 'snap0001.scr', bytes: bytes('thirteen byte') }],
      first: [], question: 'SNAP0001.SCR', answer: 'Keep the old one', kept: 'SNAP0001.SCR' },
    { what: 'a drop of dup.scr and DUP.SCR, the second accepted', via: 'drop',
      put: [{ name: 'dup.scr', bytes: bytes('first') }, { name: 'DUP.SCR', bytes: bytes('second') }],
      first: [/^Put DUP\.SCR into the drive\.$/], question: 'DUP.SCR', answer: 'Replace it',
      expect: { 'DUP.SCR': bytes('second') } },
    { what: 'a dropped moon.scr over MOON.SCR, declined', via: 'drop',
      put: [{ name: 'moon.scr', bytes: bytes('later') }],
      before: { name: 'MOON.SCR', bytes: bytes('earlier') },
      first: [], question: 'MOON.SCR', answer: 'Keep the old one',
      expect: { 'MOON.SCR': bytes('earlier') } },
  ];
  await withPage(async (page) => {
    await typeOnPage(page, ['<Enter>', '<Enter>', '<LShift>', '<LShift>']);
    assert.ok(await traceHas(page, 'capture SNAP0001.SCR'));
    const capture = await pageFile(page, 'SNAP0001.SCR');
    for (const c of cases) {
      if (c.before) await pickFiles(page, [c.before]);
      if (c.before) await notesMatch(page, [/^Put /], { onlyFiles: true });
      await putFiles(page, c.via, c.put);
      const asking = new RegExp(`^${c.question.replace('.', '\\.')} is already in the drive`);
      await notesMatch(page, [...c.first, asking], { onlyFiles: true });
      await answer(page, c.question, c.answer);
      const told = c.answer === 'Replace it' ? /^Replaced / : /^Kept the old /;
      await notesMatch(page, [...c.first, told], { onlyFiles: true });
      const expect = c.expect || { [c.kept]: capture };
      for (const [name, expected] of Object.entries(expect)) {
        assert.ok((await pageFile(page, name)).equals(expected), `${c.what}: ${name}`);
      }
    }
  });
});

test('every file put in gets its own word; names the editor cannot load are refused with one that would do', { timeout: 60_000 }, async () => {
  const moon = otherPicture(777);
  const load = ['moon<Enter>', '<Enter>', '<LShift>', '<LShift>', 'g'];
  const native = nativeRun(load, { 'EGASCRNA.SCR': readFileSync(sample), 'MOON.SCR': moon });
  await withPage(async (page) => {
    const none = Buffer.from('x');
    await dropFiles(page, [
      { name: 'My Holiday Picture.scr', bytes: none }, { name: 'longname123.scr', bytes: none },
      { name: 'photo.png', bytes: none }, { name: 'scan.JPG', bytes: none },
      { name: 'MOON.SCR', bytes: moon }, { name: 'readme.txt', bytes: none },
      { name: 'café.scr', bytes: none },
    ]);
    await notesMatch(page, [
      /^My Holiday Picture\.scr is no name the editor can load .*; try MYHOLIDA\.SCR\./,
      /^longname123\.scr is no name the editor can load .*; try LONGNAME\.SCR\./,
      /^photo\.png is named as a photo but is no PNG or JPEG image/,
      /^scan\.JPG is named as a photo/,
      /^Put MOON\.SCR into the drive\.$/,
      /^readme\.txt is not a \.scr picture/,
      /^café\.scr is no name the editor can load .*; try CAF\.SCR\./,
    ]);
    const told = await notes(page);
    assert.deepEqual(told.map((note) => note.failed), [true, true, true, true, false, true, true],
      'refusals in red');
    assert.deepEqual(await files(page), ['EGASCRNA.SCR', 'MOON.SCR']);
    await typeOnPage(page, load);
    assert.equal(await page.evaluate(() => window.fourplane.ended), 0);
    assert.ok(traceBytes(await pageTrace(page)).equals(native.trace), 'MOON.SCR loads');
    assert.ok((await pageFile(page, 'SNAP0001.SCR')).equals(moon));
  });
});

// A name as native fourplane's message shows it, from its refusal of the name as PICTURE.
function nativeQuoted(name) {
  const run = spawnSync(nativeBinary, ['--headless', name]);
  const quoted = /^fourplane: '(.*)' is no name the editor can load/s.exec(run.stderr.toString());
  assert.ok(quoted, `native fourplane refuses ${JSON.stringify(name.slice(0, 40))} by name`);
  return quoted[1];
}

test('at 1280 x 800 a drop of many refused files sums them up in one word that keeps to the top of the screen, names cut and escaped as natively', { timeout: 60_000 }, async () => {
  const long = `${'a'.repeat(3000)}\x1b[2J.scr`;
  // Shown as it is, it would read as "holidayrcs.png".
  const turned = 'holiday\u202egnp.scr';
  const numbered = Array.from({ length: 12 }, (_, i) => `file number ${i}.scr`);
  await withPage(async (page) => {
    await dropFiles(page, [long, turned, ...numbered].map((name) => ({ name, bytes: Buffer.from('x') })));
    const summed = page.locator('#message .note.failed');
    assert.ok(await waitFor(async () =>
      /^14 files were not put into the drive:/.test(await summed.first().innerText())),
    'one word sums up the refusals');
    assert.equal(await summed.count(), 1, 'one red word, not fourteen');
    const items = await summed.locator('li').allInnerTexts();
    assert.equal(items.length, 14, 'each file\'s word is under it');
    assert.ok(items[0].startsWith(`${nativeQuoted(long)} is no name the editor can load`),
      `the long name is cut and escaped as native fourplane shows it: ${items[0].slice(0, 100)}`);
    assert.ok(items[1].startsWith('holiday\\xe2\\x80\\xaegnp.scr is no name the editor can load') &&
      items[1].startsWith(nativeQuoted(turned)), `the override is shown escaped: ${items[1]}`);
    assert.ok(!items.join('').match(/[\x1b\u202e]/), 'no control reaches the page');
    assert.match(items[13], /^file number 11\.scr is no name the editor can load/);

    const fits = await page.evaluate(() => {
      const root = document.documentElement;
      const screen = document.getElementById('screen').getBoundingClientRect();
      const message = document.getElementById('message').getBoundingClientRect();
      return { wide: root.scrollWidth, tall: root.scrollHeight, width: innerWidth, height: innerHeight,
        covered: (message.bottom - screen.top) / screen.height };
    });
    assert.ok(fits.wide <= fits.width && fits.tall <= fits.height,
      `the page still fits the window without scrolling: ${JSON.stringify(fits)}`);
    assert.ok(fits.covered < 0.4, `the words cover only the top of the screen: ${JSON.stringify(fits)}`);
  }, { viewport: { width: 1280, height: 800 } });
});

// Deletes a file from the stored drive as another program on the page could.
const deleteStored = (page, name) => page.evaluate((n) => new Promise((resolve, reject) => {
  const request = indexedDB.open('fourplane-drive');
  request.onsuccess = () => {
    const db = request.result;
    const transaction = db.transaction(['catalog', 'files'], 'readwrite');
    transaction.objectStore('catalog').delete(n);
    transaction.objectStore('files').delete(n);
    transaction.oncomplete = () => { db.close(); resolve(); };
    transaction.onabort = () => reject(transaction.error);
  };
  request.onerror = () => reject(request.error);
}), name);

test('the sample goes into the drive once, never over the user\'s own EGASCRNA.SCR', { timeout: 60_000 }, async () => {
  const own = otherPicture(99);
  await withPage(async (page) => {
    assert.ok((await pageFile(page, 'EGASCRNA.SCR')).equals(readFileSync(sample)));
    await pickFiles(page, [{ name: 'egascrna.scr', bytes: own }]);
    await answer(page, 'EGASCRNA.SCR', 'Replace it');
    await notesMatch(page, [/^Replaced EGASCRNA\.SCR/]);
    await page.reload();
    await page.evaluate(() => window.fourplane.ready);
    assert.ok((await pageFile(page, 'EGASCRNA.SCR')).equals(own), 'the user\'s picture stays');

    await deleteStored(page, 'EGASCRNA.SCR');
    await page.reload();
    await page.evaluate(() => window.fourplane.ready);
    assert.deepEqual(await files(page), [], 'the sample does not come back');
  });
});

test('the sample is fetched after the first prompt, once, and keys typed before it wait for it', { timeout: 60_000 }, async () => {
  const browser = await openBrowser(server.origin);
  try {
    const { page } = browser;
    const fetched = [];
    // A slow network: the sample comes a second after it is asked for.
    await page.route('**/samples/EGASCRNA.SCR', async (route) => {
      fetched.push(route.request().url());
      await new Promise((resolve) => setTimeout(resolve, 1000));
      await route.continue();
    });
    await page.goto(server.url);
    await page.evaluate(() => window.fourplane.ready);
    // Typed at once: were a key taken before the sample is in, Enter twice would create an
    // empty EGASCRNA.SCR and load nothing.
    await typeOnPage(page, ['<Enter>', '<Enter>', '<LShift>', '<LShift>'], 0);
    assert.ok(await traceHas(page, 'capture SNAP0001.SCR'));
    assert.ok((await pageFile(page, 'SNAP0001.SCR')).equals(readFileSync(sample)),
      'the sample was loaded');
    assert.ok((await pageFile(page, 'EGASCRNA.SCR')).equals(readFileSync(sample)));
    assert.equal(fetched.length, 1, 'the sample was fetched once');
    await page.reload();
    await page.evaluate(() => window.fourplane.ready);
    assert.deepEqual(await files(page), ['EGASCRNA.SCR', 'SNAP0001.PNG', 'SNAP0001.SCR']);
    assert.equal(fetched.length, 1, 'a later visit fetches no sample');
    assert.deepEqual(browser.problems, []);
  } finally {
    await browser.close();
  }
});

test('the drive as the page kept it before is taken over whole', { timeout: 60_000 }, async () => {
  const own = otherPicture(5);
  const browser = await openBrowser(server.origin);
  try {
    const { page } = browser;
    // The old page's store, written on the page's origin before the new page first runs,
    // from a blank page there.
    const blank = `${server.origin}/blank.html`;
    await page.route(blank, (route) => route.fulfill({ contentType: 'text/html',
      body: '<!doctype html><title>blank</title><link rel="icon" href="icon.svg">' }));
    await page.goto(blank);
    await page.evaluate((pictures) => new Promise((resolve, reject) => {
      const request = indexedDB.open('/drive', 21);
      request.onupgradeneeded = () => {
        request.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp');
      };
      request.onsuccess = () => {
        const db = request.result;
        const transaction = db.transaction(['FILE_DATA'], 'readwrite');
        const store = transaction.objectStore('FILE_DATA');
        store.put({ timestamp: new Date(), mode: 0o40777 }, '/drive');
        for (const [name, bytes] of Object.entries(pictures)) {
          store.put({ timestamp: new Date(), mode: 0o100666, contents: new Uint8Array(bytes) },
            `/drive/${name}`);
        }
        transaction.oncomplete = () => { db.close(); resolve(); };
        transaction.onabort = () => reject(transaction.error);
      };
      request.onerror = () => reject(request.error);
    }), { 'EGASCRNA.SCR': [...own], 'SNAP0001.SCR': [1, 2, 3] });
    await page.goto(server.url);
    await page.evaluate(() => window.fourplane.ready);
    assert.deepEqual(await files(page), ['EGASCRNA.SCR', 'SNAP0001.SCR']);
    assert.ok((await pageFile(page, 'EGASCRNA.SCR')).equals(own), 'the old EGASCRNA.SCR, not the sample');
    assert.deepEqual([...await pageFile(page, 'SNAP0001.SCR')], [1, 2, 3]);
    // The sample, finding its name taken, is not put in, and nothing was tried and failed.
    assert.deepEqual(await page.$$eval('#message .note.failed', (lines) => lines.map((line) => line.innerText)),
      [], 'no word of a failure');
    await typeOnPage(page, ['<Enter>', '<Enter>', '<LShift>', '<LShift>']);
    assert.ok(await traceHas(page, 'capture SNAP0002.SCR'), 'numbers go on past the old captures');
    assert.deepEqual(browser.problems, []);
  } finally {
    await browser.close();
  }
});

test('captures from real key events at a user\'s pace: each made at the second Shift, keys typed meanwhile kept', { timeout: 90_000 }, async () => {
  // Each round's moves come right after its second Shift, while the capture is being
  // stored; the last capture has no key after it at all.
  const rounds = [['<Right*2>'], ['<Down>'], ['<Right>', 'p'], ['<Down*2>'], []];
  const keys = ['<Enter>', '<Enter>', ...rounds.flatMap((moves) => ['<LShift>', '<LShift>', ...moves])];
  const native = nativeRun([...keys, 'g']);
  await withPage(async (page) => {
    await typeOnPage(page, ['<Enter>', '<Enter>']);
    for (const moves of rounds) {
      await typeOnPage(page, ['<LShift>', '<LShift>', ...moves], 0);
      await page.waitForTimeout(50);
    }
    assert.ok(await waitFor(async () => (await captureLines(page)).length === rounds.length),
      'every pair of Shifts captured, the last with no key after it');
    await typeOnPage(page, ['g']);
    assert.equal(await page.evaluate(() => window.fourplane.ended), 0);
    assert.ok(traceBytes(await pageTrace(page)).equals(native.trace), 'the native trace');
    for (let i = 1; i <= rounds.length; ++i) {
      const name = `SNAP000${i}.SCR`;
      assert.ok((await pageFile(page, name)).equals(native.files[name]), `${name} is the native one`);
    }
    const last = `SNAP000${rounds.length}.PNG`;
    assert.ok(decodePng(await pageFile(page, last)).rgb.equals(decodePng(native.files[last]).rgb));
  });
});

// Each read of a file's bytes, as [the file's name (a part's: the name of the file it is cut
// from), size]; a file named gone.scr cannot be read at all, as one deleted since it was
// picked.
const watchedReads = () => {
  window.reads = [];
  const slice = Blob.prototype.slice;
  Blob.prototype.slice = function (...args) {
    const part = slice.apply(this, args);
    part.cutFrom = this.name || this.cutFrom;
    return part;
  };
  const read = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = function () {
    const name = this.name || this.cutFrom;
    window.reads.push([name, this.size]);
    if (name === 'gone.scr') {
      return Promise.reject(new DOMException('The file could not be read.', 'NotReadableError'));
    }
    return read.call(this);
  };
};

test('a drop or pick is judged by name and size before it is read: what is refused stays unread, and one unreadable file stops nothing', { timeout: 90_000 }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'fourplane-picks-'));
  try {
    // Sparse files: as large as they say, and nothing on the disk.
    const sized = (name, size, start = Buffer.alloc(0)) => {
      const path = join(dir, name);
      writeFileSync(path, start);
      truncateSync(path, size);
      return path;
    };
    const pngSignature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    const moon = otherPicture(31);
    const picked = [
      sized('holiday.mkv', 2.5e9),
      sized('HUGE.SCR', 1.5e9),
      sized('big.png', 300 * 1024 * 1024, pngSignature),
      sized('long.scr', 1024 * 1024 + 1),
      sized('edge.scr', 1024 * 1024),
      join(dir, 'GOOD.SCR'),
    ];
    writeFileSync(picked.at(-1), readFileSync(sample));
    await withPage(async (page) => {
      await page.setInputFiles('#file', picked);
      await notesMatch(page, [
        /^holiday\.mkv is not a \.scr picture, a PNG or a JPEG; nothing was put into the drive\. ×$/,
        /^HUGE\.SCR is 1\.4 GB: the editor reads only the first 112,016 bytes of a picture file, and takes no \.scr over 1 MB into the drive; nothing was put into the drive\. ×$/,
        /^big\.png is 300 MB, more than the 256 MB a photo may be here; nothing was put into the drive/,
        /^long\.scr is 1 MB: the editor reads only the first 112,016 bytes/,
        /^Put EDGE\.SCR into the drive\.$/,
        /^Put GOOD\.SCR into the drive\.$/,
      ], { onlyFiles: true });
      assert.deepEqual(await page.evaluate(() => window.reads), [
        ['HUGE.SCR', 16], ['big.png', 16], ['long.scr', 16],
        ['edge.scr', 16], ['edge.scr', 1024 * 1024], ['GOOD.SCR', 16], ['GOOD.SCR', 112016],
      ], 'only the first bytes of what is refused are read, and nothing of a name no picture has');
      assert.ok((await pageFile(page, 'GOOD.SCR')).equals(readFileSync(sample)));

      // A drop whose first file cannot be read: the others still get their words.
      await page.evaluate(() => { window.reads = []; });
      await page.evaluate((moonBytes) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(moonBytes)], 'gone.scr'));
        transfer.items.add(new File(['not a photo'], 'photo.jpg'));
        transfer.items.add(new File(['not a photo either'], 'scan', { type: 'image/png' }));
        transfer.items.add(new File([new Uint8Array(moonBytes)], 'moon.scr'));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
      }, [...moon]);
      await notesMatch(page, [
        /^gone\.scr could not be read: The file could not be read\. ×$/,
        /^photo\.jpg is named as a photo but is no PNG or JPEG image; nothing was put into the drive\. ×$/,
        /^scan is marked image\/png but is no PNG or JPEG image; nothing was put into the drive\. ×$/,
        /^Put MOON\.SCR into the drive\.$/,
      ], { onlyFiles: true });
      assert.deepEqual(await files(page), ['EDGE.SCR', 'EGASCRNA.SCR', 'GOOD.SCR', 'MOON.SCR']);
      assert.ok((await pageFile(page, 'MOON.SCR')).equals(moon));
    }, { initScript: watchedReads });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// The drive's list entry of a file, and its delete button.
const listed = async (page) => (await page.locator('#files').innerText()).split('\n');
const deleteButton = (page, name) => page.getByRole('button', { name: `Delete ${name}`, exact: true });
const focusedText = (page) => page.evaluate(() => document.activeElement.textContent);

test('the drive deletes a file once the user says yes, in every tab and the running editor; deleteFile() deletes at once', { timeout: 90_000 }, async () => {
  const browser = await openBrowser(server.origin);
  try {
    const a = await openPage(browser.context);
    await typeOnPage(a, ['<Enter>', '<Enter>', '<LShift>', '<LShift>']);
    assert.ok(await traceHas(a, 'capture SNAP0001.SCR'));
    for (const [name, by] of [['MOON.SCR', 4242], ['SUN.SCR', 99]]) {
      await a.evaluate(([n, bytes]) => window.fourplane.writeFile(n, new Uint8Array(bytes)),
        [name, [...otherPicture(by)]]);
    }
    await a.evaluate(() => window.fourplane.restart());
    const b = await openPage(browser.context);
    const all = ['EGASCRNA.SCR', 'MOON.SCR', 'SNAP0001.PNG', 'SNAP0001.SCR', 'SUN.SCR'];
    assert.deepEqual(await files(b), all);

    // Asked first; the first answer, which the focus is on, keeps it.
    await deleteButton(a, 'SNAP0001.PNG').click();
    await notesMatch(a, [/^Delete SNAP0001\.PNG \(\d+ KB\) from the drive\? It cannot be brought back\./]);
    assert.equal(await focusedText(a), 'Keep it');
    await a.keyboard.press('Enter');
    await notesMatch(a, [/^Kept SNAP0001\.PNG\.$/]);
    assert.equal(await a.evaluate(() => document.activeElement.id), 'screen');
    assert.deepEqual(await files(a), all);

    await deleteButton(a, 'SNAP0001.PNG').click();
    await a.locator('#message .question').getByRole('button', { name: 'Delete it' }).click();
    await notesMatch(a, [/^Deleted SNAP0001\.PNG from the drive\.$/]);
    for (const page of [a, b]) {
      assert.ok(await waitFor(async () => !(await listed(page)).some((line) => line.includes('SNAP0001.PNG'))),
        'gone from the list of both tabs');
      assert.deepEqual(await files(page), ['EGASCRNA.SCR', 'MOON.SCR', 'SNAP0001.SCR', 'SUN.SCR']);
    }

    // Deleted by script: the running editors, which hold the drive's files, no longer find
    // them, this tab's nor the other's, as the native editor finds no file that is not there.
    // (The program makes an empty file of a name it does not find and shows that: its capture
    // tells what it loaded.)
    const loadsNothing = async (page, name) => {
      const keys = [`${name}<Enter>`, '<Enter>', '<LShift>', '<LShift>', 'g'];
      const native = nativeRun(keys).files['SNAP0001.SCR'];
      await typeOnPage(page, keys);
      assert.ok(await waitFor(async () => (await pageTrace(page)).some((line) => line.startsWith('end '))));
      const captured = (await captureLines(page)).at(-1).slice('capture '.length);
      assert.ok((await pageFile(page, captured)).equals(native), `${name} was not found`);
    };
    await a.evaluate(() => window.fourplane.deleteFile('MOON.SCR'));
    await loadsNothing(a, 'moon');
    await a.evaluate(() => window.fourplane.deleteFile('SUN.SCR'));
    await assert.rejects(a.evaluate(() => window.fourplane.deleteFile('SUN.SCR')), /SUN\.SCR is not in the drive/);
    await loadsNothing(b, 'sun');

    await a.reload();
    await a.evaluate(() => window.fourplane.ready);
    assert.ok(!(await files(a)).includes('SNAP0001.PNG'), 'still gone after a reload');
    assert.deepEqual(browser.problems, []);
  } finally {
    await browser.close();
  }
});
