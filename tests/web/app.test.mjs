// The page as an app, in Debian's chromium: it runs offline after one visit and installs, a
// new build is taken whole at the next load while a page in use keeps its own, photos
// dropped or picked become the very .scr native scrtool makes, and index.html?open=URL opens
// a picture as native `fourplane PICTURE` does, or says why not. Run by scripts/test-web.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { after, before, test } from 'node:test';
import {
  decodePng, nativeFromPng, nativeRun, openBrowser, root, sample, serve, traceBytes, typeOnPage,
  waitFor,
} from './support.mjs';

const built = join(root, 'build', 'web');
const scratch = mkdtempSync(join(tmpdir(), 'fourplane-app-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

// A copy of the built page to serve, with extra files beside it (name -> bytes).
function pageCopy(extra = {}) {
  const dir = mkdtempSync(join(scratch, 'page-'));
  cpSync(built, dir, { recursive: true });
  for (const [name, bytes] of Object.entries(extra)) writeFileSync(join(dir, name), bytes);
  return dir;
}

// Every file of a served page, by its name there.
function filesOf(dir) {
  const found = {};
  const walk = (at) => {
    for (const entry of readdirSync(at)) {
      const path = join(at, entry);
      if (statSync(path).isDirectory()) walk(path);
      else found[relative(dir, path)] = readFileSync(path);
    }
  };
  walk(dir);
  return found;
}

const ready = (page) => page.evaluate(() => window.fourplane.ready);
const pageTrace = (page) => page.evaluate(() => window.fourplane.trace);
const message = (page) => page.locator('#message').innerText();
const pageFile = async (page, name) =>
  Buffer.from(await page.evaluate(async (n) => Array.from(await window.fourplane.readFile(n)), name));
const controlled = (page) => waitFor(() => page.evaluate(() => Boolean(navigator.serviceWorker.controller)));

// What the page gets for each of its files when it asks for them now.
const servedToPage = (page, names) => page.evaluate(async (list) => {
  const got = {};
  for (const name of list) got[name] = Array.from(new Uint8Array(await (await fetch(name)).arrayBuffer()));
  return got;
}, names);

function assertServed(got, files, what) {
  for (const [name, bytes] of Object.entries(got)) {
    assert.ok(Buffer.from(bytes).equals(files[name]), `${name} is ${what}'s`);
  }
}

// The page's service worker's list of what it keeps.
const keptFiles = (dir) =>
  Object.keys(JSON.parse(/const files = (\{[^}]*\});/.exec(readFileSync(join(dir, 'sw.js'), 'latin1'))[1]));

// A new build in dir: page.js and the converter's worker changed, the service worker stamped
// again by the build's own step.
function rebuild(dir, mark) {
  writeFileSync(join(dir, 'page.js'), `${readFileSync(join(dir, 'page.js'))}\nwindow.fourplaneBuild = '${mark}';\n`);
  writeFileSync(join(dir, 'converter-worker.js'), `${readFileSync(join(dir, 'converter-worker.js'))}\n// ${mark}\n`);
  const stamp = spawnSync('cmake', [`-DDIR=${dir}`, `-DTEMPLATE=${join(root, 'web', 'service_worker.js')}`,
    `-DOUTPUT=${join(dir, 'sw.js')}`, `-DFILES=${keptFiles(dir).join(';')}`,
    '-P', join(root, 'web', 'stamp_service_worker.cmake')]);
  assert.equal(stamp.status, 0, stamp.stderr.toString());
}

test('after one visit the page installs and runs with the server stopped, reloaded or in a new tab',
  { timeout: 90_000 }, async () => {
    const server = await serve({ dir: pageCopy() });
    const browser = await openBrowser(server.origin);
    try {
      const { page, context } = browser;
      await page.goto(server.url);
      await ready(page);
      assert.ok(await controlled(page), 'a service worker took the page over');
      const cdp = await context.newCDPSession(page);
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, [], 'chromium can install the page as an app');
      await server.stop();

      await page.reload();
      await ready(page);
      await typeOnPage(page, ['<Enter>']);
      assert.ok(await waitFor(async () => (await pageTrace(page)).length === 1), 'the editor runs offline');
      const tab = await context.newPage();
      await tab.goto(server.url);
      await ready(tab);
      assert.deepEqual(await tab.evaluate(() => window.fourplane.files()), ['EGASCRNA.SCR']);
      await tab.close();
      assert.deepEqual(browser.problems, []);
    } finally {
      await browser.close();
      await server.stop();
    }
  });

