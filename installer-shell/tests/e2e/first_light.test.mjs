// The shell opens its page: package summary, window commands, the router's
// refusals and the page's content security policy, on the real shell.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startShell, scratchFolder, repoRoot } from './shell_session.mjs';

const samplePackage = join(repoRoot, 'samples/package');

test('package_info answers the sample package with the shell-set members', async (t) => {
  const shell = await startShell({ args: ['--assets', samplePackage, '--game-root', 'D:\\Игры\\Пример'] });
  t.after(() => shell.close());
  const answer = await shell.invoke('package_info');
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.equal(answer.value.mode, 'install');
  assert.equal(answer.value.gameRoot, 'D:\\Игры\\Пример');
  assert.match(answer.value.artwork, /^data:image\/webp;base64,UklGR/);
  assert.equal(typeof answer.value.title, 'string');

  const title = await shell.waitFor("return document.querySelector('.titlebar')?.textContent.includes('Русификатор · ') && document.querySelector('.titlebar').textContent");
  assert.ok(title.includes(`Русификатор · ${answer.value.title.split('\n')[0]}`) || title.includes(answer.value.title), title);
  const credit = await shell.waitFor("return document.querySelector('.footer-credit')?.textContent");
  assert.equal(credit.trim(), `Русификатор от ${answer.value.author}`);
});

test('a broken package shows its error text in the load view', async (t) => {
  const folder = scratchFolder();
  writeFileSync(join(folder, 'package.json'), '{"title": "x",\n  oops}');
  const shell = await startShell({ args: ['--assets', folder] });
  t.after(() => shell.close());
  const answer = await shell.invoke('package_info');
  assert.deepEqual(answer, { ok: false, error: answer.error });
  assert.match(answer.error, / at line 2 column 3$/);
  const shown = await shell.waitFor("return document.querySelector('.load-error')?.textContent.includes(' at line ') && document.querySelector('.load-error').textContent");
  assert.equal(shown.trim(), answer.error);
});

test('the router refuses unknown names and wrongly typed arguments', async (t) => {
  const shell = await startShell({ args: ['--assets', samplePackage, '--mode', 'uninstall'] });
  t.after(() => shell.close());
  const unknown = await shell.invoke('delete_everything', {});
  assert.equal(unknown.ok, false);
  assert.match(unknown.error, /delete_everything/);

  const typed = await shell.invoke('run_operation', { operation: 'install', path: '/x', gender: '', backup: 'yes' });
  assert.equal(typed.ok, false);
  assert.match(typed.error, /backup/);
  assert.match(typed.error, /run_operation/);

  const missing = await shell.invoke('inspect_game', {});
  assert.equal(missing.ok, false);
  assert.match(missing.error, /path/);
});

// The policy the shell must serve, directive by directive: a source added
// anywhere ('unsafe-eval', connect-src *), or a directive dropped or added,
// fails.
const expectedPolicy = {
  'default-src': ["'self'"],
  'img-src': ["'self'", 'data:'],
  'style-src': ["'self'", "'unsafe-inline'"],
  'connect-src': ['ipc:', 'lumetra://localhost'],
  'font-src': ["'self'"],
};

// A Content-Security-Policy header as directive -> sources.
function directives(header) {
  assert.equal(typeof header, 'string', 'no Content-Security-Policy header');
  const parsed = {};
  for (const part of header.split(';').map((p) => p.trim()).filter(Boolean)) {
    const [name, ...sources] = part.split(/\s+/);
    assert.ok(!(name in parsed), `${name} given twice`);
    parsed[name] = sources;
  }
  return parsed;
}

test('served documents carry the content security policy and inline scripts do not run', async (t) => {
  const shell = await startShell({ args: ['--assets', samplePackage] });
  t.after(() => shell.close());
  const headers = await shell.invoke('package_info').then(() =>
    shell.script(`return fetch('/installer.html').then((r) => [r.status, r.headers.get('content-security-policy'), r.headers.get('content-type')]);`),
  );
  assert.equal(headers[0], 200);
  assert.deepEqual(directives(headers[1]), expectedPolicy);
  assert.match(headers[2], /^text\/html/);
  // The page's script and a missing file carry the same policy.
  const others = await shell.script(`
    const script = document.querySelector('script[src]').getAttribute('src');
    return Promise.all([script, '/etc/passwd'].map((path) =>
      fetch(path).then((r) => [path, r.status, r.headers.get('content-security-policy')])));`);
  assert.equal(others[0][1], 200, others[0][0]);
  assert.equal(others[1][1], 404);
  for (const [path, , policy] of others) assert.deepEqual(directives(policy), expectedPolicy, path);

  const ran = await shell.script(`
    window.inlineRan = false;
    const s = document.createElement('script');
    s.textContent = 'window.inlineRan = true;';
    document.body.appendChild(s);
    return window.inlineRan;`);
  assert.equal(ran, false);
});

test('minimize_window answers null and close_window closes the shell', async (t) => {
  const shell = await startShell({ args: ['--assets', samplePackage] });
  t.after(() => shell.close());
  assert.deepEqual(await shell.invoke('minimize_window'), { ok: true, value: null });
  await shell.closeWindow();
  // The window goes away and the program ends with 0.
  assert.equal(await shell.exitStatus(10000), 0, 'the program ends with 0 after close_window');
});

test('browser keys neither reach the page nor reload it', async (t) => {
  const shell = await startShell({ args: ['--assets', samplePackage] });
  t.after(() => shell.close());
  // The window stops the browser keys before the page; a plain key pressed
  // after them proves the presses arrived, and the list survives only if
  // the page was not loaded again.
  await shell.script("window.__keys = []; window.addEventListener('keydown', (e) => window.__keys.push(e.key));");
  const press = (...keys) =>
    execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'Русификатор', 'windowfocus', '--sync', 'key', ...keys], {
      env: { ...process.env, DISPLAY: shell.display },
      timeout: 20000,
    });
  press('F5');
  press('ctrl+r');
  press('ctrl+shift+r');
  press('x');
  await new Promise((r) => setTimeout(r, 1500));
  assert.deepEqual(await shell.script('return window.__keys;'), ['Control', 'Control', 'Shift', 'x']);
});

test('a pinch on the page does not scale it; one finger and the plain wheel still scroll', async (t) => {
  const shell = await startShell({ args: ['--assets', samplePackage] });
  t.after(() => shell.close());
  // Xvfb has no touch device: the page's own handlers get the events a
  // touch screen or a touchpad would give WebKitGTK, and must cancel the
  // zooming ones (a cancelled touch sequence never reaches the gesture).
  const cancelled = await shell.script(`
    const send = (type, members) => {
      const event = new Event(type, { bubbles: true, cancelable: true });
      for (const [name, value] of Object.entries(members)) Object.defineProperty(event, name, { value });
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    };
    return {
      pinch: send('touchmove', { touches: [{}, {}] }),
      twoFingers: send('touchstart', { touches: [{}, {}] }),
      oneFinger: send('touchmove', { touches: [{}] }),
      ctrlWheel: send('wheel', { ctrlKey: true }),
      wheel: send('wheel', { ctrlKey: false }),
    };`);
  assert.deepEqual(cancelled, { pinch: true, twoFingers: true, oneFinger: false, ctrlWheel: true, wheel: false });
});
