'use strict';
// The page around the editor: it feeds the emulated keyboard from key events, shows frames in
// the canvas, rings the bell, and keeps the drive in IndexedDB. Each run of the editor is one
// instance of the module (createFourplane); a run that has ended, or that restart() leaves,
// is abandoned where it stands and never resumed.
(() => {
  const width = 640;
  const height = 350;
  const drive = '/drive';
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(width, height);
  let run = null;
  let audio = null;
  let syncing = Promise.resolve();
  // What the host tells the page at start (host/web/page_host.cpp): the bits of an event's
  // flags, the keyboard buffer's size, the bell's tone.
  let facts = null;

  // A key event as the page keeps it until the program takes it.
  function keyState(event, down) {
    const state = (name) => Boolean(event.getModifierState && event.getModifierState(name));
    return {
      code: event.code, key: event.key, down, repeat: event.repeat, shift: event.shiftKey,
      ctrl: event.ctrlKey, alt: event.altKey, capsLock: state('CapsLock'),
      numLock: state('NumLock'),
    };
  }

  function eventFlags(event) {
    let flags = 0;
    for (const [name, bit] of Object.entries(facts.flags)) if (event[name]) flags |= bit;
    return flags;
  }

  // IndexedDB is written one sync at a time.
  function sync(FS, populate) {
    const next = syncing.then(() => new Promise((resolve, reject) => {
      FS.syncfs(populate, (error) => (error ? reject(error) : resolve()));
    }));
    syncing = next.catch(() => {});
    return next;
  }

  function driveFiles(FS) {
    return FS.readdir(drive)
      .filter((name) => name !== '.' && name !== '..' && !name.endsWith('.part'))
      .filter((name) => FS.isFile(FS.stat(`${drive}/${name}`).mode))
      .sort();
  }

  function say(text, names = []) {
    const message = $('message');
    message.textContent = text;
    for (const name of names) {
      message.append(' ');
      message.append(downloadLink(name, `download ${name}`));
    }
  }

  function downloadLink(name, label) {
    const link = document.createElement('a');
    link.href = '#';
    link.textContent = label;
    link.title = `Download ${name}`;
    link.addEventListener('click', async (event) => {
      event.preventDefault();
      const bytes = await window.fourplane.readFile(name);
      const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      const save = document.createElement('a');
      save.href = url;
      save.download = name;
      save.click();
      setTimeout(() => URL.revokeObjectURL(url), 1000);
      canvas.focus();
    });
    return link;
  }

  function showFiles(FS) {
    const list = $('files');
    list.replaceChildren();
    for (const name of driveFiles(FS)) {
      const item = document.createElement('li');
      item.append(downloadLink(name, name));
      const size = document.createElement('span');
      size.className = 'size';
      size.textContent = `${Math.round(FS.stat(`${drive}/${name}`).size / 1024)} KB`;
      item.append(size);
      list.append(item);
    }
  }

  function bell() {
    if (!audio || !facts) return;
    if (audio.state === 'suspended') audio.resume();
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    tone.type = 'square';
    tone.frequency.value = facts.bell.hz;
    gain.gain.value = 0.08;
    tone.connect(gain).connect(audio.destination);
    const now = audio.currentTime;
    tone.start(now);
    tone.stop(now + 1 / facts.bell.lengthDivisor);
  }

  // Browsers let sound start only from a user's gesture.
  function wakeAudio() {
    if (audio || !window.AudioContext) return;
    audio = new AudioContext();
  }

  async function encodePng(rgba, w, h) {
    const pixels = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, w * h * 4),
      w, h);
    let blob;
    if (window.OffscreenCanvas) {
      const offscreen = new OffscreenCanvas(w, h);
      offscreen.getContext('2d').putImageData(pixels, 0, 0);
      blob = await offscreen.convertToBlob({ type: 'image/png' });
    } else {
      const spare = document.createElement('canvas');
      spare.width = w;
      spare.height = h;
      spare.getContext('2d').putImageData(pixels, 0, 0);
      blob = await new Promise((resolve) => spare.toBlob(resolve, 'image/png'));
    }
    return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
  }

  // A message to the page itself: a yield that, unlike a timer, is never held back.
  const yieldChannel = new MessageChannel();
  const yielded = [];
  yieldChannel.port1.onmessage = () => yielded.shift()();
  const yieldNow = () => new Promise((resolve) => {
    yielded.push(resolve);
    yieldChannel.port2.postMessage(0);
  });

  class Run {
    // openFirst(FS), when given, puts a picture into the drive and gives the keys that open
    // it, typed before any key of the page's.
    constructor(openFirst = null) {
      this.openFirst = openFirst;
      this.trace = [];
      this.recorded = '';
      this.events = [];
      this.wake = null;
      this.abandoned = false;
      this.FS = null;
      this.ready = new Promise((resolve) => { this.resolveReady = resolve; });
      this.ended = new Promise((resolve) => { this.resolveEnded = resolve; });
      this.drive = new Promise((resolve) => { this.resolveDrive = resolve; });
      $('ended').hidden = true;
      window.createFourplane({
        page: this.host(),
        print: (line) => console.log(line),
        // The error report and the break message also come here.
        printErr: (line) => console.log(line),
      });
    }

    push(event) {
      // Keys wait here until the program takes them; a held key's repeats, like a PC's
      // keyboard buffer, stop piling up (a key goes down and up: two events each).
      if (event.repeat && facts && this.events.length >= 2 * facts.keyboardBuffer) return;
      this.events.push({ ...event, time: performance.now() });
      const wake = this.wake;
      this.wake = null;
      if (wake) wake();
    }

    abandon() {
      this.abandoned = true;
      this.wake = null;
    }

    // What the web host calls (host/web/page_host.cpp).
    host() {
      const self = this;
      const never = new Promise(() => {});
      return {
        learn(told) { facts = told; },
        // A run left behind is never resumed: whatever it awaits never comes, so it can
        // neither draw nor write the drive that the new run holds.
        async mountDrive(FS, IDBFS) {
          FS.mkdir(drive);
          FS.mount(IDBFS, {}, drive);
          await sync(FS, true);
          if (self.abandoned) return never;
          if (driveFiles(FS).length === 0) {
            FS.writeFile(`${drive}/EGASCRNA.SCR`, FS.readFile('/sample/EGASCRNA.SCR'));
            await sync(FS, false);
          }
          self.FS = FS;
          self.resolveDrive(FS);
          showFiles(FS);
        },
        async startKeys() {
          const keys = self.openFirst ? await self.openFirst(self.FS) : '';
          return self.abandoned ? never : keys;
        },
        async persist() {
          if (self.abandoned) return never;
          try {
            await sync(self.FS, false);
          } catch (error) {
            say(`The drive could not be kept in this browser (${error}).`);
          }
          showFiles(self.FS);
        },
        wait(ms) {
          if (self.abandoned) return never;
          if (ms === 0) return yieldNow().then(() => (self.abandoned ? never : undefined));
          if (self.events.length) return Promise.resolve();
          return new Promise((resolve) => {
            self.wake = resolve;
            if (ms > 0) {
              setTimeout(() => {
                if (self.wake !== resolve) return;
                self.wake = null;
                resolve();
              }, ms);
            }
          });
        },
        takeEvent() {
          const event = self.abandoned ? undefined : self.events.shift();
          return event && { code: event.code, key: event.key, time: event.time,
            flags: eventFlags(event) };
        },
        present(rgba) {
          if (self.abandoned) return;
          image.data.set(rgba);
          context.putImageData(image, 0, 0);
        },
        trace(line) { self.trace.push(line); },
        record(text) { self.recorded += text; },
        beep() { bell(); },
        waiting() { self.resolveReady(); },
        captured(names) { say(`Saved ${names.join(' and ')}:`, names); },
        captureFailed(why) { say(`The screen capture failed: ${why}. Nothing was saved.`); },
        async encodePng(rgba, w, h) {
          const png = await encodePng(rgba, w, h);
          return self.abandoned ? never : png;
        },
        end(status) {
          $('status').textContent = String(status);
          $('ended').hidden = false;
          self.resolveEnded(status);
        },
      };
    }
  }

  function start(openFirst = null) {
    if (run) run.abandon();
    run = new Run(openFirst);
    return run.ready;
  }

  // A name for bytes in the drive that replaces nothing: the name itself when it is free or
  // holds these very bytes, else the name with a number in its last places.
  function freeName(FS, name, bytes) {
    const holds = (candidate) => {
      try {
        return FS.readFile(`${drive}/${candidate}`);
      } catch {
        return null;
      }
    };
    const same = (stored) => stored.length === bytes.length && stored.every((b, i) => b === bytes[i]);
    const base = name.slice(0, -4);
    for (let number = 0; number < 1000; ++number) {
      const suffix = number ? String(number) : '';
      const candidate = `${base.slice(0, 8 - suffix.length)}${suffix}.SCR`;
      const stored = holds(candidate);
      if (!stored || same(stored)) return candidate;
    }
    return null;
  }

  // A PNG or JPEG goes into the drive as the .scr that scrtool from-png makes of it.
  async function putPhoto(fileName, bytes) {
    const converter = window.fourplaneConverter;
    say(`Converting ${fileName}…`);
    const { scr, name } = await converter.convertPicture(bytes, fileName);
    const FS = await run.drive;
    const stored = freeName(FS, name, scr);
    if (!stored) throw new Error(`no name like ${name} is free in the drive`);
    await window.fourplane.writeFile(stored, scr);
    return stored;
  }

  async function putFiles(files) {
    const taken = [];
    for (const file of files) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (window.fourplaneConverter.photoKind(bytes)) {
        try {
          const name = await putPhoto(file.name, bytes);
          say(`Converted ${file.name} into ${name}.`);
        } catch (error) {
          say(`${file.name} could not be converted: ${error.message}`);
        }
        continue;
      }
      if (!/\.scr$/i.test(file.name)) {
        say(`${file.name} is not a .scr picture; only .scr files go into the drive.`);
        continue;
      }
      const name = file.name.toUpperCase();
      await window.fourplane.writeFile(name, bytes);
      taken.push(name);
    }
    if (taken.length) say(`Put ${taken.join(', ')} into the drive.`);
    canvas.focus();
  }

  window.fourplane = {
    get ready() { return run.ready; },
    get trace() { return run.trace; },
    get ended() { return run.ended; },
    async files() { return driveFiles(await run.drive); },
    async readFile(name) { return (await run.drive).readFile(`${drive}/${name}`); },
    async writeFile(name, bytes) {
      const FS = await run.drive;
      FS.writeFile(`${drive}/${name}`, bytes);
      await sync(FS, false);
      showFiles(FS);
    },
    restart: () => start(),
    record() { return Promise.resolve(run.recorded); },
  };

  // index.html?open=URL: the picture at URL (a .scr, PNG or JPEG of this page's own site)
  // goes into the drive and opens as `fourplane PICTURE` opens it, by its name typed at the
  // prompt and Enter twice. Anything else is refused, with the reason on the page.
  const largestLinkedBytes = 64 * 1024 * 1024;

  async function readLimited(response, what) {
    const reader = response.body.getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > largestLinkedBytes) {
        reader.cancel();
        throw new Error(`${what} is larger than ${largestLinkedBytes / 1024 / 1024} MB`);
      }
      parts.push(value);
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }

  async function fetchLinked(link) {
    let url;
    try {
      url = new URL(link, location.href);
    } catch {
      throw new Error(`${link} is no address`);
    }
    if (url.origin !== location.origin) {
      throw new Error(`${link} is on another site; only pictures beside this page are opened`);
    }
    let response;
    try {
      // Not even a redirection may lead off the site.
      response = await fetch(url, { mode: 'same-origin', credentials: 'same-origin' });
    } catch {
      throw new Error(`${link} could not be fetched (no connection, or it leads off the site)`);
    }
    if (!response.ok) throw new Error(`${link} could not be fetched (HTTP ${response.status})`);
    const fileName = decodeURIComponent(url.pathname.split('/').pop()) || 'picture';
    return { fileName, bytes: await readLimited(response, link) };
  }

  function openLinkedPicture() {
    const link = new URLSearchParams(location.search).get('open');
    if (link === null) return null;
    // Fetched while the editor starts.
    const fetched = fetchLinked(link);
    fetched.catch(() => {});
    return async (FS) => {
      try {
        const { fileName, bytes } = await fetched;
        const converter = window.fourplaneConverter;
        let picture = bytes;
        let name;
        if (converter.photoKind(bytes)) {
          say(`Converting ${fileName}…`);
          ({ scr: picture, name } = await converter.convertPicture(bytes, fileName));
        } else if (/\.scr$/i.test(fileName)) {
          name = converter.pictureName(fileName);
        } else {
          throw new Error(`${fileName} is not a .scr picture, a PNG or a JPEG`);
        }
        const stored = freeName(FS, name, picture);
        if (!stored) throw new Error(`no name like ${name} is free in the drive`);
        FS.writeFile(`${drive}/${stored}`, picture);
        await sync(FS, false);
        showFiles(FS);
        say(`Opened ${fileName} as ${stored}.`);
        return `${stored.slice(0, -4)}<Enter*2>`;
      } catch (error) {
        say(`The picture of the link was not opened: ${error.message}.`);
        return '';
      }
    };
  }

  // After one visit the page runs offline: a service worker keeps its files
  // (web/service_worker.js). A new version that it takes up runs from the next load; this
  // page keeps running on its own.
  function keepForOffline() {
    if (!navigator.serviceWorker) return;
    // The first worker of a first visit takes the page over as well: that is no new version.
    let kept = Boolean(navigator.serviceWorker.controller);
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (kept) say('A new version of the page is ready: it runs from the next load.');
      kept = true;
    });
    navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).catch((error) => {
      say(`The page cannot be kept for offline use in this browser (${error.message}).`);
    });
  }

  // Keys typed anywhere on the page go to the editor, except to the browser's own F11 and F12.
  function onKey(event, down) {
    if (event.code === 'F11' || event.code === 'F12') return;
    event.preventDefault();
    if (down) wakeAudio();
    run.push(keyState(event, down));
  }
  window.addEventListener('keydown', (event) => onKey(event, true));
  window.addEventListener('keyup', (event) => onKey(event, false));
  window.addEventListener('pointerdown', wakeAudio);

  function button(id, action) {
    $(id).addEventListener('click', (event) => {
      wakeAudio();
      action(event);
      canvas.focus();
    });
  }
  // The buttons press what a PC's keyboard has for them: Ctrl+Pause breaks, Pause pauses.
  button('ctrl-break', () => run.push({ code: 'Pause', key: 'Pause', down: true, ctrl: true }));
  button('ctrl-numlock', () => run.push({ code: 'Pause', key: 'Pause', down: true }));
  button('save-keys', () => {
    const url = URL.createObjectURL(new Blob([run.recorded], { type: 'text/plain' }));
    const save = document.createElement('a');
    save.href = url;
    save.download = 'fourplane-keys.txt';
    save.click();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  });
  button('pick', () => $('file').click());
  button('restart', () => { start(); });
  $('file').addEventListener('change', (event) => {
    putFiles([...event.target.files]);
    event.target.value = '';
  });

  let dragDepth = 0;
  window.addEventListener('dragenter', (event) => {
    event.preventDefault();
    dragDepth += 1;
    document.body.classList.add('dragging');
  });
  window.addEventListener('dragleave', () => {
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0) document.body.classList.remove('dragging');
  });
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    dragDepth = 0;
    document.body.classList.remove('dragging');
    putFiles([...event.dataTransfer.files]);
  });

  start(openLinkedPicture());
  canvas.focus();
  // The browser's PNG encoder is slow the first time: it is woken before the first capture.
  run.ready.then(() => encodePng(new Uint8Array(4 * 8 * 8), 8, 8));
  // Kept for offline use once the editor runs, so that keeping it never slows the start.
  run.ready.then(keepForOffline);
})();