test('a new build is taken whole at the next load, and a page in use keeps its own',
  { timeout: 90_000 }, async () => {
    const dir = pageCopy();
    const first = filesOf(dir);
    let server = await serve({ dir });
    const browser = await openBrowser(server.origin);
    try {
      const { page, context } = browser;
      await page.goto(server.url);
      await ready(page);
      assert.ok(await controlled(page));
      const names = keptFiles(dir);

      rebuild(dir, 'second');
      const second = filesOf(dir);
      await page.evaluate(async () => (await navigator.serviceWorker.ready).update());
      assert.ok(await waitFor(async () => /new version/.test(await message(page))),
        'the page says that a new version runs from the next load');
      assertServed(await servedToPage(page, names), first, 'the first build');
      // The converter, fetched only now, is the page's own too: it still converts.
      const converted = await page.evaluate(async () => {
        const png = new Uint8Array(await (await fetch('icon-192.png')).arrayBuffer());
        return (await window.fourplaneConverter.convertPicture(png, 'icon.png')).length;
      });
      assert.equal(converted, 112016);

      await page.reload();
      await ready(page);
      assert.equal(await page.evaluate(() => window.fourplaneBuild), 'second');
      assertServed(await servedToPage(page, names), second, 'the second build');
      // Offline, a new tab runs the second build as well.
      await server.stop();
      const tab = await context.newPage();
      await tab.goto(server.url);
      await ready(tab);
      assert.equal(await tab.evaluate(() => window.fourplaneBuild), 'second');
      assert.deepEqual(browser.problems, []);
    } finally {
      await browser.close();
      await server.stop();
      server = null;
    }
  });

// A picture drawn and encoded by the browser: gradients, discs and noise, in 8-bit colour;
// transparent in places when alpha.
const drawnPhoto = (page, { type, width, height, alpha = false }) => page.evaluate(
  async ({ type, width, height, alpha }) => {
    const canvas = new OffscreenCanvas(width, height);
    const g = canvas.getContext('2d');
    const sky = g.createLinearGradient(0, 0, width, height);
    sky.addColorStop(0, '#1e3c72');
    sky.addColorStop(0.5, '#f7b733');
    sky.addColorStop(1, '#2a5298');
    g.fillStyle = sky;
    g.fillRect(0, 0, width, height);
    let seed = 7;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    for (let i = 0; i < 40; ++i) {
      g.fillStyle = `hsl(${random() * 360} 70% ${30 + random() * 40}%)`;
      g.beginPath();
      g.arc(random() * width, random() * height, 10 + random() * height / 5, 0, 2 * Math.PI);
      g.fill();
    }
    const pixels = g.getImageData(0, 0, width, height);
    for (let i = 0; i < pixels.data.length; i += 4) {
      const n = (random() - 0.5) * 24;
      for (let c = 0; c < 3; ++c) pixels.data[i + c] += n;
      if (alpha && (i / 4) % width < width / 4) pixels.data[i + 3] = Math.floor(random() * 256);
    }
    g.putImageData(pixels, 0, 0);
    const blob = await canvas.convertToBlob({ type, quality: 0.9 });
    return Array.from(new Uint8Array(await blob.arrayBuffer()));
  }, { type, width, height, alpha }).then((bytes) => Buffer.from(bytes));

const driveHas = (page, name) =>
  waitFor(async () => (await page.evaluate(() => window.fourplane.files())).includes(name), 60_000);

// The JPEG with an EXIF segment of one entry, its orientation (1 to 8), put after its start.
function withOrientation(jpeg, orientation) {
  const tiff = Buffer.from([0x4d, 0x4d, 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
    0, orientation, 0, 0, 0, 0, 0, 0]);
  const payload = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const header = Buffer.from([0xff, 0xe1, 0, 0]);
  header.writeUInt16BE(payload.length + 2, 2);
  return Buffer.concat([jpeg.subarray(0, 2), header, payload, jpeg.subarray(2)]);
}

