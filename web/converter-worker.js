'use strict';
// Runs scrtool's from-png for the page (web/converter.js) away from the editor's thread. The
// page hands over the module's script and code once, as it fetched them (so that they are
// of the page's own version); each picture then gets a fresh instance of the module, so a
// picture that ran out of memory leaves nothing behind for the next.
let compiled = null;

function setUp({ script, code }) {
  const url = URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
  importScripts(url);
  URL.revokeObjectURL(url);
  compiled = WebAssembly.compile(code);
}

// scrtool's error lines without its own name; they name the file and the cause.
const withoutProgramName = (line) => line.replace(/^scrtool: /, '');
// Its notes ("note: ...") are what it says of a picture it did convert.
const isNote = (line) => line.startsWith('note: ');

async function convert(name, bytes) {
  const code = await compiled;
  const errors = [];
  const scrtool = await self.createScrtool({
    print: () => {},
    printErr: (line) => errors.push(withoutProgramName(line)),
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(code, imports).then((instance) => receive(instance, code));
      return {};
    },
  });
  const { FS } = scrtool;
  FS.mkdir('/in');
  FS.mkdir('/out');
  FS.chdir('/in');
  FS.writeFile(name, bytes);
  const out = '/out/PICTURE.SCR';
  let status;
  try {
    status = scrtool.callMain(['from-png', name, out]);
  } catch (error) {
    // The module aborts when it cannot grow its memory any further.
    throw new Error(`${name} needs more memory than the page can give (${error.message || error})`);
  }
  if (status !== 0) throw new Error(errors.join(' ') || `scrtool ended with status ${status}`);
  // This runtime's umask starts at 0777, so scrtool's file has no permission bits.
  FS.chmod(out, 0o644);
  return { scr: FS.readFile(out), notes: errors.filter(isNote) };
}

self.onmessage = async ({ data }) => {
  if (data.script) {
    setUp(data);
    return;
  }
  const { id, name, bytes } = data;
  try {
    const { scr, notes } = await convert(name, bytes);
    self.postMessage({ id, scr, notes }, [scr.buffer]);
  } catch (error) {
    self.postMessage({ id, error: String(error.message || error) });
  }
};
