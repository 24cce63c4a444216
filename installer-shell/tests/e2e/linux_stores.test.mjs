// A Linux player's stores through the real shell: a home folder laid out
// like a Steam for Linux player's, and one like a Heroic (Flatpak) player's,
// get the game found when the page opens and again by "Найти"; a Flatpak
// Steam player's start is confirmed by Steam's reaper.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, cpSync, mkdirSync, readdirSync, readFileSync, readlinkSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startShell, scratchFolder } from './shell_session.mjs';
import { sampleEngine, samplePackage, samples, processesOf, unlessBuilt } from './sample_files.mjs';
import { spawnSync } from 'node:child_process';

const bottlesFixtures = join(import.meta.dirname, '../discovery/fixtures/bottles');
const skip = unlessBuilt([sampleEngine, join(samples, 'game/bin/Game.exe')], 'the sample engine or game is not built');

// Steam for Linux: its data folder, ~/.steam/steam linked to it, and a
// second library on another disk holding the game; the list names the
// Steam folder twice (once through the link) as players' lists do.
function steamPlayerHome() {
  const home = scratchFolder('installer-e2e-home-');
  const steam = join(home, '.local/share/Steam');
  mkdirSync(join(steam, 'steamapps'), { recursive: true });
  mkdirSync(join(home, '.steam'));
  symlinkSync(steam, join(home, '.steam/steam'));
  const library = join(scratchFolder('installer-e2e-disk-'), 'SteamLibrary');
  const game = join(library, 'steamapps/common/Lighthouse');
  cpSync(join(samples, 'game'), game, { recursive: true });
  const entry = (index, path) =>
    `\t"${index}"\n\t{\n\t\t"path"\t\t"${path}"\n\t\t"label"\t\t""\n\t\t"contentid"\t\t"1"\n\t\t"apps"\n\t\t{\n\t\t\t"3141590"\t\t"1"\n\t\t}\n\t}\n`;
  writeFileSync(join(steam, 'steamapps/libraryfolders.vdf'),
    `"libraryfolders"\n{\n${entry(0, steam)}${entry(1, join(home, '.steam/steam'))}${entry(2, library)}}\n`);
  writeFileSync(join(library, 'steamapps/appmanifest_3141590.acf'),
    '"AppState"\n{\n\t"appid"\t\t"3141590"\n\t"installdir"\t\t"Lighthouse"\n\t"buildid"\t\t"12345678"\n}\n');
  return { home, game };
}

// Heroic from Flathub with one GOG game.
function heroicPlayerHome() {
  const home = scratchFolder('installer-e2e-home-');
  const game = join(scratchFolder('installer-e2e-games-'), 'Lighthouse');
  cpSync(join(samples, 'game'), game, { recursive: true });
  const config = join(home, '.var/app/com.heroicgameslauncher.hgl/config/heroic');
  mkdirSync(join(config, 'gog_store'), { recursive: true });
  writeFileSync(join(config, 'gog_store/installed.json'), JSON.stringify({
    installed: [{ platform: 'windows', executable: '', install_path: game, install_size: '1 MiB', is_dlc: false,
      version: '1.0', appName: '1207658924', installedWithDLCs: false, language: 'en-US' }],
  }));
  return { home, game };
}

async function openInstaller(t, home) {
  const shell = await startShell({
    args: ['--assets', samplePackage, '--engine', sampleEngine],
    env: { HOME: home, XDG_DATA_HOME: '', XDG_CONFIG_HOME: '', ProgramData: scratchFolder('installer-e2e-empty-'),
      TMPDIR: scratchFolder('installer-e2e-tmp-') },
  });
  t.after(() => shell.close());
  return shell;
}

