// A Windows engine on the real Linux shell: the Windows build of the sample
// engine (and of the package's removal worker) runs through Wine, installs
// the sample translation into the Windows build's game, starts that game
// through Wine and sees it run, and removes the translation again; Wine's prefix is made on
// first use; Proton found under Steam stands in for a missing `wine`; and
// without either the player is told what to install.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import { startShell, scratchFolder, repoRoot } from './shell_session.mjs';
import { sampleGame, tree, unlessBuilt } from './sample_files.mjs';

const windowsSamples = process.env.INSTALLER_WINDOWS_SAMPLES ?? join(repoRoot, 'build/windows/samples');
const windowsEngine = join(windowsSamples, 'engine/lumetra-engine.exe');
const windowsPackage = join(windowsSamples, 'package');
const wine = spawnSync('sh', ['-c', 'command -v wine'], { encoding: 'utf8' }).stdout.trim();
const webDriver = spawnSync('sh', ['-c', 'command -v WebKitWebDriver'], { encoding: 'utf8' }).stdout.trim();

const skip = wine === '' ? 'wine is not installed on this machine'
  : unlessBuilt([windowsEngine, join(windowsPackage, 'worker-uninstall.exe'), join(windowsSamples, 'game/bin/Game.exe')],
    'the Windows build of the sample engine is missing (build it with: cmake --preset windows && cmake --build --preset windows --target sample_package sample_game_program_layout)');

const wineMissing = 'Нужен Wine или Proton. Установите Wine: sudo apt install wine (Debian, Ubuntu), sudo dnf install wine '
  + '(Fedora), sudo pacman -S wine (Arch); на Steam Deck — Proton в библиотеке Steam';

// One data folder for the whole file: the prefix is made once, by the first test.
const dataHome = scratchFolder('installer-e2e-data-');

// A folder for $PATH holding only what the end-to-end run itself needs
// (the WebDriver server), so that `wine` is not on the path.
function pathWithoutWine() {
  const bin = scratchFolder('installer-e2e-bin-');
  symlinkSync(webDriver, join(bin, 'WebKitWebDriver'));
  return bin;
}

async function openInstaller(t, env = {}, args = []) {
  const shell = await startShell({
    args: ['--assets', windowsPackage, '--engine', windowsEngine, ...args],
    env: { HOME: scratchFolder('installer-e2e-home-'), XDG_DATA_HOME: dataHome, XDG_CONFIG_HOME: '',
      ProgramData: scratchFolder('installer-e2e-empty-'), TMPDIR: scratchFolder('installer-e2e-tmp-'), ...env },
  });
  t.after(() => shell.close());
  return shell;
}