test('a dropped PNG and a picked JPEG become the .scr that native scrtool makes of them',
  { timeout: 180_000 }, async () => {
    const server = await serve();
    const browser = await openBrowser(server.origin);
    try {
      const { page } = browser;
      await page.goto(server.url);
      await ready(page);
      const png = await drawnPhoto(page, { type: 'image/png', width: 800, height: 500, alpha: true });
      const jpeg = await drawnPhoto(page, { type: 'image/jpeg', width: 1920, height: 1080 });
      assert.equal(png[25], 6, 'the PNG has an alpha channel');

      await page.evaluate((bytes) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], 'Sunset.png'));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
      }, [...png]);
      assert.ok(await driveHas(page, 'SUNSET.SCR'));
      await page.setInputFiles('#file', { name: 'holiday photo.jpeg', mimeType: 'image/jpeg', buffer: jpeg });
      assert.ok(await driveHas(page, 'HOLIDAYP.SCR'), 'the JPEG is under the name scrtool suggests');
      assert.ok(await waitFor(async () =>
        /Converted holiday photo\.jpeg into HOLIDAYP\.SCR/.test(await message(page))),
      'the page says what became of the photo');

      // A phone's portrait photo: stored on its side, with EXIF saying how to turn it.
      const phone = withOrientation(await drawnPhoto(page, { type: 'image/jpeg', width: 640, height: 480 }), 6);
      await page.setInputFiles('#file', { name: 'phone.jpg', mimeType: 'image/jpeg', buffer: phone });
      assert.ok(await driveHas(page, 'PHONE.SCR'));

      for (const [name, bytes, file] of [['SUNSET.SCR', png, 'Sunset.png'],
        ['HOLIDAYP.SCR', jpeg, 'holiday photo.jpeg'], ['PHONE.SCR', phone, 'phone.jpg']]) {
        const native = nativeFromPng(bytes, file);
        assert.equal(native.status, 0, native.stderr);
        assert.ok((await pageFile(page, name)).equals(native.scr), `${name} is native scrtool's, byte for byte`);
      }

      // The converted picture loads in the editor.
      await typeOnPage(page, ['sunset<Enter>', '<Enter>']);
      assert.ok(await waitFor(async () => (await pageTrace(page)).includes('text <Y,n>? ')));

      // A photo scrtool cannot read: the page gives scrtool's own reason.
      const broken = Buffer.concat([png.subarray(0, 40), Buffer.alloc(40, 0x55)]);
      const native = nativeFromPng(broken, 'broken.png');
      assert.equal(native.status, 1);
      await page.setInputFiles('#file', { name: 'broken.png', mimeType: 'image/png', buffer: broken });
      const reason = native.stderr.trim().replace(/^scrtool: /, '');
      assert.ok(await waitFor(async () => (await message(page)).includes(reason)),
        `the page says "${reason}"`);
      assert.match(await message(page), /^broken\.png could not be converted/);
      assert.deepEqual(browser.problems, []);
    } finally {
      await browser.close();
      await server.stop();
    }
  });

test('the converter is fetched only once a photo arrives, so the first load stays small',
  { timeout: 60_000 }, async () => {
    const converter = /\/(scrtool\.(js|wasm)|converter-worker\.js)$/;
    const server = await serve();
    const browser = await openBrowser(server.origin);
    try {
      const { page } = browser;
      const asked = [];
      page.on('request', (request) => asked.push(new URL(request.url()).pathname));
      await page.goto(server.url);
      await ready(page);
      // Until the page is kept for offline use, all it loads at first has been asked for.
      assert.ok(await controlled(page));
      await page.waitForTimeout(500);
      assert.deepEqual(asked.filter((path) => converter.test(path)), [], 'nothing of the converter');

      const photo = readFileSync(join(built, 'icon-192.png'));
      await page.setInputFiles('#file', { name: 'icon.png', mimeType: 'image/png', buffer: photo });
      assert.ok(await driveHas(page, 'ICON.SCR'));
      assert.deepEqual(asked.filter((path) => converter.test(path)).sort(),
        ['/converter-worker.js', '/scrtool.js', '/scrtool.wasm'], 'the converter, once a photo came');
      assert.deepEqual(browser.problems, []);
    } finally {
      await browser.close();
      await server.stop();
    }
  });

