'use strict';
// The page's drive: one store in the browser for every tab of the page (IndexedDB, each file
// a record of its own, every write one transaction), and for each run of the editor the folder
// of the module's memory file system that the program reads and writes, kept coherent with the
// store. Nothing is written back but what the program or the user changed, so a tab never
// puts a stale copy over another tab's file. Where the browser refuses storage, the same
// drive lives in the page's memory.
const fourplaneDrive = (() => {
  const databaseName = 'fourplane-drive';
  const lockName = 'fourplane-drive';
  // Where the page kept the drive before, as a copy of the whole folder: read once, so that
  // no picture is lost on the way.
  const oldDatabase = '/drive';
  const oldFolder = '/drive/';
  // The modification time of a file in the folder that holds what the store holds: the
  // program's writes give it the time of day.
  const clean = 0;

  const tabId = crypto.getRandomValues(new Uint32Array(1))[0].toString(36);
  let stampCount = 0;
  // Each stored version of a file has a stamp of its own, so a tab knows which files another
  // tab has changed without reading them.
  const newStamp = () => `${Date.now().toString(36)}.${tabId}.${(stampCount += 1).toString(36)}`;

  // Why the store failed, in words for the page and the trace.
  function storageProblem(error) {
    if (error && error.name === 'QuotaExceededError') return "the browser's storage is full";
    const what = error && error.name ? `${error.name}: ${error.message}` : String(error);
    return `the browser could not store it (${what})`;
  }

  // One transaction: body(transaction, setResult) makes its requests; resolves with the
  // result once the transaction has committed, rejects with why it did not.
  function transact(db, stores, mode, body) {
    return new Promise((resolve, reject) => {
      let result;
      let thrown = null;
      let transaction;
      try {
        transaction = db.transaction(stores, mode,
          mode === 'readwrite' ? { durability: 'strict' } : undefined);
      } catch (error) {
        reject(error);
        return;
      }
      transaction.oncomplete = () => resolve(result);
      transaction.onabort = () => reject(thrown || transaction.error ||
        new DOMException('The browser gave the transaction up', 'AbortError'));
      try {
        body(transaction, (value) => { result = value; });
      } catch (error) {
        // Whatever was asked before the failure is undone with the rest.
        thrown = error;
        try { transaction.abort(); } catch { /* already over */ }
      }
    });
  }

  function openDatabase() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open(databaseName, 1);
      request.onupgradeneeded = () => {
        const db = request.result;
        // catalog: name -> { stamp, size }; files: name -> bytes; meta: what was done once.
        for (const store of ['catalog', 'files', 'meta']) {
          if (!db.objectStoreNames.contains(store)) db.createObjectStore(store);
        }
      };
      request.onsuccess = () => {
        const db = request.result;
        // A newer page asking for a new layout gets it; this one then stops storing.
        db.onversionchange = () => db.close();
        resolve(db);
      };
      request.onerror = () => reject(request.error);
    });
  }

  const isSampleName = (name, sample) => name.toUpperCase() === sample;

  class IndexedStore {
    constructor(db) { this.db = db; }

    get kept() { return true; }

    // name -> { stamp, size } of every stored file.
    list() {
      return transact(this.db, ['catalog'], 'readonly', (transaction, setResult) => {
        const catalog = transaction.objectStore('catalog');
        const names = catalog.getAllKeys();
        const entries = catalog.getAll();
        entries.onsuccess = () => {
          setResult(new Map(names.result.map((name, i) => [name, entries.result[i]])));
        };
      });
    }

    // name -> bytes of those of the names that are stored.
    read(names) {
      return transact(this.db, ['files'], 'readonly', (transaction, setResult) => {
        const found = new Map();
        const files = transaction.objectStore('files');
        for (const name of names) {
          const request = files.get(name);
          request.onsuccess = () => {
            if (request.result !== undefined) found.set(name, new Uint8Array(request.result));
          };
        }
        setResult(found);
      });
    }

    // Stores the files ({ name, bytes }) all in one transaction: { stored: true, stamps }, or
    // { stored: false } when replace is false and a name is taken (nothing is stored then).
    async write(files, { replace }) {
      const stamps = files.map(() => newStamp());
      try {
        await transact(this.db, ['catalog', 'files'], 'readwrite', (transaction) => {
          const catalog = transaction.objectStore('catalog');
          const contents = transaction.objectStore('files');
          files.forEach(({ name, bytes }, i) => {
            const entry = { stamp: stamps[i], size: bytes.length };
            if (replace) catalog.put(entry, name);
            else catalog.add(entry, name);
            contents.put(bytes, name);
          });
        });
      } catch (error) {
        if (error && error.name === 'ConstraintError') return { stored: false };
        throw error;
      }
      return { stored: true, stamps };
    }

    // Whether the sample is still to be put in: never yet, and no file of its name is there.
    needsSample(name) {
      return transact(this.db, ['meta', 'catalog'], 'readonly', (transaction, setResult) => {
        const placed = transaction.objectStore('meta').get('sample placed');
        placed.onsuccess = () => {
          if (placed.result) {
            setResult(false);
            return;
          }
          const names = transaction.objectStore('catalog').getAllKeys();
          names.onsuccess = () => setResult(!names.result.some((stored) => isSampleName(stored, name)));
        };
      });
    }

    // Puts the sample in once in the drive's life (the mark stays), never over a file of
    // its name.
    placeSampleOnce(name, bytes) {
      return transact(this.db, ['meta', 'catalog', 'files'], 'readwrite', (transaction) => {
        const meta = transaction.objectStore('meta');
        const placed = meta.get('sample placed');
        placed.onsuccess = () => {
          if (placed.result) return;
          const catalog = transaction.objectStore('catalog');
          const names = catalog.getAllKeys();
          names.onsuccess = () => {
            if (!names.result.some((stored) => isSampleName(stored, name))) {
              catalog.add({ stamp: newStamp(), size: bytes.length }, name);
              transaction.objectStore('files').put(bytes, name);
            }
            meta.put(true, 'sample placed');
          };
        };
      });
    }

    // The files the page kept before in its old store, put in once, never over a file.
    async takeOldDrive() {
      const done = await transact(this.db, ['meta'], 'readonly', (transaction, setResult) => {
        const request = transaction.objectStore('meta').get('old drive taken');
        request.onsuccess = () => setResult(Boolean(request.result));
      });
      if (done) return;
      for (const file of await oldDriveFiles()) await this.write([file], { replace: false });
      await transact(this.db, ['meta'], 'readwrite', (transaction) => {
        transaction.objectStore('meta').put(true, 'old drive taken');
      });
    }
  }

  // The drive in the page's memory, for a browser that keeps nothing: the same calls.
  class MemoryStore {
    constructor() { this.files = new Map(); }

    get kept() { return false; }

    async list() {
      return new Map([...this.files].map(([name, file]) => [name,
        { stamp: file.stamp, size: file.bytes.length }]));
    }

    async read(names) {
      const found = new Map();
      for (const name of names) {
        if (this.files.has(name)) found.set(name, this.files.get(name).bytes.slice());
      }
      return found;
    }

    async write(files, { replace }) {
      if (!replace && files.some(({ name }) => this.files.has(name))) return { stored: false };
      const stamps = files.map(() => newStamp());
      files.forEach(({ name, bytes }, i) => {
        this.files.set(name, { stamp: stamps[i], bytes: bytes.slice() });
      });
      return { stored: true, stamps };
    }

    async needsSample(name) {
      return !this.samplePlaced && ![...this.files.keys()].some((stored) => isSampleName(stored, name));
    }

    async placeSampleOnce(name, bytes) {
      if (await this.needsSample(name)) await this.write([{ name, bytes }], { replace: false });
      this.samplePlaced = true;
    }

    async takeOldDrive() {}
  }

  // The regular files of the old store's folder ({ name, bytes }); none when there is none.
  async function oldDriveFiles() {
    if (!indexedDB.databases) return [];
    if (!(await indexedDB.databases()).some((known) => known.name === oldDatabase)) return [];
    const db = await new Promise((resolve, reject) => {
      const request = indexedDB.open(oldDatabase);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    try {
      if (!db.objectStoreNames.contains('FILE_DATA')) return [];
      const entries = await transact(db, ['FILE_DATA'], 'readonly', (transaction, setResult) => {
        const store = transaction.objectStore('FILE_DATA');
        const paths = store.getAllKeys();
        const values = store.getAll();
        values.onsuccess = () => setResult(paths.result.map((path, i) => [path, values.result[i]]));
      });
      const regularFile = 0o100000;
      return entries
        .filter(([path, entry]) => typeof path === 'string' && path.startsWith(oldFolder) &&
          entry && entry.contents && (entry.mode & 0o170000) === regularFile)
        .map(([path, entry]) => ({ name: path.slice(oldFolder.length), bytes: new Uint8Array(entry.contents) }))
        // Hidden names were a capture's files on their way; a DOS name never starts so.
        .filter(({ name }) => name && !name.includes('/') && !name.startsWith('.'));
    } finally {
      db.close();
    }
  }

  // The drive of this page, shared by its runs: the store, the lock every tab takes, and the
  // word between tabs that one of them wrote.
  class Drive {
    constructor() {
      this.listeners = [];
      this.refused = null;
      this.channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(lockName) : null;
      if (this.channel) this.channel.onmessage = () => this.changed();
      this.opened = this.open();
    }

    async open() {
      try {
        this.store = new IndexedStore(await openDatabase());
      } catch (error) {
        // Site data blocked, or a private window that keeps none: the editor still runs.
        this.refused = error;
        this.store = new MemoryStore();
      }
      return this.store;
    }

    // The store, set up once: the old drive taken over. Problems on the way are told through
    // problem(text); the store is usable whatever happened.
    ready(problem) {
      if (!this.setUp) {
        this.setUp = this.opened.then(async (store) => {
          try {
            await this.locked(() => store.takeOldDrive());
          } catch (error) {
            problem(`The drive could not be set up: ${storageProblem(error)}.`);
          }
          return store;
        });
      }
      return this.setUp;
    }

    // The sample put in once in the drive's life, its bytes fetched (sampleBytes(), a promise)
    // only when it is still to be put in: true when it was put in now. Done once per page.
    placeSample(sampleName, sampleBytes, problem) {
      if (!this.samplePlaced) {
        this.samplePlaced = this.setUp.then(async (store) => {
          try {
            if (!(await store.needsSample(sampleName))) return false;
            const bytes = await sampleBytes();
            await this.locked(() => store.placeSampleOnce(sampleName, bytes));
            return true;
          } catch (error) {
            problem(`The sample picture could not be put into the drive: ${storageProblem(error)}.`);
            return false;
          }
        });
      }
      return this.samplePlaced;
    }

    // Runs action holding the drive's lock (every tab's); browsers without locks (pages not
    // served from a secure origin) run it as it comes, and the store's writes that never
    // replace keep numbers apart all the same.
    locked(action) {
      if (!navigator.locks) return action();
      return navigator.locks.request(lockName, action);
    }

    // Takes the lock until the function it resolves to is called.
    lock() {
      if (!navigator.locks) return Promise.resolve(() => {});
      return new Promise((granted) => {
        navigator.locks.request(lockName, () => new Promise((release) => granted(release)));
      });
    }

    // Tells the other tabs what this one stored.
    announce(names) {
      if (this.channel) this.channel.postMessage({ stored: names });
    }

    onChange(listener) { this.listeners.push(listener); }

    changed() {
      for (const listener of this.listeners) listener();
    }
  }

  // The folder dir of one run's file system, as the program sees the drive. Files come in
  // marked clean (modification time 0): a file the program writes or creates gets the time
  // of day, and only such a file is ever stored back.
  class Mirror {
    constructor(FS, dir, store, announce, problem) {
      this.FS = FS;
      this.dir = dir;
      this.store = store;
      this.announce = announce;
      this.problem = problem;
      this.known = new Map();  // name -> the stamp of the stored version the folder holds
      this.failed = new Map();  // name -> the modification time whose storing failed
      this.behind = false;  // a stored change waits for the program to close its file
      this.queue = Promise.resolve();
    }

    path(name) { return `${this.dir}/${name}`; }

    names() {
      return this.FS.readdir(this.dir).filter((name) => name !== '.' && name !== '..' &&
        this.FS.isFile(this.FS.stat(this.path(name)).mode));
    }

    isOpen(name) {
      const path = this.path(name);
      return this.FS.streams.some((stream) => stream && stream.path === path);
    }

    changedHere(name) {
      return this.FS.stat(this.path(name)).mtime.getTime() !== clean;
    }

    // A file that the store's version may overwrite: one the program neither changed nor
    // holds open.
    mayTake(name) {
      if (!this.names().includes(name)) return true;
      return !this.changedHere(name) && !this.isOpen(name);
    }

    // One at a time: refreshing and storing never interleave.
    serial(step) {
      const next = this.queue.then(step);
      this.queue = next.catch(() => {});
      return next;
    }

    load() { return this.refresh(); }

    // Takes in what the store holds that differs from the folder.
    refresh() { return this.serial(() => this.takeStored()); }

    async takeStored() {
      this.behind = false;
      const listed = await this.store.list();
      const wanted = [...listed.keys()].filter((name) => this.known.get(name) !== listed.get(name).stamp);
      const takeable = wanted.filter((name) => this.mayTake(name));
      this.behind = takeable.length < wanted.length;
      const contents = takeable.length ? await this.store.read(takeable) : new Map();
      for (const [name, bytes] of contents) {
        if (this.mayTake(name)) this.put(name, bytes, listed.get(name).stamp);
        else this.behind = true;
      }
      for (const name of [...this.known.keys()]) {
        if (!listed.has(name) && this.names().includes(name) && this.mayTake(name)) {
          this.FS.unlink(this.path(name));
          this.known.delete(name);
        }
      }
    }

    put(name, bytes, stamp) {
      if (!name || name.includes('/') || name === '.' || name === '..') return;
      const path = this.path(name);
      this.FS.writeFile(path, bytes);
      this.FS.utime(path, clean, clean);
      this.known.set(name, stamp);
    }

    // Files just stored by this page: into the folder, unless the program holds one open.
    take(files, stamps) {
      files.forEach(({ name, bytes }, i) => {
        if (this.isOpen(name)) this.behind = true;
        else this.put(name, bytes, stamps[i]);
      });
    }

    // Stores what the program changed (a write, a new file); a failure is told once for each
    // change, and the file is tried again when the program next changes it.
    flush() { return this.serial(() => this.storeChanged()); }

    // Starts storing the program's changes unless that is already under way.
    flushSoon() {
      if (this.flushing) return;
      this.flushing = this.flush().finally(() => { this.flushing = null; });
    }

    async storeChanged() {
      const changed = [];
      for (const name of this.names()) {
        const path = this.path(name);
        const time = this.FS.stat(path).mtime.getTime();
        if (time === clean || this.failed.get(name) === time) continue;
        changed.push({ name, bytes: this.FS.readFile(path), time });
        // Clean from here: a write while the store works makes it changed again.
        this.FS.utime(path, clean, clean);
      }
      const rewritten = changed.filter(({ name }) => this.known.has(name));
      if (rewritten.length) await this.storeBack(rewritten, true);
      // A file the program created (it opens a name that is not there) never goes over one
      // of that name that another tab stored meanwhile: the stored one is taken in instead.
      for (const file of changed.filter(({ name }) => !this.known.has(name))) {
        await this.storeBack([file], false);
      }
    }

    async storeBack(files, replace) {
      try {
        const { stored, stamps } = await this.store.write(files, { replace });
        if (!stored) {
          this.behind = true;
          return;
        }
        files.forEach(({ name }, i) => {
          this.known.set(name, stamps[i]);
          this.failed.delete(name);
        });
        this.announce(files.map(({ name }) => name));
      } catch (error) {
        for (const { name, time } of files) {
          this.failed.set(name, time);
          if (this.names().includes(name) && !this.changedHere(name)) {
            this.FS.utime(this.path(name), time, time);
          }
        }
        const names = files.map(({ name }) => name).join(', ');
        this.problem(`${names} could not be kept in the drive: ${storageProblem(error)}.`);
      }
    }
  }

  return { Drive, Mirror, storageProblem };
})();