// Ids of the Wine processes whose first argument is `program` (Wine shows
// the path it was given: the Linux one, or Wine's drive form).
function wineProcessesOf(program) {
  const wanted = [program, `Z:${program.replaceAll('/', '\\')}`];
  return readdirSync('/proc').filter((name) => /^\d+$/.test(name)).filter((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`).includes('wine')
        && wanted.includes(readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0]);
    } catch {
      return false;
    }
  }).map(Number);
}

// Calls a command and waits for its answer by polling the page, since
// Wine's first start may take longer than one WebDriver script may run.
async function call(shell, command, args, limitMs = 300000) {
  await shell.script(`window.__answer = null;
    window.installer.invoke(arguments[0], arguments[1]).then(
      (value) => { window.__answer = { ok: true, value }; }, (error) => { window.__answer = { ok: false, error }; });`,
  [command, args]);
  const end = Date.now() + limitMs;
  for (;;) {
    const answer = await shell.script('return window.__answer;');
    if (answer) return answer;
    if (Date.now() > end) throw new Error(`${command}: no answer within ${limitMs} ms`);
    await new Promise((r) => setTimeout(r, 250));
  }
}

// The folder inspected: a valid game, its path in the Linux form.
async function inspectValid(shell, game) {
  const inspected = await call(shell, 'inspect_game', { path: game });
  assert.equal(inspected.ok, true, JSON.stringify(inspected));
  assert.equal(inspected.value.valid, true, JSON.stringify(inspected));
  assert.equal(inspected.value.path, game);
}

// The game started through the page's command, seen running under Wine,
// then ended.
async function launchAndEnd(shell, game) {
  const launched = await call(shell, 'launch_game', {}, 60000);
  assert.deepEqual(launched, { ok: true, value: null });
  const running = wineProcessesOf(join(game, 'bin/Game.exe'));
  assert.ok(running.length > 0, 'a Wine process runs the game');
  running.forEach((pid) => process.kill(pid, 'SIGKILL'));
}

// The sample translation installed (feminine, with a backup) and removed
// again through the page's command, each checked to have succeeded.
async function install(shell, game) {
  const installed = await call(shell, 'run_operation', { operation: 'install', path: game, gender: 'feminine', backup: true });
  assert.equal(installed.ok, true, JSON.stringify(installed));
  assert.equal(installed.value.status, 'success', JSON.stringify(installed));
  return installed.value;
}
async function remove(shell, game) {
  const removed = await call(shell, 'run_operation', { operation: 'uninstall', path: game, gender: '', backup: false });
  assert.equal(removed.ok, true, JSON.stringify(removed));
  assert.equal(removed.value.status, 'success', JSON.stringify(removed));
}

// A stand-in `wine` at `file` that notes each prefix and program it is
// given in `runs`, then runs this machine's Wine in the installer's prefix
// (the player's prefixes of these tests are no real ones).
function recordingWine(file, runs) {
  writeFileSync(file, `#!/bin/sh
printf '%s|%s\\n' "$WINEPREFIX" "$1" >> ${JSON.stringify(runs)}
WINEPREFIX=${JSON.stringify(join(dataHome, 'lumetra-installer/wine'))} exec ${JSON.stringify(wine)} "$@"
`, { mode: 0o755 });
}

test('the Windows sample engine installs and removes the translation through Wine', { skip }, async (t) => {
  // The Windows build's game: its program is a Windows one.
  const game = join(scratchFolder('installer-e2e-game-'), 'Game');
  cpSync(join(windowsSamples, 'game'), game, { recursive: true });
  const pristine = tree(game);
  const shell = await openInstaller(t);
  await shell.record('installer-progress');

  const inspected = await call(shell, 'inspect_game', { path: game });
  assert.equal(inspected.ok, true, JSON.stringify(inspected));
  assert.equal(inspected.value.valid, true);
  // The engine's own game_root comes back in the Linux form.
  assert.equal(inspected.value.path, game);
  assert.equal(inspected.value.platform, 'Отдельная игра');
  const first = await shell.events('installer-progress');
  assert.equal(first[0]?.phase, 'wine', `the prefix was made with a progress line first: ${JSON.stringify(first)}`);

  const installed = await install(shell, game);
  assert.equal(installed.installedVersion, '1.2');
  assert.equal(installed.path, game);
  assert.notDeepEqual(tree(game), pristine);
  const phases = (await shell.events('installer-progress')).map((e) => e.phase);
  assert.equal(phases.filter((p) => p === 'wine').length, 1, `the prefix is made once: ${JSON.stringify(phases)}`);
  assert.ok(phases.includes('copy'), JSON.stringify(phases));

  // The game, a Windows program as well, starts through the same Wine, and
  // its start is confirmed by the Wine process that runs it.
  await launchAndEnd(shell, game);

  // The package's removal worker is a Windows program too.
  await remove(shell, game);
  assert.deepEqual(tree(game), pristine);
});

// A locale name the player's settings may give but this system has not
// generated (SteamOS ships few): the first of these that is missing here.
const localeList = spawnSync('locale', ['-a'], { encoding: 'utf8' }).stdout.toLowerCase().replaceAll('-', '');
const ungeneratedLocale = ['ru_RU.UTF-8', 'uk_UA.UTF-8', 'be_BY.UTF-8', 'kk_KZ.UTF-8']
  .find((name) => !localeList.includes(name.toLowerCase().replaceAll('-', '')));

test('a game in a Cyrillic folder installs and starts under a locale that is not generated',
  { skip: skip || (ungeneratedLocale ? false : 'every candidate locale is generated here') }, async (t) => {
    const game = join(scratchFolder('installer-e2e-game-'), 'Игры', 'Моя игра');
    cpSync(join(windowsSamples, 'game'), game, { recursive: true });
    const shell = await openInstaller(t, { LANG: ungeneratedLocale, LC_ALL: '', LC_CTYPE: '' });
    await inspectValid(shell, game);
    await install(shell, game);
    await launchAndEnd(shell, game);
  });

// The headers of a 32-bit Windows program (PE32, one section), as a
// linker lays them out: enough for the shell to tell its kind.
function program32() {
  const bytes = Buffer.alloc(0x400);
  bytes.write('MZ', 0, 'latin1');
  bytes.writeUInt32LE(0x40, 0x3c);
  bytes.write('PE\0\0', 0x40, 'latin1');
  bytes.writeUInt16LE(0x14c, 0x44);
  bytes.writeUInt16LE(1, 0x46);
  bytes.writeUInt16LE(224, 0x54);
  bytes.writeUInt16LE(0x10b, 0x58);
  return bytes;
}

const wine32Missing = 'Программа перевода 32-разрядная, а у Wine нет 32-разрядной части. В Debian и Ubuntu: sudo dpkg '
  + '--add-architecture i386 && sudo apt update && sudo apt install wine32:i386';

test('a 32-bit engine on a Wine without its 32-bit part is refused with the package to install', { skip }, async (t) => {
  // This machine's Wine, as the first test made its prefix: without a
  // 32-bit system there, this Wine runs 64-bit programs only.
  if (existsSync(join(dataHome, 'lumetra-installer/wine/drive_c/windows/syswow64/kernel32.dll'))) {
    t.skip('this machine\'s Wine runs 32-bit programs');
    return;
  }
  const engine = join(scratchFolder('installer-e2e-engine32-'), 'lumetra-sample-engine.exe');
  writeFileSync(engine, program32());
  const ownData = scratchFolder('installer-e2e-data32-');
  const game = sampleGame();
  const pristine = tree(game);
  const shell = await startShell({
    args: ['--assets', windowsPackage, '--engine', engine, '--game-root', game],
    env: { HOME: scratchFolder('installer-e2e-home-'), XDG_DATA_HOME: ownData, XDG_CONFIG_HOME: '',
      ProgramData: scratchFolder('installer-e2e-empty-'), TMPDIR: scratchFolder('installer-e2e-tmp-') },
  });
  t.after(() => shell.close());
  // The page's own check of the folder at start shows the text.
  await shell.waitForText('.detail', wine32Missing, 20000);
  await shell.waitFor("return document.fonts.status === 'loaded'");
  await new Promise((r) => setTimeout(r, 500));
  shell.screenshot('wine32-missing');
  const inspected = await call(shell, 'inspect_game', { path: game });
  assert.deepEqual(inspected, { ok: false, error: wine32Missing });
  // The prefix is not taken as ready: a later run, with wine32 added, makes it again.
  const prefix = join(ownData, 'lumetra-installer/wine');
  assert.equal(existsSync(join(prefix, '.lumetra-installer-ready')), false);
  const installed = await call(shell, 'run_operation', { operation: 'install', path: game, gender: '', backup: true });
  assert.equal(installed.ok, false, JSON.stringify(installed));
  assert.equal(installed.error, wine32Missing);
  assert.deepEqual(tree(game), pristine);
});

// A Proton laid out as Steam installs it: the tool's folder with its
// `proton` script and tool manifest, and the Steam Linux Runtime the
// manifest asks for, each a tool of a library with its app manifest. The
// scripts refuse what the real ones refuse (no compat data folder, no
// Steam folder, a Proton started outside the runtime, an unknown verb) and
// then run this machine's Wine in the compat folder's prefix, the way
// Proton does.
function layOutProton(library) {
  const common = join(library, 'steamapps/common');
  const proton = join(common, 'Proton 9.0');
  const runtime = join(common, 'SteamLinuxRuntime_sniper');
  mkdirSync(proton, { recursive: true });
  mkdirSync(runtime, { recursive: true });
  writeFileSync(join(library, 'steamapps/appmanifest_1628350.acf'),
    '"AppState"\n{\n\t"appid"\t\t"1628350"\n\t"name"\t\t"Steam Linux Runtime 3.0 (sniper)"\n'
    + '\t"installdir"\t\t"SteamLinuxRuntime_sniper"\n}\n');
  writeFileSync(join(proton, 'toolmanifest.vdf'),
    '"manifest"\n{\n  "version" "2"\n  "commandline" "/proton %verb%"\n  "require_tool_appid" "1628350"\n'
    + '  "use_sessions" "1"\n  "compatmanager_layer_name" "proton"\n}\n');
  writeFileSync(join(runtime, 'toolmanifest.vdf'),
    '"manifest"\n{\n  "commandline" "/_v2-entry-point --verb=%verb% --"\n  "version" "2"\n}\n');
  writeFileSync(join(runtime, '_v2-entry-point'), `#!/bin/sh
[ "$1" = "--verb=waitforexitandrun" ] || { echo "entry point: verb $1" >&2; exit 64; }
[ "$2" = "--" ] || { echo "entry point: no -- before the command" >&2; exit 64; }
shift 2
FIXTURE_INSIDE_RUNTIME=1 exec "$@"
`, { mode: 0o755 });
  writeFileSync(join(proton, 'proton'), `#!/bin/sh
[ "$FIXTURE_INSIDE_RUNTIME" = 1 ] || { echo "proton: started outside the Steam Linux Runtime" >&2; exit 65; }
[ -n "$STEAM_COMPAT_DATA_PATH" ] || { echo "proton: No compat data path?" >&2; exit 65; }
[ -d "$STEAM_COMPAT_CLIENT_INSTALL_PATH/steamapps" ] || { echo "proton: no Steam folder" >&2; exit 65; }
[ -z "$WINEPREFIX" ] || { echo "proton: WINEPREFIX is Proton's own to set" >&2; exit 65; }
case "$1" in run|waitforexitandrun) ;; *) echo "proton: need a verb" >&2; exit 65;; esac
shift
mkdir -p "$STEAM_COMPAT_DATA_PATH/pfx"
printf '%s\\n' "$*" >> "$STEAM_COMPAT_DATA_PATH/fixture-proton.log"
WINEPREFIX="$STEAM_COMPAT_DATA_PATH/pfx" exec ${JSON.stringify(wine)} "$@"
`, { mode: 0o755 });
  return proton;
}

test('without wine on the path, Proton runs the engine and the game as Steam runs it', { skip }, async (t) => {
  const home = scratchFolder('installer-e2e-home-');
  const steam = join(home, '.steam/steam');
  mkdirSync(join(steam, 'steamapps'), { recursive: true });
  // Proton in the second library (a Steam Deck's card), as Steam puts it
  // where the first game that needed it lives.
  const card = scratchFolder('installer-e2e-card-');
  writeFileSync(join(steam, 'steamapps/libraryfolders.vdf'),
    `"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"${steam}"\n\t}\n\t"1"\n\t{\n\t\t"path"\t\t"${card}"\n\t}\n}\n`);
  layOutProton(card);
  const data = scratchFolder('installer-e2e-data-proton-');
  const game = join(scratchFolder('installer-e2e-game-'), 'Game');
  cpSync(join(windowsSamples, 'game'), game, { recursive: true });
  const shell = await openInstaller(t, { HOME: home, PATH: pathWithoutWine(), XDG_DATA_HOME: data });
  await inspectValid(shell, game);
  await install(shell, game);
  await launchAndEnd(shell, game);

  // Everything ran through Proton, in the installer's own compat folder.
  const compat = join(data, 'lumetra-installer/proton');
  const runs = readFileSync(join(compat, 'fixture-proton.log'), 'utf8').trim().split('\n');
  assert.equal(runs[0], 'wineboot --init', JSON.stringify(runs));
  assert.ok(runs.some((line) => line.startsWith(windowsEngine)), JSON.stringify(runs));
  assert.ok(runs.includes(join(game, 'bin/Game.exe')), JSON.stringify(runs));
  assert.ok(existsSync(join(compat, 'pfx/.lumetra-installer-ready')), 'the prefix is the compat folder\'s');
  assert.equal(existsSync(join(data, 'lumetra-installer/wine')), false);
});