test('a converter that could not be fetched is fetched again at the next photo',
  { timeout: 60_000 }, async () => {
    const server = await serve();
    // Without the service worker, so that the page's own requests are the ones routed here.
    const browser = await openBrowser(server.origin, { serviceWorkers: 'block' });
    try {
      const { page } = browser;
      let refused = 0;
      // The converter's module cannot be had once, as when offline before it was ever kept.
      await page.route('**/scrtool.wasm',
        (route) => (refused++ === 0 ? route.abort() : route.continue()));
      await page.goto(server.url);
      await ready(page);
      const photo = [...readFileSync(join(built, 'icon-192.png'))];
      const drop = () => page.evaluate((bytes) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], 'icon.png'));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
      }, photo);
      await drop();
      const refusal = /^icon\.png could not be converted: the converter's scrtool\.wasm could not be loaded/;
      assert.ok(await waitFor(async () => refusal.test(await message(page))),
        'the page says the photo could not be converted, and why');

      await drop();
      const files = () => page.evaluate(() => window.fourplane.files());
      assert.ok(await waitFor(async () => (await files()).includes('ICON.SCR'), 30_000),
        'the second try converts it');
      assert.equal(refused, 2, 'the module was asked for again');
      // Nothing went wrong but the refusal and the service worker kept away.
      const expected = [/^failed request: .*\/scrtool\.wasm$/,
        /^console error: Failed to load resource: net::ERR_FAILED$/,
        /^console warning: Service Worker registration blocked/];
      assert.deepEqual(browser.problems.filter((problem) => !expected.some((known) => known.test(problem))),
        []);
    } finally {
      await browser.close();
      await server.stop();
    }
  });

test('a photo gets the name scrtool suggests for it', { timeout: 60_000 }, async () => {
  const names = ['holiday.jpg', 'Holiday.JPEG', 'my photo.png', 'averyveryverylongname.jpg',
    '.hidden.png', 'con.jpg', 'nul.png', 'lpt1.jpeg', 'sunset.scr', 'Sunset.Scr', 'two.dots.scr',
    '(1)~x.png', 'a+b=c.jpg', 'semi;colon.png', 'ninechars.scr', 'brace{}.jpg', '----.png'];
  const tiny = readFileSync(join(built, 'icon-192.png'));
  const expected = names.map((name) => {
    const run = nativeFromPng(tiny, 'in.png', name);
    if (run.status === 0) return name.toUpperCase();
    const suggestion = /try (\S+)\s*$/.exec(run.stderr);
    assert.ok(suggestion, `scrtool suggests a name for ${name}: ${run.stderr}`);
    return suggestion[1];
  });
  const server = await serve();
  const browser = await openBrowser(server.origin);
  try {
    await browser.page.goto(server.url);
    const got = await browser.page.evaluate(
      (list) => Promise.all(list.map((name) => window.fourplane.pictureName(name))), names);
    assert.deepEqual(Object.fromEntries(names.map((n, i) => [n, got[i]])),
      Object.fromEntries(names.map((n, i) => [n, expected[i]])));
  } finally {
    await browser.close();
    await server.stop();
  }
});