for (const [name, layout, platform] of [['Steam for Linux', steamPlayerHome, 'Steam'], ['Heroic (Flatpak) GOG', heroicPlayerHome, 'GOG']]) {
  test(`a ${name} player's game is found at start and by "Найти"`, { skip }, async (t) => {
    const { home, game } = layout();
    const shell = await openInstaller(t, home);

    await shell.waitForText('.path-status', 'Папка игры проверена', 20000);
    assert.equal(await shell.script("return document.querySelector('.path-field').value;"), game);
    assert.equal(await shell.text('.meta-value.platform'), platform);
    shell.screenshot(`linux-store-${platform.toLowerCase()}`);

    // Another folder typed in, then the search puts the store's back.
    const elsewhere = scratchFolder('installer-e2e-not-a-game-');
    await shell.script("const f = document.querySelector('.path-field'); f.value = ''; f.dispatchEvent(new Event('input'));");
    await shell.type('.path-field', elsewhere);
    await shell.waitForText('.meta-value.platform', 'Игра не найдена', 20000);
    await shell.click('.find');
    await shell.waitForText('.meta-value.platform', platform, 20000);
    assert.equal(await shell.script("return document.querySelector('.path-field').value;"), game);
    assert.equal(await shell.text('.path-status'), 'Папка игры проверена');
  });
}

test('an empty home finds nothing, and says so', { skip }, async (t) => {
  const shell = await openInstaller(t, scratchFolder('installer-e2e-home-'));
  const answer = await shell.invoke('inspect_game', { path: '' });
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.equal(answer.value.message, 'Игра не найдена. Выберите папку игры вручную');
});

