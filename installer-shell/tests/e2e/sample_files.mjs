// The built samples and what the end-to-end tests do with files: a fresh
// copy of the sample game, a whole tree as data, the processes of a program.
import { cpSync, existsSync, readdirSync, readFileSync, readlinkSync, realpathSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { scratchFolder, buildDir } from './shell_session.mjs';

export const samples = join(buildDir, 'samples');
export const samplePackage = join(samples, 'package');
export const sampleEngine = join(samples, 'engine/lumetra-engine');
// The environment that makes the engine pause 250 ms after every file, for
// tests that watch the page's progress of the sample's few small files;
// without it the whole job is over before the page's first look.
export const watchableEngine = { LUMETRA_ENGINE_STEP_DELAY_MS: '250' };

// The `skip` option of tests that need built samples: false when every
// path exists, otherwise the reason to skip. Under CI=true a missing sample
// is a broken build, so the test file fails instead of skipping.
export function unlessBuilt(paths, reason) {
  if (paths.every((path) => existsSync(path))) return false;
  if (process.env.CI === 'true') throw new Error(`${reason}; under CI=true that fails rather than skips`);
  return reason;
}

// A copy of the sample game in a scratch folder of its own.
export function sampleGame() {
  const folder = join(scratchFolder('installer-e2e-game-'), 'Game');
  cpSync(join(samples, 'game'), folder, { recursive: true });
  return folder;
}

// relative path -> content (base64) or '<folder>', for the whole tree.
export function tree(root) {
  const files = {};
  const walk = (folder) => {
    for (const name of readdirSync(folder)) {
      const path = join(folder, name);
      if (statSync(path).isDirectory()) {
        files[relative(root, path)] = '<folder>';
        walk(path);
      } else {
        files[relative(root, path)] = readFileSync(path).toString('base64');
      }
    }
  };
  walk(root);
  return files;
}

// Ids of the running processes whose image is `program`.
export function processesOf(program) {
  const wanted = realpathSync(program);
  return readdirSync('/proc').filter((name) => /^\d+$/.test(name)).filter((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === wanted;
    } catch {
      return false;
    }
  }).map(Number);
}