test('?open= opens a .scr or a photo beside the page as native `fourplane PICTURE` does',
  { timeout: 120_000 }, async () => {
    const keys = ['<LShift>', '<LShift>', 'g'];
    const native = nativeRun(keys, { 'EGASCRNA.SCR': readFileSync(sample) }, 'EGASCRNA.SCR');
    assert.equal(native.status, 0);
    const dir = pageCopy();
    const server = await serve({ dir });
    const browser = await openBrowser(server.origin);
    try {
      const { page } = browser;
      await page.goto(`${server.url}index.html?open=samples/EGASCRNA.SCR`);
      // Keys typed while the picture is still on its way come after its name and Enters (the
      // program may then never wait for a key, so it is its end that is awaited).
      await typeOnPage(page, keys, 0);
      assert.ok(await waitFor(async () => (await pageTrace(page)).includes('end 0')), 'the run ended');
      assert.ok(traceBytes(await pageTrace(page)).equals(native.trace), 'the native trace');
      assert.ok((await pageFile(page, 'SNAP0001.SCR')).equals(native.files['SNAP0001.SCR']),
        'the capture is the native one');
      assert.ok(decodePng(await pageFile(page, 'SNAP0001.PNG')).rgb.equals(
        decodePng(native.files['SNAP0001.PNG']).rgb));

      // A photo: converted as scrtool does, under the name it suggests, and opened.
      const photo = await drawnPhoto(page, { type: 'image/jpeg', width: 640, height: 480 });
      writeFileSync(join(dir, 'Beach.jpg'), photo);
      const tab = await browser.context.newPage();
      await tab.goto(`${server.url}index.html?open=${encodeURIComponent('/Beach.jpg')}`);
      await ready(tab);
      const trace = await pageTrace(tab);
      assert.equal(trace[0], 'text Filename to Load <ENTER>=egascrna? BEACH', 'its name was typed');
      assert.equal(trace[1], 'text <Y,n>? ');
      assert.match(await message(tab), /Opened Beach\.jpg as BEACH\.SCR/);
      assert.ok((await pageFile(tab, 'BEACH.SCR')).equals(nativeFromPng(photo, 'Beach.jpg').scr));
      assert.deepEqual(browser.problems, []);
    } finally {
      await browser.close();
      await server.stop();
    }
  });

test('a photo whose middle alone shows carries native scrtool\'s crop note, dropped and by ?open=',
  { timeout: 120_000 }, async () => {
    const dir = pageCopy();
    const server = await serve({ dir });
    const browser = await openBrowser(server.origin);
    try {
      const { page } = browser;
      await page.goto(server.url);
      await ready(page);
      const panorama = await drawnPhoto(page, { type: 'image/png', width: 6000, height: 400 });
      const native = nativeFromPng(panorama, 'panorama.png');
      assert.equal(native.status, 0, native.stderr);
      const note = /^scrtool: (note: panorama\.png is 6000 x 400; .*)$/m.exec(native.stderr);
      assert.ok(note, `native scrtool notes the crop: ${native.stderr}`);
      const said = `Converted panorama.png into PANORAMA.SCR. N${note[1].slice(1)}.`;
      await page.setInputFiles('#file', { name: 'panorama.png', mimeType: 'image/png', buffer: panorama });
      assert.ok(await driveHas(page, 'PANORAMA.SCR'));
      assert.ok(await waitFor(async () => (await message(page)).includes(said)),
        `the page says "${said}", not only "${await message(page)}"`);
      assert.ok((await pageFile(page, 'PANORAMA.SCR')).equals(native.scr));

      // A photo kept whole gets no note.
      const whole = await drawnPhoto(page, { type: 'image/png', width: 800, height: 600 });
      assert.equal(nativeFromPng(whole, 'whole.png').stderr, '');
      await page.setInputFiles('#file', { name: 'whole.png', mimeType: 'image/png', buffer: whole });
      assert.ok(await waitFor(async () => /Converted whole\.png into WHOLE\.SCR\.$/m.test(await message(page))));

      writeFileSync(join(dir, 'panorama-link.png'), panorama);
      await page.goto(`${server.url}index.html?open=panorama-link.png`);
      await ready(page);
      const opened = `Opened panorama-link.png as PANORAMA.SCR. ` +
        `N${note[1].slice(1).replace('panorama.png', 'panorama-link.png')}.`;
      assert.ok(await waitFor(async () => (await message(page)).includes(opened)),
        `the page says "${opened}", not only "${await message(page)}"`);
      assert.deepEqual(browser.problems, []);
    } finally {
      await browser.close();
      await server.stop();
    }
  });

