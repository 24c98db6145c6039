// Runs an add-in module in Node's own WebAssembly for each request on the command line's JSON
// list, and prints one line per answer: the answer's bytes in hexadecimal (or "trap: <text>").
import { readFileSync } from 'node:fs';

const [, , modulePath, requestsPath] = process.argv;
const module = new WebAssembly.Module(readFileSync(modulePath));
const requests = JSON.parse(readFileSync(requestsPath, 'utf8'));
for (const request of requests) {
  try {
    const { exports } = new WebAssembly.Instance(module, {});
    const bytes = Buffer.from(request, 'utf8');
    const at = exports.ortle_alloc(bytes.length) >>> 0;
    new Uint8Array(exports.memory.buffer, at, bytes.length).set(bytes);
    const locator = BigInt.asUintN(64, exports.ortle_run(at, bytes.length));
    const address = Number(locator >> 32n);
    const length = Number(locator & 0xffffffffn);
    console.log(Buffer.from(new Uint8Array(exports.memory.buffer, address, length)).toString('hex'));
  } catch (e) {
    console.log(`trap: ${e.message}`);
  }
}
