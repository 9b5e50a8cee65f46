'use strict';
// The page around the editor: it feeds the emulated keyboard from key events, shows frames in
// the canvas, rings the bell, and holds the drive (web/drive.js). Each run of the editor is
// one instance of the module (createFourplane); a run that has ended, or that restart()
// leaves, is abandoned where it stands and never resumed.
(() => {
  const width = 640;
  const height = 350;
  const drivePath = '/drive';
  const sampleName = 'EGASCRNA.SCR';
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(width, height);
  const drive = new fourplaneDrive.Drive();
  let run = null;
  let audio = null;

  // Flags of an event as the web host reads them (host/web_session.cpp).
  const flag = {
    down: 1, repeat: 2, shift: 4, ctrl: 8, alt: 16, caps: 32, num: 64, breakButton: 128,
    pauseButton: 256,
  };

  function keyFlags(event, down) {
    let flags = down ? flag.down : 0;
    if (event.repeat) flags |= flag.repeat;
    if (event.shiftKey) flags |= flag.shift;
    if (event.ctrlKey) flags |= flag.ctrl;
    if (event.altKey) flags |= flag.alt;
    if (event.getModifierState && event.getModifierState('CapsLock')) flags |= flag.caps;
    if (event.getModifierState && event.getModifierState('NumLock')) flags |= flag.num;
    return flags;
  }

  const sizeText = (bytes) => (bytes < 10240 ? `${bytes} bytes` : `${Math.round(bytes / 1024)} KB`);

  // What the page tells the user, over the screen as the window's note is: a line for the
  // last capture, one for each file of the last drop or pick, and any about the drive. A
  // line that went well goes after a while; a failure or a question stays until it is
  // closed or answered.
  const notes = {
    lastingMs: 6000,
    capture: null,
    files: [],

    line(text, { failed = false } = {}) {
      // A failure told again replaces its line, so a repeated one does not pile up.
      for (const told of $('message').querySelectorAll('.note.failed')) {
        if (told.firstChild && told.firstChild.textContent === text) told.remove();
      }
      const line = document.createElement('p');
      line.className = failed ? 'note failed' : 'note';
      line.textContent = text;
      $('message').append(line);
      if (failed) {
        line.append(' ', this.button('×', 'Close this note', () => line.remove()));
      } else {
        setTimeout(() => line.remove(), this.lastingMs);
      }
      return line;
    },

    button(label, title, action) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.title = title;
      button.addEventListener('click', () => {
        action();
        canvas.focus();
      });
      return button;
    },

    captureLine(text, options) {
      if (this.capture) this.capture.remove();
      this.capture = this.line(text, options);
      this.capture.classList.add('capture');
      return this.capture;
    },

    // A line that asks: each answer a button, the line then replaced by what was done.
    ask(text, answers) {
      const line = document.createElement('p');
      line.className = 'note question';
      line.textContent = text;
      for (const [label, action] of Object.entries(answers)) {
        line.append(' ', this.button(label, label, () => {
          line.remove();
          action();
        }));
      }
      $('message').append(line);
      return line;
    },

    // The lines of one drop or pick replace those of the last.
    newDrop() {
      for (const line of this.files) line.remove();
      this.files = [];
    },

    fileLine(text, options) {
      const line = this.line(text, options);
      this.files.push(line);
      return line;
    },

    fileQuestion(text, answers) {
      const line = this.ask(text, answers);
      this.files.push(line);
      return line;
    },
  };

  function driveNotKept() {
    const why = drive.refused ? ` (${drive.refused.name || drive.refused})` : '';
    notes.line(`This browser keeps no data for this page${why}: the drive is in its memory ` +
      'only and is lost when the page closes. Download what you want to keep.', { failed: true });
    $('drive-kept').textContent = '(in this page\'s memory only: lost when the page closes; ' +
      'drop .scr files anywhere on the page)';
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

  // The drive's list on the page, as the store holds it.
  async function showFiles() {
    const store = await drive.opened;
    const listed = await store.list().catch(() => null);
    if (!listed) return;
    const list = $('files');
    list.replaceChildren();
    for (const name of [...listed.keys()].sort()) {
      const item = document.createElement('li');
      item.append(downloadLink(name, name));
      const size = document.createElement('span');
      size.className = 'size';
      size.textContent = sizeText(listed.get(name).size);
      item.append(size);
      list.append(item);
    }
  }

  // Files into the store, and into the running editor's folder: { stored } (false when
  // replace is false and a name is taken); throws when the store fails.
  async function writeToDrive(files, replace) {
    const mirror = await run.drive;
    const { stored, stamps } = await drive.store.write(files, { replace });
    if (!stored) return { stored };
    mirror.take(files, stamps);
    drive.announce(files.map(({ name }) => name));
    showFiles();
    return { stored };
  }

  // Another tab stored something, or this one came back into view: the list is read anew.
  function driveChanged() {
    if (run && run.mirror) run.mirror.refresh().catch(() => {});
    showFiles();
  }
  drive.onChange(driveChanged);

  function bell() {
    if (!audio) return;
    if (audio.state === 'suspended') audio.resume();
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    tone.type = 'square';
    tone.frequency.value = 900;
    gain.gain.value = 0.08;
    tone.connect(gain).connect(audio.destination);
    const now = audio.currentTime;
    tone.start(now);
    tone.stop(now + 1 / 3);
  }

  // Browsers let sound start only from a user's gesture.
  function wakeAudio() {
    if (audio || !window.AudioContext) return;
    audio = new AudioContext();
  }

  // The bytes as a zlib stream by the browser's own compressor; null where it has none.
  async function deflate(bytes) {
    if (typeof CompressionStream !== 'function') return null;
    try {
      const compressor = new CompressionStream('deflate');
      const writer = compressor.writable.getWriter();
      // A failure shows where the stream is read.
      writer.write(bytes).catch(() => {});
      writer.close().catch(() => {});
      return new Uint8Array(await new Response(compressor.readable).arrayBuffer());
    } catch {
      return null;
    }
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
    // before: what the run before this one still stores, which this one waits for.
    constructor(before) {
      this.before = before;
      this.trace = [];
      this.events = [];
      this.wake = null;
      this.abandoned = false;
      this.mirror = null;
      this.release = null;
      this.nameCheck = null;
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
      // keyboard buffer, stop piling up at fifteen.
      if ((event.flags & flag.repeat) && this.events.length >= 2 * 15) return;
      this.events.push({ ...event, time: performance.now() });
      const wake = this.wake;
      this.wake = null;
      if (wake) wake();
    }

    // Returns what this run still stores of the program's files.
    abandon() {
      this.abandoned = true;
      this.wake = null;
      this.unlock();
      return this.mirror ? this.mirror.flush().catch(() => {}) : Promise.resolve();
    }

    unlock() {
      const release = this.release;
      this.release = null;
      if (release) release();
    }

    // Where the program's own files failed to be stored.
    problem(text) {
      if (!this.abandoned) notes.line(text, { failed: true });
    }

    // What the web host calls (host/web_session.cpp, host/web_drive.cpp).
    host() {
      const self = this;
      const never = new Promise(() => {});
      // A run left behind is never resumed: whatever it awaits never comes, so it can
      // neither draw nor write the drive that the new run holds.
      const unlessAbandoned = (value) => (self.abandoned ? never : value);
      return {
        async mountDrive(FS) {
          FS.mkdir(drivePath);
          const store = await drive.ready(sampleName, FS.readFile(`/sample/${sampleName}`),
            (text) => self.problem(text));
          await self.before;
          if (self.abandoned) return never;
          self.mirror = new fourplaneDrive.Mirror(FS, drivePath, store,
            (names) => drive.announce(names), (text) => self.problem(text));
          try {
            await self.mirror.load();
          } catch (error) {
            self.problem(`The drive could not be read: ${fourplaneDrive.storageProblem(error)}.`);
          }
          if (self.abandoned) return never;
          self.resolveDrive(self.mirror);
          showFiles();
          return undefined;
        },
        offerNameCheck(check) { self.nameCheck = check; },
        async persist() {
          if (self.abandoned) return never;
          await self.mirror.flush();
          showFiles();
          return unlessAbandoned(undefined);
        },
        async lockDrive() {
          if (self.abandoned) return never;
          const release = await drive.lock();
          self.release = release;
          // Left behind while waiting: the lock goes straight back.
          if (self.abandoned) self.unlock();
          return unlessAbandoned(undefined);
        },
        unlockDrive() { self.unlock(); },
        // Before a capture is numbered: the program's own files stored first, then every
        // name the drive holds (and the folder, should one of them not be stored).
        async storedNames() {
          if (self.abandoned) return never;
          await self.mirror.flush();
          try {
            const listed = await drive.store.list();
            return unlessAbandoned({ names: [...new Set([...listed.keys(), ...self.mirror.names()])] });
          } catch (error) {
            return unlessAbandoned({
              failed: `the drive could not be read: ${fourplaneDrive.storageProblem(error)}` });
          }
        },
        async addFiles(files) {
          if (self.abandoned) return never;
          try {
            const { stored } = await writeToDrive(files, false);
            return unlessAbandoned(stored ? 'stored' : 'taken');
          } catch (error) {
            return unlessAbandoned({ failed: fourplaneDrive.storageProblem(error) });
          }
        },
        async deflate(bytes) {
          return unlessAbandoned(await deflate(bytes));
        },
        wait(ms) {
          if (self.abandoned) return never;
          if (ms === 0) return yieldNow().then(() => (self.abandoned ? never : undefined));
          // The program waits for a key: a moment to store what it changed, and to take in
          // what it held open when another tab changed it.
          self.mirror.flushSoon();
          if (self.mirror.behind) self.mirror.refresh().catch(() => {});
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
          return self.abandoned ? undefined : self.events.shift();
        },
        present(rgba) {
          if (self.abandoned) return;
          image.data.set(rgba);
          context.putImageData(image, 0, 0);
        },
        trace(line) { self.trace.push(line); },
        beep() { bell(); },
        waiting() { self.resolveReady(); },
        captured(name) {
          const number = name.slice(0, 8);
          const names = name.endsWith('.SCR') ? [name, `${number}.PNG`] : [name];
          const where = drive.store.kept ? '' : ' in the page\'s memory (download to keep)';
          const line = notes.captureLine(`Saved ${names.join(' and ')}${where}:`);
          for (const saved of names) line.append(' ', downloadLink(saved, `download ${saved}`));
        },
        captureFailed(why) {
          notes.captureLine(`The screen capture failed: ${why}. Nothing was saved.`,
            { failed: true });
        },
        end(status) {
          $('status').textContent = String(status);
          $('ended').hidden = false;
          self.resolveEnded(status);
        },
      };
    }
  }

  function start() {
    const before = run ? run.abandon() : Promise.resolve();
    run = new Run(before);
    return run.ready;
  }

  // What the editor's rule says of a picture's name: { name } in the drive, or { problem }.
  async function checkName(name) {
    await run.drive;
    return run.nameCheck(name);
  }

  // One file dropped or picked: into the drive under the name the editor loads it by, or
  // refused with why. (A photo's conversion will come in here.)
  async function putFile(file) {
    if (/\.(png|jpe?g)$/i.test(file.name)) {
      notes.fileLine(`${file.name} is a photo: the page cannot convert photos yet. Convert it ` +
        'with scrtool from-png, then put the .scr into the drive.', { failed: true });
      return;
    }
    if (!/\.scr$/i.test(file.name)) {
      notes.fileLine(`${file.name} is not a .scr picture; only .scr files go into the drive.`,
        { failed: true });
      return;
    }
    const checked = await checkName(file.name);
    if (checked.problem) {
      notes.fileLine(`${checked.problem}.`, { failed: true });
      return;
    }
    await storeFile(checked.name, new Uint8Array(await file.arrayBuffer()));
  }

  // A new name goes in; one the drive holds is replaced only once the user says so.
  async function storeFile(name, bytes) {
    try {
      const listed = await drive.store.list();
      if (!listed.has(name)) {
        const { stored } = await writeToDrive([{ name, bytes }], false);
        if (stored) {
          notes.fileLine(`Put ${name} into the drive.`);
          return;
        }
      }
      askToReplace(name, bytes, (await drive.store.list()).get(name));
    } catch (error) {
      notes.fileLine(`${name} was not put into the drive: ` +
        `${fourplaneDrive.storageProblem(error)}.`, { failed: true });
    }
  }

  function askToReplace(name, bytes, old) {
    const oldSize = old ? `, ${sizeText(old.size)}` : '';
    notes.fileQuestion(`${name} is already in the drive${oldSize}. Replace it with the ` +
      `new ${sizeText(bytes.length)}?`, {
      'Replace it': async () => {
        try {
          await writeToDrive([{ name, bytes }], true);
          notes.fileLine(`Replaced ${name} in the drive.`);
        } catch (error) {
          notes.fileLine(`${name} was not replaced: ${fourplaneDrive.storageProblem(error)}.`,
            { failed: true });
        }
      },
      'Keep the old one': () => notes.fileLine(`Kept the old ${name}.`),
    });
  }

  // Every file of a drop or a pick gets its own line, in the order they came.
  async function putFiles(files) {
    notes.newDrop();
    for (const file of files) await putFile(file);
    canvas.focus();
  }

  // A name as it may stand in the drive: a file name of the folder, nothing more.
  function checkDriveName(name) {
    if (typeof name !== 'string' || !name || name === '.' || name === '..' ||
        /[/\0\n]/.test(name)) {
      throw new Error(`${JSON.stringify(name)} is no name for a file of the drive`);
    }
  }

  // The program's changes stored first, so that what is read is what the editor sees.
  async function storedDrive() {
    const mirror = await run.drive;
    await mirror.flush();
    return drive.store;
  }

  window.fourplane = {
    get ready() { return run.ready; },
    get trace() { return run.trace; },
    get ended() { return run.ended; },
    async files() { return [...(await (await storedDrive()).list()).keys()].sort(); },
    async readFile(name) {
      const found = await (await storedDrive()).read([name]);
      if (!found.has(name)) throw new Error(`${name} is not in the drive`);
      return found.get(name);
    },
    async writeFile(name, bytes) {
      checkDriveName(name);
      await writeToDrive([{ name, bytes: Uint8Array.from(bytes) }], true);
    },
    restart: start,
  };

  // Keys typed anywhere on the page go to the editor, except to the browser's own F11 and F12.
  function onKey(event, down) {
    if (event.code === 'F11' || event.code === 'F12') return;
    event.preventDefault();
    if (down) wakeAudio();
    run.push({ flags: keyFlags(event, down), code: event.code });
  }
  window.addEventListener('keydown', (event) => onKey(event, true));
  window.addEventListener('keyup', (event) => onKey(event, false));
  window.addEventListener('pointerdown', wakeAudio);
  window.addEventListener('focus', driveChanged);
  // Leaving the page: what the program changed is stored while it still can be.
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') driveChanged();
    else if (run && run.mirror) run.mirror.flushSoon();
  });

  function button(id, action) {
    $(id).addEventListener('click', (event) => {
      wakeAudio();
      action(event);
      canvas.focus();
    });
  }
  button('ctrl-break', () => run.push({ flags: flag.breakButton }));
  button('ctrl-numlock', () => run.push({ flags: flag.pauseButton }));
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

  drive.opened.then(() => { if (!drive.store.kept) driveNotKept(); });
  start();
  canvas.focus();
})();
