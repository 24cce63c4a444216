// The page's look in the real shell: a screenshot run's picture read pixel
// by pixel against the design's regions and colours, and the banner titles
// that stress title fitting, measured in the shell's own web view.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { privateDisplay, repoRoot, scratchFolder, shellBinary, startShell } from './shell_session.mjs';
import { measureRegions, measureTitle, regionDifferences, regionTable, stressTitles } from '../../../web/browser-tests/regions.mjs';

const samplePackage = join(repoRoot, 'samples/package');
const screens = process.env.PAGE_SCREENS_DIR ?? join(repoRoot, 'build/page-screens');

async function screenshotOf(assets, target) {
  const env = { ...process.env, DISPLAY: await privateDisplay(), NO_AT_BRIDGE: '1', WEBKIT_DISABLE_COMPOSITING_MODE: '1' };
  delete env.WAYLAND_DISPLAY;
  const profile = scratchFolder('installer-look-profile-');
  const child = spawn(shellBinary, ['--assets', assets, '--screenshot', target, '--screenshot-profile', profile], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const status = await new Promise((done) => child.on('exit', (code) => done(code)));
  assert.equal(status, 0, stderr);
  return picture(target);
}

// The picture as RGB pixels with a colour lookup.
function picture(file) {
  const raw = execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 25 });
  const width = readFileSync(file).readUInt32BE(16);
  const at = (x, y) => {
    const i = (y * width + x) * 3;
    return `#${[raw[i], raw[i + 1], raw[i + 2]].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
  };
  // Runs of one colour down column x: [first row, last row, colour].
  const column = (x, height = raw.length / 3 / width) => {
    const runs = [];
    for (let y = 0; y < height; y += 1) {
      const c = at(x, y);
      if (runs.length && runs.at(-1)[2] === c) runs.at(-1)[1] = y;
      else runs.push([y, y, c]);
    }
    return runs;
  };
  const row = (y) => {
    const runs = [];
    for (let x = 0; x < width; x += 1) {
      const c = at(x, y);
      if (runs.length && runs.at(-1)[2] === c) runs.at(-1)[1] = x;
      else runs.push([x, x, c]);
    }
    return runs;
  };
  return { width, height: raw.length / 3 / width, at, column, row };
}

const near = (actual, expected, what, tolerance = 2) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual}, expected ${expected}`);

test('a screenshot run draws the full layout at the design\'s sizes and colours', async () => {
  mkdirSync(screens, { recursive: true });
  const shot = await screenshotOf(samplePackage, join(screens, 'shell-capture-sample.png'));
  const full = regionTable.full;
  assert.equal(shot.width, 1280);
  assert.equal(shot.height, 860);
  assert.equal(shot.at(640, 0), '#526975'); // the canvas's border
  assert.equal(shot.at(300, 380), '#142530');

  // Down the middle of the free area left of the picture.
  const down = shot.column(300);
  const find = (colour, from = 0) => down.find((r) => r[2] === colour && r[0] >= from);
  const titlebar = find('#0b151d');
  near(titlebar[0] - 1, full.titlebar.top, 'title bar top');
  near(titlebar[1] + 1, full.titlebar.bottom, 'title bar bottom');
  const stripTop = find('#293f4b');
  near(stripTop[0], full.banner.bottom, 'banner bottom / metadata strip top');
  const strip = find('#142530', stripTop[0]);
  const stripBottom = find('#293f4b', strip[1]);
  near(stripBottom[1] + 1, full.metadata.bottom, 'metadata strip bottom');
  const rule = find('#344b58', stripBottom[1]);
  near(rule[0], full.rule.top, 'rule above the action area');
  near(rule[0] + 13, full.actions.top, 'action area top');
  const track = find('#294350', rule[1]);
  assert.equal(track[1] - track[0] + 1, 10, 'progress track height');
  // The footer down a column between the credit and the links.
  const footerColumn = shot.column(700);
  const footerBorder = footerColumn.find((r) => r[2] === '#2a414e' && r[0] > track[1]);
  const footer = footerColumn.find((r) => r[2] === '#0b151d' && r[0] > footerBorder[1]);
  near(footerBorder[0], full.footer.top, 'footer top');
  near(footer[1] + 1, full.footer.bottom, 'footer bottom');
  // The rule spans the content between the margins.
  const ruleRow = shot.row(rule[0]).find((r) => r[2] === '#344b58');
  near(ruleRow[0], full.rule.left, 'rule left');
  near(ruleRow[1] + 1, full.rule.right, 'rule right');

  // The settings divider: 424 px into the group in a capture run, 271 px tall.
  const divider = shot.column(1 + 31 + 424).find((r) => r[2] === '#2a414e' && r[0] > strip[1]);
  near(divider[0] - 3, full.settings.top, 'settings group top');
  assert.equal(divider[1] - divider[0] + 1, 271, 'settings divider height');

  // The primary button: 344 px wide at the right margin, orange.
  const buttonRow = shot.row(rule[0] + 30).find((r) => r[2] === '#f47732');
  near(buttonRow[1] + 1, full.actions.right, 'primary button right');
  near(buttonRow[1] - buttonRow[0] + 1, 344, 'primary button width', 4);
  // The folder status in green and the title in cream.
  const status = shot.row(518).some((r) => r[2] === '#8ac7b0');
  assert.ok(status, 'green folder status');
  const cream = shot.column(60).some((r) => r[2] === '#f2e9d9' && r[0] > full.banner.top + 160 && r[1] < full.banner.bottom);
  assert.ok(cream, 'cream title in the banner');
});

test('the shell\'s web view lays out the full layout at the table sizes', async (t) => {
  const shell = await startShell({ args: ['--assets', samplePackage, '--preview'] });
  t.after(() => shell.close());
  await shell.waitFor("return document.fonts.status === 'loaded' && document.querySelector('.metadata') !== null");
  const measured = await shell.script(`return (${measureRegions.toString()})();`);
  assert.deepEqual(regionDifferences(measured, 'full'), [], JSON.stringify(measured));
});

test('titles that stress fitting stay in their block, never under 12 px, in the shell and its pictures', async (t) => {
  for (const [name, title] of Object.entries(stressTitles)) {
    await t.test(name, async (t2) => {
      const folder = scratchFolder('installer-look-title-');
      cpSync(samplePackage, folder, { recursive: true });
      const info = JSON.parse(readFileSync(join(folder, 'package.json'), 'utf8'));
      writeFileSync(join(folder, 'package.json'), JSON.stringify({ ...info, title }));

      const shell = await startShell({ args: ['--assets', folder, '--preview'] });
      t2.after(() => shell.close());
      await shell.waitFor("return document.fonts.status === 'loaded' && document.querySelector('.game-title h1')?.textContent !== ''");
      await new Promise((done) => setTimeout(done, 500));
      const fitted = await shell.script(`return (${measureTitle.toString()})();`);
      assert.ok(fitted.fontSize >= 12, `font size ${fitted.fontSize}`);
      assert.ok(fitted.textRight <= 600.5, `main line reaches ${fitted.textRight} of 600`);
      assert.ok(fitted.contentHeight <= 108, `title ${fitted.contentHeight} px high`);
      assert.ok(fitted.textBottom <= fitted.bannerHeight, `title ends at ${fitted.textBottom}`);

      await screenshotOf(folder, join(screens, `shell-capture-title-${name.replace(/\W+/g, '-')}.png`));
    });
  }
});