// A game the player picks inside a bottle (a Wine prefix of its own: its
// system registry and drive_c above the game): the engine, the removal
// worker and the game run with that prefix, which the installer neither
// makes nor marks. The `wine` on the path is a stand-in that notes the
// prefix and program it is given, then runs this machine's Wine in the
// installer's prefix, as the bottle here is no real one.
test('a game picked inside a bottle runs its engine, removal worker and start in that bottle', { skip }, async (t) => {
  const bottle = join(scratchFolder('installer-e2e-bottles-'), 'Games');
  mkdirSync(join(bottle, 'drive_c/windows'), { recursive: true });
  writeFileSync(join(bottle, 'system.reg'), 'WINE REGISTRY Version 2\n');
  const game = join(bottle, 'drive_c/Games/Game');
  cpSync(join(windowsSamples, 'game'), game, { recursive: true });
  const bin = scratchFolder('installer-e2e-bin-');
  const runs = join(bin, 'wine-runs.txt');
  recordingWine(join(bin, 'wine'), runs);
  const shell = await openInstaller(t, { PATH: `${bin}:${process.env.PATH}` });
  await install(shell, game);
  await launchAndEnd(shell, game);
  await remove(shell, game);

  const lines = readFileSync(runs, 'utf8').trim().split('\n');
  assert.ok(lines.every((line) => line.startsWith(`${bottle}|`)), JSON.stringify(lines));
  const programs = lines.map((line) => line.slice(bottle.length + 1));
  assert.ok(programs.includes(windowsEngine), JSON.stringify(programs));
  assert.ok(programs.includes(join(game, 'bin/Game.exe')), JSON.stringify(programs));
  assert.ok(programs.some((program) => program.endsWith('worker-uninstall.exe')), JSON.stringify(programs));
  assert.ok(!programs.includes('wineboot'), JSON.stringify(programs));
  assert.equal(existsSync(join(bottle, '.lumetra-installer-ready')), false);
  assert.equal(readFileSync(join(bottle, 'system.reg'), 'utf8'), 'WINE REGISTRY Version 2\n');
});

