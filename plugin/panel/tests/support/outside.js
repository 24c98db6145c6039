/*
 * Outside programs the panel tests compare against (python3, coreutils, the engine's preset
 * helper). Each lookup answers the reason to skip when the program is not there.
 */
'use strict';

const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

// Tests never touch the real home: outside programs get a temporary one.
const HOME = fs.mkdtempSync(path.join(os.tmpdir(), 'panel-tests-'));
const ENV = Object.assign({}, process.env, {
  HOME,
  XDG_CONFIG_HOME: path.join(HOME, 'config'),
  XDG_DATA_HOME: path.join(HOME, 'data'),
  XDG_CACHE_HOME: path.join(HOME, 'cache'),
  XDG_STATE_HOME: path.join(HOME, 'state'),
});
process.on('exit', () => fs.rmSync(HOME, { recursive: true, force: true }));

function which(program) {
  const r = spawnSync('sh', ['-c', 'command -v "$0"', program], { encoding: 'utf8' });
  return r.status === 0 ? r.stdout.trim() : null;
}

// Runs a program with input; throws with its error output when it fails.
function run(program, args, input, options) {
  const r = spawnSync(program, args, Object.assign({ input, env: ENV, maxBuffer: 256 << 20 },
    options || {}));
  if (r.error) throw r.error;
  if (r.status !== 0) {
    throw new Error(program + ' ' + args.join(' ') + ' failed (' + r.status + '): ' +
      String(r.stderr));
  }
  return r.stdout;
}

const python3 = () => process.env.PYTHON3 || which('python3');
const skipWithout = (program, what) => (which(program) ? false :
  program + ' is not installed: ' + what + ' is not compared');

// The engine-linked helper that writes and reads QZP1 images with the engine's own functions.
function probe() {
  const p = process.env.QZP_PROBE;
  return p && fs.existsSync(p) ? p : null;
}
const PROBE_MISSING = 'waits for the fernhollow_qzp_probe helper, built once the engine library ' +
  "declares its QZP1 preset functions (qze_preset_write / qze_preset_read) through CMake's " +
  'global property FERNHOLLOW_QZP1_LIBRARY; CTest passes its path in QZP_PROBE';

module.exports = { ENV, HOME, which, run, python3, skipWithout, probe, PROBE_MISSING };
