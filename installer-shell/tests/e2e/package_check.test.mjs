// The package check of the real Linux shell: no display at all (it opens no
// window), the report on standard output, the status, and no file changed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, existsSync, rmSync, writeFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { scratchFolder, shellBinary } from './shell_session.mjs';
import { samplePackage, tree, unlessBuilt } from './sample_files.mjs';

const skip = existsSync(shellBinary) ? unlessBuilt([join(samplePackage, 'worker-uninstall.exe')], 'the sample package is not built') : 'the shell is not built';

function check(...args) {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const run = spawnSync(shellBinary, ['--check-package', ...args], { env, encoding: 'utf8', timeout: 30000 });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

test('the sample package is clean', { skip }, () => {
  const before = tree(samplePackage);
  const run = check(samplePackage);
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /проблем не найдено/);
  assert.equal(run.stderr, '');
  assert.deepEqual(tree(samplePackage), before);
});

test('a package with several slips gets all of them at once, in the order of the file', { skip }, () => {
  const folder = join(scratchFolder('installer-e2e-check-'), 'package');
  cpSync(samplePackage, folder, { recursive: true });
  const text = readFileSync(join(folder, 'package.json'), 'utf8')
    .replace('"version": "1.2"', '"version": "1.2.0.1"')
    .replace('"selected": true', '"selected": "true"')
    .replace('"masculine",', '"male",')
    .replace('"https://t.example.org/mayak_translations"', '"t.example.org/mayak_translations"')
    .replace('"steamAppId": "3141590"', '"steamAppId": "3141 590"')
    .replace('"executable": "bin/Game.exe"', '"executable": "../bin/Game.exe"');
  writeFileSync(join(folder, 'package.json'), text);
  writeFileSync(join(folder, 'art.webp'), Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex'));
  rmSync(join(folder, 'worker-uninstall.exe'));
  const before = tree(folder);

  const run = check(folder);
  assert.equal(run.status, 1, run.stdout + run.stderr);
  const places = run.stdout.split('\n').filter((line) => /^\S+(#|: )/.test(line)).map((line) => line.split(': ')[0]);
  assert.deepEqual(places, [
    'package.json#/version',
    'package.json#/components/0/selected',
    'package.json#/genders/0',
    'package.json#/links/telegram',
    'package.json#/game/steamAppId',
    'package.json#/game/executable',
    'art.webp',
    'worker-uninstall.exe',
  ]);
  assert.match(run.stdout, /art\.webp: это картинка PNG/);
  assert.match(run.stdout, /проблем — 8/);

  const json = check(folder, '--json');
  assert.equal(json.status, 1);
  const report = JSON.parse(json.stdout);
  assert.equal(report.status, 1);
  assert.deepEqual(report.findings.map((finding) => finding.pointer ?? `${finding.line}:${finding.column}`).slice(0, 6),
    ['/version', '/components/0/selected', '/genders/0', '/links/telegram', '/game/steamAppId', '/game/executable']);
  assert.ok(report.findings.every((finding) => finding.problem && finding.effect));

  // A removal-only package needs no removal worker.
  assert.equal(check(folder, '--mode', 'uninstall').stdout.includes('worker-uninstall.exe'), false);
  assert.deepEqual(tree(folder), before);
});

test('a syntax error is placed by line and column', { skip }, () => {
  const folder = join(scratchFolder('installer-e2e-check-'), 'package');
  cpSync(samplePackage, folder, { recursive: true });
  writeFileSync(join(folder, 'package.json'), '{\n  "title": "x",\n  "version": 1.2.\n}\n');
  const run = check(folder, '--json');
  assert.equal(run.status, 1);
  const [finding] = JSON.parse(run.stdout).findings;
  assert.deepEqual([finding.file, finding.line, finding.column], ['package.json', 3, 17]);
});

test('a folder that cannot be read ends with status 2', { skip }, () => {
  const missing = join(scratchFolder('installer-e2e-check-'), 'nowhere');
  const run = check(missing);
  assert.equal(run.status, 2);
  assert.equal(run.stdout, '');
  assert.match(run.stderr, /не читается/);
  const json = check(missing, '--json');
  assert.equal(json.status, 2);
  assert.equal(JSON.parse(json.stdout).status, 2);
});