// A Lutris game outside any prefix whose own config (the Flatpak Lutris'
// games/<configpath>.yml) names its prefix under the home folder and its
// Wine: the engine and the removal worker run with that Wine in that
// prefix, which the installer neither makes nor marks. Its start goes through Lutris, as the stores'
// test shows.
const sqlite = spawnSync('sh', ['-c', 'command -v sqlite3'], { encoding: 'utf8' }).stdout.trim();
test('a Lutris game runs its engine and removal worker in the prefix its config names',
  { skip: skip || (sqlite ? false : 'sqlite3 is not installed') }, async (t) => {
    const home = scratchFolder('installer-e2e-home-');
    const prefix = join(home, 'Games/prefixes/ashen');
    mkdirSync(join(prefix, 'drive_c/windows'), { recursive: true });
    writeFileSync(join(prefix, 'system.reg'), 'WINE REGISTRY Version 2\n');
    const game = join(home, 'Games/ashen');
    cpSync(join(windowsSamples, 'game'), game, { recursive: true });
    const lutris = join(home, '.var/app/net.lutris.Lutris/data/lutris');
    mkdirSync(join(lutris, 'games'), { recursive: true });
    const made = spawnSync(sqlite, [join(lutris, 'pga.db'),
      'CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, slug TEXT, runner TEXT, directory TEXT, installed INTEGER, configpath TEXT);'
      + `INSERT INTO games VALUES (9, 'Ashen', 'ashen', 'wine', '${game}', 1, 'ashen-1700000000');`]);
    assert.equal(made.status, 0, String(made.stderr));
    writeFileSync(join(lutris, 'games/ashen-1700000000.yml'),
      `game:\n  exe: ${join(game, 'bin/Game.exe')}\n  prefix: ~/Games/prefixes/ashen\nwine:\n  version: lutris-7.2\n`);
    // The Wine the config names, under the Flatpak Lutris' runners, is the
    // one that runs there (a stand-in noting what it runs, then this
    // machine's Wine); `wine` on the path never does.
    const runs = join(home, 'runner-runs.txt');
    mkdirSync(join(lutris, 'runners/wine/lutris-7.2/bin'), { recursive: true });
    recordingWine(join(lutris, 'runners/wine/lutris-7.2/bin/wine'), runs);
    const bin = scratchFolder('installer-e2e-bin-');
    const pathRuns = join(bin, 'wine-runs.txt');
    recordingWine(join(bin, 'wine'), pathRuns);
    const shell = await openInstaller(t, { HOME: home, PATH: `${bin}:${process.env.PATH}` });
    await install(shell, game);
    await remove(shell, game);
    const pathLines = existsSync(pathRuns) ? readFileSync(pathRuns, 'utf8') : '';
    assert.ok(!pathLines.includes(prefix), pathLines);

    const lines = readFileSync(runs, 'utf8').trim().split('\n');
    const programs = lines.filter((line) => line.startsWith(`${prefix}|`)).map((line) => line.slice(prefix.length + 1));
    assert.ok(programs.includes(windowsEngine), JSON.stringify(lines));
    assert.ok(programs.some((program) => program.endsWith('worker-uninstall.exe')), JSON.stringify(lines));
    assert.ok(lines.every((line) => !line.includes(windowsEngine) || line.startsWith(`${prefix}|`)), JSON.stringify(lines));
    assert.equal(existsSync(join(prefix, '.lumetra-installer-ready')), false);
    assert.equal(readFileSync(join(prefix, 'system.reg'), 'utf8'), 'WINE REGISTRY Version 2\n');

    // Without that Wine no other one runs in the prefix: the page is told.
    rmSync(join(lutris, 'runners/wine/lutris-7.2'), { recursive: true });
    const refused = await shell.invoke('inspect_game', { path: game });
    assert.deepEqual(refused, { ok: false, error: 'Не найден Wine «lutris-7.2», с которым Lutris запускает игру. '
      + 'Установите его в Lutris: другой Wine обновил бы префикс игры' });
    assert.equal(readFileSync(join(prefix, 'system.reg'), 'utf8'), 'WINE REGISTRY Version 2\n');
  });

