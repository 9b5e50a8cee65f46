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

  // A capture as the window shows it: the screen's border lights up, green or red, for a
  // moment, and a note over the screen says what happened for a few seconds, in full screen
  // too. The message beside the screen stays, with its links.
  const captureFlashMs = 400;
  const captureNoteMs = 3000;
  let flashTimer = 0;
  let noteTimer = 0;
  function showCapture(text, failed) {
    const note = $('capture-note');
    note.textContent = text;
    note.classList.toggle('failed', failed);
    note.hidden = false;
    canvas.classList.remove('flash-saved', 'flash-failed');
    canvas.classList.add(failed ? 'flash-failed' : 'flash-saved');
    clearTimeout(flashTimer);
    clearTimeout(noteTimer);
    flashTimer = setTimeout(() => canvas.classList.remove('flash-saved', 'flash-failed'),
      captureFlashMs);
    noteTimer = setTimeout(() => { note.hidden = true; }, captureNoteMs);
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
    constructor() {
      this.trace = [];
      this.recorded = '';
      this.events = [];
      this.wake = null;
      this.abandoned = false;
      this.over = false;  // the program has ended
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
        captured(names) {
          say(`Saved ${names.join(' and ')}:`, names);
          showCapture(`Saved ${names.join(' and ')}`, false);
        },
        captureFailed(why) {
          say(`The screen capture failed: ${why}. Nothing was saved.`);
          showCapture(`Capture failed: ${why}`, true);
        },
        async encodePng(rgba, w, h) {
          const png = await encodePng(rgba, w, h);
          return self.abandoned ? never : png;
        },
        end(status) {
          self.over = true;
          $('status').textContent = String(status);
          $('ended').hidden = false;
          self.resolveEnded(status);
        },
      };
    }
  }

  function start() {
    if (run) run.abandon();
    run = new Run();
    return run.ready;
  }

  async function putFiles(files) {
    const taken = [];
    for (const file of files) {
      if (!/\.scr$/i.test(file.name)) {
        say(`${file.name} is not a .scr picture; only .scr files go into the drive.`);
        continue;
      }
      const name = file.name.toUpperCase();
      await window.fourplane.writeFile(name, new Uint8Array(await file.arrayBuffer()));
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
    restart: start,
    record() { return Promise.resolve(run.recorded); },
  };

  // Keys typed anywhere on the page go to the editor, except to the browser's own F11 and F12;
  // once the program has ended they are the page's again (Tab, Enter on "Start again").
  function onKey(event, down) {
    if (event.code === 'F11' || event.code === 'F12') return;
    if (run.over) return;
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

  start();
  canvas.focus();
  // The browser's PNG encoder is slow the first time: it is woken before the first capture.
  run.ready.then(() => encodePng(new Uint8Array(4 * 8 * 8), 8, 8));
})();