test('?open= refuses another site, a missing file, what is no picture and a .scr far too long, with a word',
  { timeout: 120_000 }, async () => {
    const server = await serve({ dir: pageCopy({ 'notes.txt': Buffer.from('not a picture'),
      'LONG.SCR': Buffer.alloc(2 * 1024 * 1024, 7) }) });
    const cases = [
      ['http://pictures.invalid/PHOTO.SCR', /another site/],
      ['//pictures.invalid/photo.png', /another site/],
      ['data:image/png;base64,iVBORw0KGgo=', /another site/],
      ['javascript:alert(1)', /another site/],
      ['http://[::1', /no address/],
      ['notes.txt', /notes\.txt is not a \.scr picture, a PNG or a JPEG/],
      ['missing.scr', /missing\.scr could not be fetched \(HTTP 404\)/],
      ['LONG.SCR', /LONG\.SCR is 2 MB: the editor reads only the first 112,016 bytes of a picture file/],
    ];
    try {
      for (const [link, why] of cases) {
        const browser = await openBrowser(server.origin);
        try {
          const { page } = browser;
          await page.goto(`${server.url}index.html?open=${encodeURIComponent(link)}`);
          await ready(page);
          const said = await message(page);
          assert.match(said, /^The picture of the link was not opened: /, link);
          assert.match(said, why, link);
          assert.deepEqual(await pageTrace(page), [], 'the editor waits at its prompt');
          assert.deepEqual(await page.evaluate(() => window.fourplane.files()), ['EGASCRNA.SCR']);
          // The missing file's answer is the one failure expected.
          const problems = browser.problems.filter((p) => !p.includes('missing.scr') &&
            !/404 \(File not found\)/.test(p));
          assert.deepEqual(problems, [], link);
        } finally {
          await browser.close();
        }
      }
    } finally {
      await server.stop();
    }
  });

test('?open= names an empty link and a folder by what was written, and says when a .scr opened is short',
  { timeout: 120_000 }, async () => {
    const picture = readFileSync(sample);
    const server = await serve({ dir: pageCopy({ 'short.scr': picture.subarray(0, 1000),
      'empty.scr': Buffer.alloc(0), 'html.scr': Buffer.from('<html>hello</html>') }) });
    const cases = [
      { link: '', said: /^The picture of the link was not opened: \?open= names no picture \(it is empty\)\. ×$/ },
      { link: 'samples/', said: /^The picture of the link was not opened: samples\/ names a folder, not a picture\. ×$/ },
      { link: 'samples', said: /^The picture of the link was not opened: samples names a folder, not a picture\. ×$/ },
      { link: 'short.scr', opened: 'SHORT.SCR',
        said: /^Opened short\.scr as SHORT\.SCR\. short\.scr is short by 111,016 bytes \(1,000 of 112,016; the rest reads as zeros\)\. ×$/ },
      { link: 'html.scr', opened: 'HTML.SCR', said: /^Opened html\.scr as HTML\.SCR\. html\.scr is short by 111,998 bytes/ },
      { link: 'empty.scr', opened: 'EMPTY.SCR',
        said: /^Opened empty\.scr as EMPTY\.SCR\. empty\.scr is empty: all of the picture reads as zeros\. ×$/ },
      { link: 'samples/EGASCRNA.SCR', opened: 'EGASCRNA.SCR', said: /^Opened EGASCRNA\.SCR as EGASCRNA\.SCR\.$/ },
    ];
    try {
      for (const { link, said, opened } of cases) {
        const browser = await openBrowser(server.origin);
        try {
          const { page } = browser;
          await page.goto(`${server.url}index.html?open=${encodeURIComponent(link)}`);
          await ready(page);
          assert.match(await message(page), said, link);
          if (opened) {
            const typed = `text Filename to Load <ENTER>=egascrna? ${opened.slice(0, -4)}`;
            assert.ok(await waitFor(async () => (await pageTrace(page))[0] === typed), `${link} opens`);
          } else {
            assert.deepEqual(await pageTrace(page), [], 'the editor waits at its prompt');
          }
          assert.deepEqual(browser.problems, [], link);
        } finally {
          await browser.close();
        }
      }
    } finally {
      await server.stop();
    }
  });
