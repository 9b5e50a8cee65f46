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
  // The sample picture, served beside the page (and kept offline with it).
  async function fetchSample() {
    const response = await fetch(`samples/${sampleName}`);
    if (!response.ok) throw new Error(`samples/${sampleName} could not be fetched (HTTP ${response.status})`);
    return new Uint8Array(await response.arrayBuffer());
  }
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(width, height);
  const drive = new fourplaneDrive.Drive();
  let run = null;
  let audio = null;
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

  // A size as people read one: bytes, KB, MB or GB, with a decimal where it says something.
  function sizeText(bytes) {
    if (bytes < 10240) return `${bytes} bytes`;
    const units = [['GB', 1024 ** 3], ['MB', 1024 ** 2], ['KB', 1024]];
    const [unit, size] = units.find(([, each]) => bytes >= each);
    const amount = bytes / size;
    return `${amount < 10 ? Number(amount.toFixed(1)) : Math.round(amount)} ${unit}`;
  }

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
        this.refocus();
      });
      return button;
    },

    // Once a note is done with, the focus goes to the next question waiting, or back to the
    // screen.
    refocus() {
      const waiting = $('message').querySelector('.question button');
      (waiting || canvas).focus();
    },

    captureLine(text, options) {
      if (this.capture) this.capture.remove();
      this.capture = this.line(text, options);
      this.capture.classList.add('capture');
      return this.capture;
    },

    // A line that asks: each answer a button, the line then replaced by what was done. It
    // takes the focus on its first answer, so that a keyboard alone answers it; the first is
    // the one that loses nothing.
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
      line.querySelector('button').focus();
      return line;
    },

    // The lines of one drop or pick replace those of the last.
    newDrop() {
      for (const line of this.files) line.remove();
      this.files = [];
      this.refusals = [];
      this.summary = null;
    },

    // A drop's refusals each get a line of their own while they are few; past refusalsApart
    // of them, one line sums them up, with each file's word in a list under it, so that a
    // drop of many files cannot bury the screen under red.
    refusalsApart: 6,
    refusals: [],
    summary: null,

    refusal(text) {
      if (!this.summary && this.refusals.length < this.refusalsApart) {
        this.refusals.push(this.fileLine(text, { failed: true }));
        return;
      }
      if (!this.summary) this.sumUpRefusals();
      const item = document.createElement('li');
      item.textContent = text;
      this.summary.list.append(item);
      const count = this.summary.list.childElementCount;
      this.summary.said.textContent = `${count} files were not put into the drive:`;
    },

    sumUpRefusals() {
      const line = document.createElement('div');
      line.className = 'note failed refusals';
      const said = document.createElement('span');
      const list = document.createElement('ul');
      line.append(said, ' ', this.button('×', 'Close this note', () => line.remove()), list);
      // In the place of the first refusal still shown (the user may have closed some).
      const first = this.refusals.find((refused) => refused.isConnected);
      if (first) first.before(line);
      else $('message').append(line);
      for (const refused of this.refusals) {
        const item = document.createElement('li');
        item.textContent = refused.firstChild.textContent;
        list.append(item);
        refused.remove();
      }
      this.files = this.files.filter((kept) => !this.refusals.includes(kept));
      this.files.push(line);
      this.refusals = [];
      this.summary = { said, list };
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

  // The drive's list on the page, as the store holds it: each file to download or delete.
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
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.className = 'delete';
      remove.textContent = '×';
      remove.title = `Delete ${name} from the drive`;
      remove.setAttribute('aria-label', `Delete ${name}`);
      remove.addEventListener('click', () => askToDelete(name, listed.get(name).size));
      item.append(size, remove);
      list.append(item);
    }
  }

  // Takes a file out of the store, and out of the running editor's folder unless the program
  // holds it open; the other tabs hear of it. False when the drive has no file of the name;
  // throws when the store fails.
  async function deleteFromDrive(name) {
    // What the program changed is stored first, so that its change cannot bring the file back.
    const store = await storedDrive();
    if (!(await store.list()).has(name)) return false;
    await store.remove([name]);
    await (await run.drive).refresh().catch(() => {});
    drive.announce([name]);
    showFiles();
    return true;
  }

  function askToDelete(name, size) {
    notes.ask(`Delete ${name} (${sizeText(size)}) from the drive? It cannot be brought back.`, {
      'Keep it': () => notes.line(`Kept ${name}.`),
      'Delete it': async () => {
        try {
          const deleted = await deleteFromDrive(name);
          notes.line(deleted ? `Deleted ${name} from the drive.` : `${name} was gone already.`);
        } catch (error) {
          notes.line(`${name} was not deleted: ${fourplaneDrive.storageProblem(error)}.`,
            { failed: true });
        }
      },
    });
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

  // A capture as the window shows it: the screen's border lights up, green or red, for a
  // moment, and a note over the screen says what happened for a few seconds, in full screen
  // too. The message over the screen stays a while longer, with its links.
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
    // before: what the run before this one still stores, which this one waits for.
    // openFirst(), when given, puts a picture into the drive and gives the keys that open it,
    // typed before any key of the page's.
    constructor(before, openFirst = null) {
      this.before = before;
      this.openFirst = openFirst;
      this.trace = [];
      // The recording as the host tells it: what it wrote, and the run of one key it holds
      // back until another key comes, as it would write it now.
      this.recorded = '';
      this.held = '';
      this.events = [];
      this.wake = null;
      this.abandoned = false;
      this.over = false;  // the program has ended
      this.keysHeld = true;  // until the drive holds what the editor may open
      this.sampleIn = new Promise((resolve) => { this.resolveSampleIn = resolve; });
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
      // keyboard buffer, stop piling up (a key goes down and up: two events each).
      if (event.repeat && facts && this.events.length >= 2 * facts.keyboardBuffer) return;
      this.events.push({ ...event, time: performance.now() });
      this.wakeUp();
    }

    // The sample is fetched only on the drive's first visit, once the first prompt is shown;
    // the editor takes no key before it is in, so that none can open a missing one.
    placeSample() {
      if (this.placing) return;
      this.placing = drive.placeSample(sampleName, fetchSample, (text) => this.problem(text))
        .then(async (placed) => {
          if (placed && !this.abandoned) {
            await this.mirror.refresh().catch(() => {});
            showFiles();
          }
          this.keysHeld = false;
          this.resolveSampleIn();
          this.wakeUp();
        });
    }

    // Ends the program's wait, as a key does.
    wakeUp() {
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

    // Every key the program has read so far, as a key script: the held run included.
    keys() { return this.recorded + this.held; }

    // Where the program's own files failed to be stored.
    problem(text) {
      if (!this.abandoned) notes.line(text, { failed: true });
    }

    // What the web host calls (host/web/page_host.cpp, host/web/drive.cpp).
    host() {
      const self = this;
      const never = new Promise(() => {});
      // A run left behind is never resumed: whatever it awaits never comes, so it can
      // neither draw nor write the drive that the new run holds.
      const unlessAbandoned = (value) => (self.abandoned ? never : value);
      return {
        learn(told) { facts = told; },
        async mountDrive(FS) {
          FS.mkdir(drivePath);
          const store = await drive.ready((text) => self.problem(text));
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
        offerNameCheck(check, like, quote) {
          self.nameCheck = check;
          self.nameLike = like;
          self.nameQuote = quote;
        },
        async startKeys() {
          const keys = self.openFirst ? await self.openFirst() : '';
          return unlessAbandoned(keys);
        },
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
          if (self.events.length && !self.keysHeld) return Promise.resolve();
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
          const event = self.abandoned || self.keysHeld ? undefined : self.events.shift();
          return event && { code: event.code, key: event.key, time: event.time,
            flags: eventFlags(event) };
        },
        present(rgba) {
          if (self.abandoned) return;
          image.data.set(rgba);
          context.putImageData(image, 0, 0);
        },
        trace(line) { self.trace.push(line); },
        record(written, held) {
          self.recorded += written;
          self.held = held;
        },
        beep() { bell(); },
        waiting() {
          self.resolveReady();
          self.placeSample();
        },
        captured(names) {
          const where = drive.store.kept ? '' : ' in the page\'s memory (download to keep)';
          const line = notes.captureLine(`Saved ${names.join(' and ')}${where}:`);
          for (const saved of names) line.append(' ', downloadLink(saved, `download ${saved}`));
          showCapture(`Saved ${names.join(' and ')}`, false);
        },
        captureFailed(why) {
          notes.captureLine(`The screen capture failed: ${why}. Nothing was saved.`,
            { failed: true });
          showCapture(`Capture failed: ${why}`, true);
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

  function start(openFirst = null) {
    const before = run ? run.abandon() : Promise.resolve();
    run = new Run(before, openFirst);
    return run.ready;
  }

  // What the editor's rule says of a picture's name: { name } in the drive, or { problem }.
  async function checkName(name) {
    await run.drive;
    return run.nameCheck(name);
  }

  // The name in the drive of a picture made from a file of this name, as scrtool names one.
  async function pictureName(fileName) {
    await run.drive;
    return run.nameLike(fileName);
  }

  // A name as the page's words show it: as the editor's messages show names, a long one cut
  // to its start and end, and controls escaped.
  async function shownName(fileName) {
    await run.drive;
    return run.nameQuote(fileName);
  }

  // What the converter noted of a photo (a crop the user may not expect), as scrtool says it.
  const converterNotes = (said) => said.map((note) => ` ${note[0].toUpperCase()}${note.slice(1)}.`).join('');

  // What a drop or pick refuses unread. A .scr far longer than a picture: the editor reads only
  // a picture's bytes of it, and the drive would carry the rest into every run. A photo larger
  // than the page should hold in its memory to convert.
  const longestScrBytes = 1024 * 1024;
  const largestPhotoBytes = 256 * 1024 * 1024;
  // The first bytes of a file, enough to tell a PNG or a JPEG by its signature.
  const signatureBytes = 16;

  const scrName = (name) => /\.scr$/i.test(name);
  const photoName = (name) => /\.(png|jpe?g)$/i.test(name);
  const photoType = (type) => /^image\/(png|jpeg)$/i.test(type);

  function scrTooLong(name, size) {
    const picture = facts.pictureBytes.toLocaleString('en');
    return `${name} is ${sizeText(size)}: the editor reads only the first ${picture} bytes of ` +
      `a picture file, and takes no .scr over ${sizeText(longestScrBytes)} into the drive`;
  }

  const refuseFile = (text) => notes.refusal(text);

  // One file dropped or picked: into the drive under the name the editor loads it by, or
  // refused with why. Its name (or type) says first whether it may be a picture at all, and
  // its size whether it is one the page takes: nothing else is read of a file refused. A PNG
  // or JPEG photo, told by its first bytes, goes in as the .scr that scrtool from-png makes of
  // it, under the name scrtool suggests.
  async function putFile(file) {
    const scr = scrName(file.name);
    const photo = photoName(file.name) || photoType(file.type);
    const shown = await shownName(file.name);
    if (!scr && !photo) {
      refuseFile(`${shown} is not a .scr picture, a PNG or a JPEG; nothing was put into the drive.`);
      return;
    }
    const signature = new Uint8Array(await file.slice(0, signatureBytes).arrayBuffer());
    if (window.fourplaneConverter.photoKind(signature)) {
      await putPhoto(file, shown);
    } else if (!scr) {
      const said = photoName(file.name) ? 'is named as a photo' : `is marked ${file.type}`;
      refuseFile(`${shown} ${said} but is no PNG or JPEG image; nothing was put into the drive.`);
    } else {
      await putPicture(file, shown);
    }
  }

  async function putPhoto(file, shown) {
    if (file.size > largestPhotoBytes) {
      refuseFile(`${shown} is ${sizeText(file.size)}, more than the ` +
        `${sizeText(largestPhotoBytes)} a photo may be here; nothing was put into the drive ` +
        '(scrtool from-png converts it on a computer).');
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const converting = notes.fileLine(`Converting ${shown}…`);
    try {
      const { scr, notes: said } = await window.fourplaneConverter.convertNoted(bytes, file.name);
      const name = await pictureName(file.name);
      converting.remove();
      await storeFile(name, scr, `Converted ${shown} into ${name}.${converterNotes(said)}`);
    } catch (error) {
      converting.remove();
      refuseFile(`${shown} could not be converted: ${error.message}`);
    }
  }

  async function putPicture(file, shown) {
    const checked = await checkName(file.name);
    if (checked.problem) {
      refuseFile(`${checked.problem}.`);
      return;
    }
    if (file.size > longestScrBytes) {
      refuseFile(`${scrTooLong(shown, file.size)}; nothing was put into the drive.`);
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    await storeFile(checked.name, bytes, `Put ${checked.name} into the drive.`);
  }

  // A new name goes in (and done is said); one the drive holds is replaced only once the
  // user says so.
  async function storeFile(name, bytes, done) {
    try {
      const listed = await drive.store.list();
      if (!listed.has(name)) {
        const { stored } = await writeToDrive([{ name, bytes }], false);
        if (stored) {
          notes.fileLine(done);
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
      'Keep the old one': () => notes.fileLine(`Kept the old ${name}.`),
      'Replace it': async () => {
        try {
          await writeToDrive([{ name, bytes }], true);
          notes.fileLine(`Replaced ${name} in the drive.`);
        } catch (error) {
          notes.fileLine(`${name} was not replaced: ${fourplaneDrive.storageProblem(error)}.`,
            { failed: true });
        }
      },
    });
  }

  // Every file of a drop or a pick gets its own line, in the order they came; one that cannot
  // even be read (a file gone meanwhile) says so and the rest go on. The focus is then the
  // first question's, or the screen's.
  async function putFiles(files) {
    notes.newDrop();
    for (const file of files) {
      await putFile(file).catch(async (error) => {
        refuseFile(`${await shownName(file.name)} could not be read: ${error.message}`);
      });
    }
    notes.refocus();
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
    // On the drive's first visit the sample comes in after the first prompt: what is read
    // of the drive holds it.
    await run.sampleIn;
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
    // Deletes at once, without asking: the page's own button asks first.
    async deleteFile(name) {
      checkDriveName(name);
      if (!(await deleteFromDrive(name))) throw new Error(`${name} is not in the drive`);
    },
    restart: () => start(),
    record() { return Promise.resolve(run.keys()); },
    pictureName,
  };

  // index.html?open=URL: the picture at URL (a .scr, PNG or JPEG of this page's own site)
  // goes into the drive and opens as `fourplane PICTURE` opens it, by its name typed at the
  // prompt and Enter twice. Anything else is refused, with the reason on the page.
  const largestLinkedBytes = 64 * 1024 * 1024;

  // What is wrong with the link, said after the link as the user wrote it: the page words
  // name it once the editor, whose quoting they use, has started.
  const linkProblem = (why) => Object.assign(new Error(why), { ofLink: true });

  async function readLimited(response) {
    const reader = response.body.getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > largestLinkedBytes) {
        reader.cancel();
        throw linkProblem(`is larger than ${largestLinkedBytes / 1024 / 1024} MB`);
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
    if (!link.trim()) throw new Error('?open= names no picture (it is empty)');
    let url;
    try {
      url = new URL(link, location.href);
    } catch {
      throw linkProblem('is no address');
    }
    if (url.origin !== location.origin) {
      throw linkProblem('is on another site; only pictures beside this page are opened');
    }
    // A folder's address names no file.
    if (url.pathname.endsWith('/')) throw linkProblem('names a folder, not a picture');
    let response;
    try {
      // Not even a redirection may lead off the site.
      response = await fetch(url, { mode: 'same-origin', credentials: 'same-origin' });
    } catch {
      throw linkProblem('could not be fetched (no connection, or it leads off the site)');
    }
    if (!response.ok) throw linkProblem(`could not be fetched (HTTP ${response.status})`);
    // Nor does one the server led to a folder (its listing, read as any answer is).
    const path = new URL(response.url || url.href).pathname;
    const bytes = await readLimited(response);
    if (path.endsWith('/')) throw linkProblem('names a folder, not a picture');
    const last = path.split('/').pop();
    let fileName = last;
    try {
      fileName = decodeURIComponent(last);
    } catch {
      // A stray % (no character it encodes) stays as written.
    }
    return { fileName, bytes };
  }

  // What a .scr shorter than a whole picture shows, as scrtool info says it: "" for a whole one.
  function shortPicture(shown, size) {
    const complete = facts.pictureBytes;
    if (size >= complete) return '';
    if (size === 0) return ` ${shown} is empty: all of the picture reads as zeros.`;
    return ` ${shown} is short by ${(complete - size).toLocaleString('en')} bytes ` +
      `(${size.toLocaleString('en')} of ${complete.toLocaleString('en')}; the rest reads as zeros).`;
  }

  const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

  // A name for a linked picture that replaces nothing: the name itself when it is free or
  // holds these very bytes, else the name with a number in its last places.
  async function freeName(name, bytes) {
    const listed = await drive.store.list();
    const base = name.slice(0, -4);
    for (let number = 0; number < 1000; ++number) {
      const suffix = number ? String(number) : '';
      const candidate = `${base.slice(0, 8 - suffix.length)}${suffix}.SCR`;
      if (!listed.has(candidate)) return candidate;
      const stored = (await drive.store.read([candidate])).get(candidate);
      if (stored && sameBytes(stored, bytes)) return candidate;
    }
    return null;
  }

  function openLinkedPicture() {
    const link = new URLSearchParams(location.search).get('open');
    if (link === null) return null;
    // Fetched while the editor starts.
    const fetched = fetchLinked(link);
    fetched.catch(() => {});
    return async () => {
      try {
        const { fileName, bytes } = await fetched;
        const converter = window.fourplaneConverter;
        let picture = bytes;
        let name;
        const shown = await shownName(fileName);
        let said = '';
        let short = false;
        if (converter.photoKind(bytes)) {
          const converting = notes.line(`Converting ${shown}…`);
          try {
            const converted = await converter.convertNoted(bytes, fileName);
            picture = converted.scr;
            said = converterNotes(converted.notes);
          } finally {
            converting.remove();
          }
        } else if (!scrName(fileName)) {
          throw new Error(`${shown} is not a .scr picture, a PNG or a JPEG`);
        } else if (bytes.length > longestScrBytes) {
          throw new Error(scrTooLong(shown, bytes.length));
        } else {
          said = shortPicture(shown, bytes.length);
          short = Boolean(said);
        }
        name = await pictureName(fileName);
        const stored = await freeName(name, picture);
        if (!stored) throw new Error(`no name like ${name} is free in the drive`);
        await writeToDrive([{ name: stored, bytes: picture }], true);
        // A picture cut short stays said until closed: what shows is not all a picture.
        notes.line(`Opened ${shown} as ${stored}.${said}`, { failed: short });
        return `${stored.slice(0, -4)}<Enter*2>`;
      } catch (error) {
        const why = error.ofLink ? `${await shownName(link)} ${error.message}` : error.message;
        notes.line(`The picture of the link was not opened: ${why}.`, { failed: true });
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
      if (kept) notes.line('A new version of the page is ready: it runs from the next load.');
      kept = true;
    });
    navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).catch((error) => {
      notes.line(`The page cannot be kept for offline use in this browser (${error.message}).`,
        { failed: true });
    });
  }

  // Keys go to the editor while the screen has the focus, or nothing has, and from the name
  // field and the on-page keys, which type for it. Elsewhere (a button, a link, a question's
  // answer) they are the page's, so that a keyboard alone reaches every control; Tab and
  // Shift+Tab, which the editor has no use for, leave the screen for them, and clicking the
  // screen or tabbing back to it types there again. F11 and F12 are the browser's; once the
  // program has ended every key is the page's (Tab, Enter on "Start again").
  function forEditor(event) {
    if (event.code === 'F11' || event.code === 'F12' || run.over) return false;
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey) return false;
    const focused = document.activeElement;
    if (!focused || focused === document.body || focused === canvas) return true;
    if (focused.id === 'type-in') return true;
    const keypad = $('keypad');
    return !event.isTrusted && Boolean(keypad) && keypad.contains(event.target);
  }

  function onKey(event, down) {
    if (!forEditor(event)) return;
    event.preventDefault();
    if (down) wakeAudio();
    run.push(keyState(event, down));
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
  // The buttons press what a PC's keyboard has for them: Ctrl+Pause breaks, Pause pauses.
  button('ctrl-break', () => run.push({ code: 'Pause', key: 'Pause', down: true, ctrl: true }));
  button('ctrl-numlock', () => run.push({ code: 'Pause', key: 'Pause', down: true }));
  button('save-keys', () => {
    // One byte for each character code, as a key script holds it.
    const bytes = Uint8Array.from(run.keys(), (c) => c.charCodeAt(0));
    const url = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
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

  drive.opened.then(() => { if (!drive.store.kept) driveNotKept(); });
  start(openLinkedPicture());
  canvas.focus();
  // Kept for offline use once the editor runs, so that keeping it never slows the start.
  run.ready.then(keepForOffline);
})();