// A bottle of the Flatpak Bottles whose bottle.yml names a runner Bottles
// has: the engine and the removal worker run with that runner's Wine (a
// stand-in noting what it runs, then this machine's Wine in the
// installer's prefix), never the `wine` on the path.
test('a bottle runs its engine and removal worker with the Wine its Runner names', { skip }, async (t) => {
  const home = scratchFolder('installer-e2e-home-');
  const data = join(home, '.var/app/com.usebottles.bottles/data/bottles');
  const bottle = join(data, 'bottles/Games');
  mkdirSync(join(bottle, 'drive_c/windows'), { recursive: true });
  writeFileSync(join(bottle, 'system.reg'), 'WINE REGISTRY Version 2\n');
  writeFileSync(join(bottle, 'bottle.yml'), 'Name: Games\nRunner: soda-7.0-9\nArch: win64\n');
  const game = join(bottle, 'drive_c/Games/Game');
  cpSync(join(windowsSamples, 'game'), game, { recursive: true });
  const runs = join(home, 'runner-runs.txt');
  mkdirSync(join(data, 'runners/soda-7.0-9/bin'), { recursive: true });
  recordingWine(join(data, 'runners/soda-7.0-9/bin/wine'), runs);
  const bin = scratchFolder('installer-e2e-bin-');
  writeFileSync(join(bin, 'wine'), `#!/bin/sh
printf 'path|%s\\n' "$1" >> ${JSON.stringify(runs)}
exec ${JSON.stringify(wine)} "$@"
`, { mode: 0o755 });
  const shell = await openInstaller(t, { HOME: home, PATH: `${bin}:${process.env.PATH}` });
  await install(shell, game);
  await remove(shell, game);

  const lines = readFileSync(runs, 'utf8').trim().split('\n');
  const programs = lines.filter((line) => line.startsWith(`${bottle}|`)).map((line) => line.slice(bottle.length + 1));
  assert.ok(programs.includes(windowsEngine), JSON.stringify(lines));
  assert.ok(programs.some((program) => program.endsWith('worker-uninstall.exe')), JSON.stringify(lines));
  assert.ok(!lines.some((line) => line.startsWith('path|') && (line.includes(windowsEngine) || line.endsWith('worker-uninstall.exe'))),
    JSON.stringify(lines));
});

test('without Wine or Proton the player is told what to install', { skip }, async (t) => {
  const game = sampleGame();
  const pristine = tree(game);
  const shell = await openInstaller(t, { PATH: pathWithoutWine() }, ['--game-root', game]);
  // The page's own check of the folder at start shows the text.
  await shell.waitForText('.detail', wineMissing, 20000);
  await shell.waitFor("return document.fonts.status === 'loaded'");
  await new Promise((r) => setTimeout(r, 500));
  shell.screenshot('wine-missing');
  const inspected = await call(shell, 'inspect_game', { path: game });
  assert.deepEqual(inspected, { ok: false, error: wineMissing });
  const installed = await call(shell, 'run_operation', { operation: 'install', path: game, gender: '', backup: true });
  assert.equal(installed.ok, false, JSON.stringify(installed));
  assert.equal(installed.error, wineMissing);
  assert.deepEqual(tree(game), pristine);
});
