'use strict';
// Photos into pictures, in the page: scrtool's from-png with no options, compiled to
// WebAssembly (the same bytes as the native tool gives), run in a worker. Nothing of it is
// fetched until the first photo arrives.
//   fourplaneConverter.photoKind(bytes)     'PNG', 'JPEG' or null, by the file's first bytes
//   fourplaneConverter.convertPicture(bytes, name)  a promise of the .scr bytes, or of an
//                                           Error that names the file and the cause
//   fourplaneConverter.convertNoted(bytes, name)    the same, as { scr, notes }: notes are
//                                           what scrtool said of the picture ("note: ...")
// (The name it goes under is the editor's rule's, which the page asks of the editor.)
window.fourplaneConverter = (() => {
  const signatures = {
    PNG: [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a],
    JPEG: [0xff, 0xd8, 0xff],
  };

  function photoKind(bytes) {
    for (const [kind, signature] of Object.entries(signatures)) {
      if (signature.every((byte, i) => bytes[i] === byte)) return kind;
    }
    return null;
  }

  // A name the editor loads: up to 8 of these characters, then .scr, and no DOS device. (The
  // DOS rules also take codes 128 to 255, but the page types a name as keys, in ASCII.)
  let worker = null;
  let requests = 0;
  const waiting = new Map();

  async function fetchBytes(name) {
    let response;
    try {
      response = await fetch(name);
    } catch {
      throw new Error(`the converter's ${name} could not be loaded (no connection)`);
    }
    if (!response.ok) throw new Error(`the converter's ${name} could not be loaded (HTTP ${response.status})`);
    return new Uint8Array(await response.arrayBuffer());
  }

  // The page fetches the module itself: its requests are answered from the page's own
  // version, where a worker's would not be.
  async function startWorker() {
    const [script, code] = await Promise.all([fetchBytes('scrtool.js'), fetchBytes('scrtool.wasm')]);
    const started = new Worker('converter-worker.js');
    started.onmessage = ({ data }) => {
      const request = waiting.get(data.id);
      waiting.delete(data.id);
      if (data.error) request.reject(new Error(data.error));
      else request.resolve({ scr: data.scr, notes: data.notes });
    };
    started.onerror = (event) => {
      event.preventDefault();
      for (const request of waiting.values()) {
        request.reject(new Error(`the converter stopped (${event.message || 'no reason given'})`));
      }
      waiting.clear();
      worker = null;
    };
    started.postMessage({ script, code }, [script.buffer, code.buffer]);
    return started;
  }

  async function convertNoted(bytes, fileName = 'picture') {
    const kind = photoKind(bytes);
    if (!kind) throw new Error(`${fileName} is not a PNG or JPEG image`);
    if (!worker) worker = startWorker();
    const started = worker;
    let running;
    try {
      running = await started;
    } catch (error) {
      if (worker === started) worker = null;
      throw error;
    }
    const id = ++requests;
    // A name the module's file system takes: no folders in it.
    const name = fileName.replace(/[/\\\0]/g, '_').replace(/^\.*$/, 'picture');
    const copy = new Uint8Array(bytes);
    return new Promise((resolve, reject) => {
      waiting.set(id, { resolve, reject });
      running.postMessage({ id, name, bytes: copy }, [copy.buffer]);
    });
  }

  const convertPicture = async (bytes, fileName) => (await convertNoted(bytes, fileName)).scr;

  return { photoKind, convertPicture, convertNoted };
})();