// The Flatpak Steam: its home inside ~/.var/app, the game in its library,
// and a stand-in for Steam as the handler of steam:// addresses that does
// what Steam does first for every start: it runs its reaper with
// "SteamLaunch AppId=<id>" (a copy of tail that follows files forever). The
// game itself runs inside the sandbox, where the shell does not see it.
test('a Flatpak Steam start is confirmed by Steam\'s reaper for the app', { skip }, async (t) => {
  const home = scratchFolder('installer-e2e-home-');
  const steam = join(home, '.var/app/com.valvesoftware.Steam/.local/share/Steam');
  const game = join(steam, 'steamapps/common/Lighthouse');
  cpSync(join(samples, 'game'), game, { recursive: true });
  writeFileSync(join(steam, 'steamapps/appmanifest_3141590.acf'),
    '"AppState"\n{\n\t"appid"\t\t"3141590"\n\t"installdir"\t\t"Lighthouse"\n\t"buildid"\t\t"12345678"\n}\n');
  const handler = scratchFolder('installer-e2e-steam-handler-');
  const reaper = join(handler, 'ubuntu12_32/reaper');
  mkdirSync(join(handler, 'ubuntu12_32'));
  copyFileSync('/usr/bin/tail', reaper);
  chmodSync(reaper, 0o755);
  const record = join(handler, 'opened.txt');
  const script = join(handler, 'steam.sh');
  writeFileSync(script, `#!/bin/sh
printf '%s\\n' "$1" >> '${record}'
id=\${1#steam://run/}
setsid '${reaper}' -F SteamLaunch "AppId=$id" -- >/dev/null 2>&1 < /dev/null &
`, { mode: 0o755 });
  mkdirSync(join(handler, 'data/applications'), { recursive: true });
  mkdirSync(join(handler, 'config'), { recursive: true });
  writeFileSync(join(handler, 'data/applications/installer-e2e-steam.desktop'),
    `[Desktop Entry]\nType=Application\nName=Steam\nExec=${script} %u\nMimeType=x-scheme-handler/steam;\nNoDisplay=true\n`);
  writeFileSync(join(handler, 'config/mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/steam=installer-e2e-steam.desktop\n');
  const reapers = () => readdirSync('/proc').filter((name) => /^\d+$/.test(name)).filter((pid) => {
    try { return readlinkSync(`/proc/${pid}/exe`) === reaper; } catch { return false; }
  }).map(Number);
  t.after(() => reapers().forEach((pid) => process.kill(pid, 'SIGKILL')));

  const shell = await startShell({
    args: ['--assets', samplePackage, '--engine', sampleEngine],
    env: { HOME: home, XDG_DATA_HOME: join(handler, 'data'), XDG_CONFIG_HOME: join(handler, 'config'),
      XDG_DATA_DIRS: `${join(handler, 'data')}:/usr/local/share:/usr/share`,
      ProgramData: scratchFolder('installer-e2e-empty-'), TMPDIR: scratchFolder('installer-e2e-tmp-') },
  });
  t.after(() => shell.close());
  await shell.waitForText('.path-status', 'Папка игры проверена', 20000);
  assert.equal(await shell.text('.meta-value.platform'), 'Steam');
  const installed = await shell.invoke('run_operation', { operation: 'install', path: game, gender: 'feminine', backup: true });
  assert.equal(installed.ok, true, JSON.stringify(installed));
  assert.equal(installed.value.status, 'success', JSON.stringify(installed));
  const launched = await shell.invoke('launch_game');
  assert.deepEqual(launched, { ok: true, value: null });
  assert.deepEqual(readFileSync(record, 'utf8').split('\n').filter(Boolean), ['steam://run/3141590']);
  assert.equal(reapers().length, 1);
});

// Lutris: its record pga.db, made by the statement Lutris runs
// (github.com/lutris/lutris at 4944e035887fc8be449cfa235281a7474a0e4ba9,
// lutris/database/schema.py), and the games' configs as Lutris writes them
// (lutris/config.py, PyYAML's safe_dump). A native game's directory is its
// folder; an installer's Wine game has the prefix for its directory and its
// program under drive_c (lutris/installer/installer.py); a game "added
// locally" has no directory, only its program. No handler answers
// "lutris:" here, and a game of native Lutris starts through native Lutris
// anyway: a stand-in on the path that checks the address it is given and
// starts the game as Lutris would.
const sqlite = spawnSync('sh', ['-c', 'command -v sqlite3'], { encoding: 'utf8' }).stdout.trim();
const lutrisGamesTable = 'CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY, name TEXT, sortname TEXT, slug TEXT, '
  + 'installer_slug TEXT, parent_slug TEXT, platform TEXT, runner TEXT, executable TEXT, directory TEXT, '
  + 'updated DATETIME, lastplayed INTEGER, installed INTEGER, installed_at INTEGER, year INTEGER, configpath TEXT, '
  + 'has_custom_banner INTEGER, has_custom_icon INTEGER, has_custom_coverart_big INTEGER, playtime REAL, '
  + 'service TEXT, service_id TEXT, discord_id TEXT);';
const lutrisGame = (id, slug, runner, directory, installed) =>
  'INSERT INTO games (id, name, slug, installer_slug, platform, runner, directory, installed, installed_at, configpath) '
  + `VALUES (${id}, '${slug}', '${slug}', '${slug}-gog', '${runner === 'linux' ? 'Linux' : 'Windows'}', '${runner}', `
  + `'${directory}', ${installed}, 1700000000, '${slug}-1700000000');`;

test('a Lutris game is found, labelled, and started through Lutris', { skip: skip || (sqlite ? false : 'sqlite3 is not installed') }, async (t) => {
  const home = scratchFolder('installer-e2e-home-');
  const games = scratchFolder('installer-e2e-games-');
  const game = join(games, 'lighthouse');
  cpSync(join(samples, 'game'), game, { recursive: true });
  // An installer's game in its prefix, and one added locally.
  const prefix = join(home, 'Games/lighthouse-gog');
  const prefixGame = join(prefix, 'drive_c/GOG Games/Lighthouse');
  mkdirSync(join(prefix, 'dosdevices'), { recursive: true });
  writeFileSync(join(prefix, 'system.reg'), 'WINE REGISTRY Version 2\n');
  cpSync(join(samples, 'game'), prefixGame, { recursive: true });
  const added = join(games, 'Lighthouse Added');
  cpSync(join(samples, 'game'), added, { recursive: true });
  const lutris = join(home, '.local/share/lutris');
  mkdirSync(join(lutris, 'games'), { recursive: true });
  const made = spawnSync(sqlite, [join(lutris, 'pga.db'), lutrisGamesTable
    + lutrisGame(7, 'lighthouse', 'linux', game, 1)
    + lutrisGame(8, 'gone', 'wine', '/nowhere', 0)
    + lutrisGame(9, 'lighthouse-gog', 'wine', prefix, 1)
    + lutrisGame(10, 'lighthouse-added', 'wine', '', 1)]);
  assert.equal(made.status, 0, String(made.stderr));
  writeFileSync(join(lutris, 'games/lighthouse-1700000000.yml'), 'game:\n  exe: bin/Game.exe\n');
  writeFileSync(join(lutris, 'games/lighthouse-gog-1700000000.yml'),
    `game:\n  exe: ${prefixGame}/bin/Game.exe\n  prefix: ${prefix}\nname: Lighthouse\nslug: lighthouse-gog\n`
    + 'system: {}\nvariables: {}\nversion: GOG\nwine:\n  version: lutris-7.2\n');
  writeFileSync(join(lutris, 'games/lighthouse-added-1700000000.yml'), `game:\n  exe: ${added}/bin/Game.exe\n`);
  const bin = scratchFolder('installer-e2e-bin-');
  const record = join(bin, 'lutris-calls.txt');
  writeFileSync(join(bin, 'lutris'), `#!/bin/sh
printf '%s\\n' "$*" >> '${record}'
case "$1" in
  lutris:rungameid/7) cd '${join(game, 'bin')}' ;;
  lutris:rungameid/9) cd '${join(prefixGame, 'bin')}' ;;
  *) exit 2 ;;
esac
setsid ./Game.exe >/dev/null 2>&1 < /dev/null &
`, { mode: 0o755 });
  const shell = await startShell({
    args: ['--assets', samplePackage, '--engine', sampleEngine],
    env: { HOME: home, XDG_DATA_HOME: '', XDG_CONFIG_HOME: '', PATH: `${bin}:${process.env.PATH}`,
      XDG_DATA_DIRS: '/usr/local/share:/usr/share',
      ProgramData: scratchFolder('installer-e2e-empty-'), TMPDIR: scratchFolder('installer-e2e-tmp-') },
  });
  t.after(() => shell.close());
  await shell.waitForText('.path-status', 'Папка игры проверена', 20000);
  assert.equal(await shell.script("return document.querySelector('.path-field').value;"), game);
  assert.equal(await shell.text('.meta-value.platform'), 'Lutris');
  await shell.waitFor("return document.fonts.status === 'loaded'");
  shell.screenshot('linux-store-lutris');
  const installed = await shell.invoke('run_operation', { operation: 'install', path: game, gender: 'feminine', backup: true });
  assert.equal(installed.ok, true, JSON.stringify(installed));
  assert.equal(installed.value.status, 'success', JSON.stringify(installed));
  const launched = await shell.invoke('launch_game');
  assert.deepEqual(launched, { ok: true, value: null });
  assert.deepEqual(readFileSync(record, 'utf8').split('\n').filter(Boolean), ['lutris:rungameid/7']);
  const running = processesOf(join(game, 'bin/Game.exe'));
  assert.ok(running.length > 0, 'the game runs');
  running.forEach((pid) => process.kill(pid, 'SIGKILL'));

  // The installer's game, its folder under the prefix's drive_c, and the
  // game added locally are Lutris' too; the first starts through Lutris.
  for (const folder of [prefixGame, added]) {
    const inspected = await shell.invoke('inspect_game', { path: folder });
    assert.equal(inspected.ok, true, JSON.stringify(inspected));
    assert.equal(inspected.value.valid, true, JSON.stringify(inspected));
    assert.equal(inspected.value.platform, 'Lutris', folder);
  }
  const again = await shell.invoke('run_operation', { operation: 'install', path: prefixGame, gender: 'feminine', backup: true });
  assert.equal(again.value?.status, 'success', JSON.stringify(again));
  assert.deepEqual(await shell.invoke('launch_game'), { ok: true, value: null });
  assert.deepEqual(readFileSync(record, 'utf8').split('\n').filter(Boolean), ['lutris:rungameid/7', 'lutris:rungameid/9']);
  const inPrefix = processesOf(join(prefixGame, 'bin/Game.exe'));
  assert.ok(inPrefix.length > 0, 'the game in the prefix runs');
  inPrefix.forEach((pid) => process.kill(pid, 'SIGKILL'));

  // The itch app, in the same home: butler.db under ~/.config/itch as
  // butler writes it (github.com/itchio/butler at
  // 2daee6fca898bbd960d215ef12f4094a4601d798, database/models/cave.go), a
  // game in the app's install location, found and labelled by the search
  // once Lutris no longer knows a valid folder.
  const itchLocation = join(home, '.config/itch/apps');
  const itchGame = join(itchLocation, 'lighthouse');
  cpSync(join(samples, 'game'), itchGame, { recursive: true });
  mkdirSync(join(home, '.config/itch/db'), { recursive: true });
  const butler = spawnSync(sqlite, [join(home, '.config/itch/db/butler.db'),
    'CREATE TABLE install_locations (id TEXT, path TEXT, PRIMARY KEY (id));'
    + 'CREATE TABLE caves (id TEXT, game_id INTEGER, upload_id INTEGER, install_location_id TEXT, '
    + 'install_folder_name TEXT, custom_install_folder TEXT, PRIMARY KEY (id));'
    + `INSERT INTO install_locations VALUES ('default', '${itchLocation}');`
    + "INSERT INTO caves VALUES ('4d2c', 1, 2, 'default', 'lighthouse', '');"]);
  assert.equal(butler.status, 0, String(butler.stderr));
  const itchFound = await shell.invoke('inspect_game', { path: itchGame });
  assert.equal(itchFound.ok, true, JSON.stringify(itchFound));
  assert.equal(itchFound.value.valid, true, JSON.stringify(itchFound));
  assert.equal(itchFound.value.platform, 'itch.io');
});

// Bottles: a bottle (its own Wine prefix) whose bottle.yml lists the game's
// .exe among the programs the player added; the game sits in the bottle's
// drive_c, its .exe a folder below the game's own. Bottles has no address,
// so the game starts through bottles-cli, a stand-in on the path that
// checks the bottle and program it is given and starts the game.
test('a Bottles game is found, labelled, and started through bottles-cli', { skip }, async (t) => {
  const home = scratchFolder('installer-e2e-home-');
  const bottle = join(home, '.local/share/bottles/bottles/Games');
  const game = join(bottle, 'drive_c/Games/Lighthouse');
  mkdirSync(join(bottle, 'drive_c/windows'), { recursive: true });
  writeFileSync(join(bottle, 'system.reg'), 'WINE REGISTRY Version 2\n');
  cpSync(join(samples, 'game'), game, { recursive: true });
  writeFileSync(join(bottle, 'bottle.yml'), `Arch: win64
Environment: Gaming
External_Programs:
  5f0e6a1c-2b7d-4c1e-9a3f-0d2e4b6c8a10:
    arguments: ''
    executable: Game.exe
    id: 5f0e6a1c-2b7d-4c1e-9a3f-0d2e4b6c8a10
    name: Туманный берег
    path: ${join(game, 'bin/Game.exe')}
Name: Games
Path: Games
Runner: soda-7.0-9
Windows: win10
`);
  const bin = scratchFolder('installer-e2e-bin-');
  const record = join(bin, 'bottles-calls.txt');
  writeFileSync(join(bin, 'bottles-cli'), `#!/bin/sh
printf '%s\\n' "$*" >> '${record}'
[ "$#" = 5 ] && [ "$1" = run ] && [ "$2" = -b ] && [ "$3" = Games ] && [ "$4" = -p ] && [ "$5" = 'Туманный берег' ] || exit 2
cd '${join(game, 'bin')}' && setsid ./Game.exe >/dev/null 2>&1 < /dev/null &
`, { mode: 0o755 });
  const shell = await startShell({
    args: ['--assets', samplePackage, '--engine', sampleEngine],
    env: { HOME: home, XDG_DATA_HOME: '', XDG_CONFIG_HOME: '', PATH: `${bin}:${process.env.PATH}`,
      ProgramData: scratchFolder('installer-e2e-empty-'), TMPDIR: scratchFolder('installer-e2e-tmp-') },
  });
  t.after(() => shell.close());
  await shell.waitForText('.path-status', 'Папка игры проверена', 20000);
  assert.equal(await shell.script("return document.querySelector('.path-field').value;"), game);
  assert.equal(await shell.text('.meta-value.platform'), 'Bottles');
  await shell.waitFor("return document.fonts.status === 'loaded'");
  shell.screenshot('linux-store-bottles');
  const installed = await shell.invoke('run_operation', { operation: 'install', path: game, gender: 'feminine', backup: true });
  assert.equal(installed.ok, true, JSON.stringify(installed));
  assert.equal(installed.value.status, 'success', JSON.stringify(installed));
  const launched = await shell.invoke('launch_game');
  assert.deepEqual(launched, { ok: true, value: null });
  assert.deepEqual(readFileSync(record, 'utf8').split('\n').filter(Boolean), ['run -b Games -p Туманный берег']);
  const running = processesOf(join(game, 'bin/Game.exe'));
  assert.ok(running.length > 0, 'the game runs');
  running.forEach((pid) => process.kill(pid, 'SIGKILL'));

  // A bottle made on another disk: its placeholder in Bottles' bottles
  // folder, its bottle.yml as Bottles writes it (tests/discovery/fixtures/
  // bottles, made by Bottles' own BottleConfig), its program registered by
  // an installer in Windows form.
  const elsewhere = join(scratchFolder('installer-e2e-disk-'), 'Elsewhere');
  const elsewhereGame = join(elsewhere, 'drive_c/GOG Games/Lighthouse');
  mkdirSync(join(home, '.local/share/bottles/bottles/Elsewhere'), { recursive: true });
  const fixture = (name) => readFileSync(join(bottlesFixtures, name), 'utf8').replaceAll('@BOTTLE@', elsewhere);
  writeFileSync(join(home, '.local/share/bottles/bottles/Elsewhere/placeholder.yml'), fixture('placeholder.yml'));
  cpSync(join(samples, 'game'), elsewhereGame, { recursive: true });
  writeFileSync(join(elsewhere, 'bottle.yml'), fixture('custom-path-bottle.yml').replace('Name: Games', 'Name: Elsewhere'));
  // A game installed by running its setup in a bottle: only its Start Menu
  // shortcut names it, a link as Wine writes it.
  const setup = join(home, '.local/share/bottles/bottles/Setup');
  const setupGame = join(setup, 'drive_c/GOG Games/Lighthouse');
  cpSync(join(samples, 'game'), setupGame, { recursive: true });
  writeFileSync(join(setup, 'bottle.yml'), 'External_Programs: {}\nName: Setup\nPath: Setup\nRunner: soda-7.0-9\n');
  const menu = join(setup, 'drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Lighthouse');
  mkdirSync(menu, { recursive: true });
  writeFileSync(join(menu, 'Lighthouse.lnk'), wineLink('C:\\GOG Games\\Lighthouse\\bin\\Game.exe'));
  for (const folder of [elsewhereGame, setupGame]) {
    const inspected = await shell.invoke('inspect_game', { path: folder });
    assert.equal(inspected.value?.valid, true, JSON.stringify(inspected));
    assert.equal(inspected.value.platform, 'Bottles', folder);
  }
});

// A shell link as Wine saves it (github.com/wine-mirror/wine at
// 134662ee2b5f87eea27f81afd1b08e0b235017c9, dlls/shell32/shelllink.c): the
// header, an ID list, LinkInfo with the ANSI path, a closing zero.
function wineLink(target) {
  const u32 = (value) => { const b = Buffer.alloc(4); b.writeUInt32LE(value); return b; };
  const u16 = (value) => { const b = Buffer.alloc(2); b.writeUInt16LE(value); return b; };
  const header = Buffer.concat([u32(0x4C), Buffer.from('0114020000000000c000000000000046', 'hex'), u32(0x80 | 0x1 | 0x2),
    Buffer.alloc(0x4C - 24)]);
  const items = Buffer.concat([u16(20), Buffer.from([0x1F, 0x50]), Buffer.alloc(16, 0x11), u16(0)]);
  const volume = Buffer.concat([u32(17), u32(3), u32(0x12345678), u32(16), Buffer.alloc(1)]);
  const path = Buffer.concat([Buffer.from(target, 'latin1'), Buffer.alloc(1)]);
  const info = Buffer.concat([u32(0x1C + volume.length + path.length + 1), u32(0x1C), u32(1), u32(0x1C),
    u32(0x1C + volume.length), u32(0), u32(0x1C + volume.length + path.length), volume, path, Buffer.alloc(1)]);
  return Buffer.concat([header, u16(items.length), items, info, u32(0)]);
}
