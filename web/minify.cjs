// Makes a script of the page smaller for the wire: terser (Debian's node-terser) compresses it
// and shortens its local names; what other scripts see by name stays as it is.
// usage: node minify.cjs IN OUT
const { readFileSync, writeFileSync } = require('node:fs');
const { minify } = require('terser');

const [input, output] = process.argv.slice(2);
minify(readFileSync(input, 'utf8'), { compress: true, mangle: true }).then(
  (result) => writeFileSync(output, result.code),
  (error) => {
    console.error(`minify.cjs: ${input}: ${error.message}`);
    process.exit(1);
  });
