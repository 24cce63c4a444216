// The edges a player can fall off: states where the page used to say one
// thing and let the player do another, or draw what the design rules out.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { inspected, operationResult, pageSession, sampleGameFolder as gameFolder, samplePackage, shot } from './harness.mjs';

const notFound = 'Игра не найдена. Выберите папку игры вручную';
const { openPage, openReady } = pageSession();

const isDisabled = (page, selector) => page.page.locator(selector).first().isDisabled();
const box = (page, selector) => page.page.locator(selector).first().evaluate((e) => e.getBoundingClientRect().toJSON());

describe('faults at the edges', () => {
  test('a removal-only package without a folder lets the player choose one', async (t) => {
    const page = await openPage(t, { pkg: { mode: 'uninstall' } });
    const search = await page.waitForCall('inspect_game');
    await page.answer(search.id, { ...inspected('', { valid: false }), status: 'error', message: notFound });
    await page.waitForText('.detail', notFound);
    for (const usable of ['.path-field', '.browse', '.find']) assert.equal(await isDisabled(page, usable), false, usable);
    for (const locked of ['.backup input', '.segment input']) assert.equal(await isDisabled(page, locked), true, locked);
    await shot(page, 'removal-only-not-found');

    await page.page.locator('.path-field').fill(gameFolder);
    const typed = await page.waitForCall('inspect_game', 2);
    assert.equal(typed.args.path, gameFolder);
    await page.answer(typed.id, inspected(gameFolder, { installedVersion: '1.2' }));
    await page.waitForText('.primary-area .primary', 'Удалить перевод');
    assert.equal(await isDisabled(page, '.primary-area .primary'), false);

    // During the removal and after an unfinished one the folder row locks.
    await page.page.locator('.primary-area .primary').click();
    await page.page.locator('.remove-dialog .destructive').click();
    const run = await page.waitForCall('run_operation');
    assert.equal(await isDisabled(page, '.path-field'), true);
    await page.answer(run.id, operationResult({ status: 'error', message: 'Файл занят', changes: 'partial' }));
    await page.waitForText('.status-title', 'Удаление не завершено');
    for (const locked of ['.path-field', '.browse', '.find']) assert.equal(await isDisabled(page, locked), true, locked);
  });

  test('progress of a superseded inspection never mixes into the run or the newest inspection', async (t) => {
    const page = await openPage(t, { pkg: { gameRoot: '/games/A' } });
    const slow = await page.waitForCall('inspect_game');
    await page.page.locator('.path-field').fill('/games/B');
    const fresh = await page.waitForCall('inspect_game', 2);
    assert.notEqual(fresh.args.job, slow.args.job);
    await page.progressOf(slow, { phase: 'copy', completed: 3, total: 5 });
    await page.progressOf(fresh, { phase: 'checking', completed: 1, total: 4 });
    await page.waitForText('.percent', '25%');
    await page.progressOf(slow, { phase: 'copy', completed: 4, total: 5 });
    await page.page.waitForTimeout(50);
    assert.equal(await page.text('.percent'), '25%');
    await page.answer(fresh.id, inspected('/games/B'));
    await page.waitForText('.status-title', 'Готово к установке');

    await page.page.locator('.primary-area .primary').click();
    const run = await page.waitForCall('run_operation');
    await page.progressOf(run, { phase: 'checking', completed: 1, total: 30 });
    await page.waitForText('.percent', '3%');
    const seen = [];
    for (const [call, completed] of [[slow, 3], [run, 2], [slow, 5], [fresh, 4]]) {
      await page.progressOf(call, { phase: call === run ? 'checking' : 'copy', completed, total: call === run ? 30 : 5 });
      await page.page.waitForTimeout(20);
      seen.push([await page.text('.percent'), await page.text('.detail')]);
    }
    // Events without a job are not this run's either.
    await page.emit('installer-progress', { phase: 'copy', completed: 9, total: 10 });
    await page.page.waitForTimeout(20);
    seen.push([await page.text('.percent'), await page.text('.detail')]);
    assert.deepEqual(seen, [
      ['3%', 'Проверяем файлы игры'],
      ['6%', 'Проверяем файлы игры'],
      ['6%', 'Проверяем файлы игры'],
      ['6%', 'Проверяем файлы игры'],
      ['6%', 'Проверяем файлы игры'],
    ]);
    assert.equal(await page.page.getByRole('progressbar').getAttribute('aria-valuenow'), '6');
  });

  test('a start-up search superseded by browse shows only the chosen folder\'s inspection', async (t) => {
    const page = await openPage(t, { automatic: { browse_game: { value: '/games/chosen' } } });
    const search = await page.waitForCall('inspect_game');
    await page.page.locator('button.browse').click();
    const chosen = await page.waitForCall('inspect_game', 2);
    assert.equal(chosen.args.path, '/games/chosen');
    await page.progressOf(chosen, { phase: 'checking', completed: 1, total: 2 });
    await page.waitForText('.percent', '50%');
    await page.progressOf(search, { phase: 'checking', completed: 9, total: 10 });
    await page.page.waitForTimeout(50);
    assert.equal(await page.text('.percent'), '50%');
  });

  // [case, how it fails, headline]
  const silent = [
    ['a run call failing with an empty text', 'run', 'Установка не завершена'],
    ['an inspection answering "error" with an empty message', 'inspection', 'Не удалось продолжить'],
    ['an inspection call failing with an empty text', 'inspection call', 'Не удалось продолжить'],
  ];
  for (const [name, where, headline] of silent) {
    test(`a failure without a text still gives a reason: ${name}`, async (t) => {
      const page = await openPage(t, { pkg: { gameRoot: gameFolder } });
      const inspection = await page.waitForCall('inspect_game');
      if (where === 'inspection') await page.answer(inspection.id, { ...inspected(gameFolder, { valid: false }), status: 'error', message: '' });
      else if (where === 'inspection call') await page.fail(inspection.id, '');
      else {
        await page.answer(inspection.id, inspected(gameFolder));
        await page.waitForText('.status-title', 'Готово к установке');
        await page.page.locator('.primary-area .primary').click();
        await page.fail((await page.waitForCall('run_operation')).id, '');
      }
      await page.waitForText('.status-title', headline);
      assert.equal(await page.text('.detail'), 'Не удалось завершить операцию');
      assert.equal(await page.page.getByRole('alert').filter({ hasText: 'Не удалось завершить операцию' }).count(), 1);
    });
  }

  test('a series line of 100 characters stays inside its block, cut with an ellipsis', async (t) => {
    const series = 'ОЧЕНЬ ДЛИННОЕ НАЗВАНИЕ СЕРИИ ИГР, КОТОРОЕ НЕ ПОМЕЩАЕТСЯ НИ В КАКУЮ СТРОКУ БАННЕРА ДАЖЕ МЕЛКО';
    const title = `${series}: Эпилог`;
    for (const size of [{ width: 1280, height: 860 }, { width: 1120, height: 640 }]) {
      const page = await openReady(t, {}, { pkg: { title }, size });
      await page.page.waitForFunction(() => document.fonts.status === 'loaded');
      await page.page.waitForTimeout(100);
      const block = await box(page, '.game-title');
      const line = await box(page, '.series');
      assert.ok(line.right <= block.right + 0.5, `series ends at ${line.right}, its block at ${block.right}`);
      assert.equal(await page.page.locator('.series').evaluate((e) => getComputedStyle(e).textOverflow), 'ellipsis');
      assert.equal(await page.text('.series'), `${series}:`);
      assert.equal(await page.text('.titlebar-text'), `Русификатор · ${title}`);
      await shot(page, size.width === 1280 ? 'ready-long-series' : 'compact-ready-long-series');
    }
  });

  test('the launch button is at least 260 px wide in every state', async (t) => {
    const page = await openReady(t, {}, { automatic: { run_operation: { value: operationResult() } } });
    await page.page.locator('.primary-area .primary').click();
    await page.waitForText('.launch-game', 'Запустить игру');
    const widths = [(await box(page, '.launch-game')).width];
    await page.page.locator('.launch-game').click();
    const launch = await page.waitForCall('launch_game');
    await page.waitForText('.launch-game', 'Запускаем игру…');
    widths.push((await box(page, '.launch-game')).width);
    await shot(page, 'complete-launching');
    await page.answer(launch.id, null);
    await page.waitForText('.launch-game', 'Игра запущена');
    widths.push((await box(page, '.launch-game')).width);
    assert.ok(widths.every((w) => w >= 260), `launch button widths ${widths}`);
  });

  test('a disabled remove button paints nothing under the pointer', async (t) => {
    const page = await openReady(t, { installedVersion: '1.2' });
    await page.page.locator('.remove-action').click();
    await page.page.locator('.remove-dialog .destructive').click();
    const run = await page.waitForCall('run_operation');
    await page.answer(run.id, operationResult({ status: 'error', message: 'Файл занят', changes: 'partial' }));
    await page.waitForText('.status-title', 'Удаление не завершено');
    assert.equal(await isDisabled(page, '.remove-action'), true);
    await page.page.locator('.remove-action').hover({ force: true });
    const look = await page.page.locator('.remove-action').evaluate((e) => {
      const style = getComputedStyle(e);
      return [e.matches(':hover'), style.backgroundColor, style.borderTopWidth];
    });
    assert.deepEqual(look, [true, 'rgba(0, 0, 0, 0)', '0px']);
    await shot(page, 'incomplete-remove-hovered');
  });

  test('the gender hint can be focused and read while the settings are locked', async (t) => {
    const removalOnly = await openReady(t, { installedVersion: '1.2' }, { pkg: { mode: 'uninstall' } });
    const running = await openReady(t);
    await running.page.locator('.primary-area .primary').click();
    await running.waitForCall('run_operation');
    for (const page of [removalOnly, running]) {
      assert.equal(await isDisabled(page, '.segment input'), true);
      await page.page.locator('.hint').focus();
      assert.equal(await page.page.evaluate(() => document.activeElement.classList.contains('hint')), true);
      assert.equal(await page.page.locator('.tooltip').isVisible(), true);
    }
    await shot(running, 'running-gender-hint');
  });

  test('a cut component description can be read in full', async (t) => {
    const page = await openReady(t, {}, { query: '' });
    const description = page.page.locator('.component-description').first();
    const full = samplePackage().components[0].description;
    assert.equal(await description.getAttribute('title'), full);
    const checkbox = page.page.locator('.component input').first();
    const described = await checkbox.getAttribute('aria-describedby');
    assert.equal(await page.text(`#${described}`), full);
  });

  test('entries the page cannot show are skipped; a script error leaves a view with its text and a close button', async (t) => {
    const components = [null, { id: 'fonts', label: 'Шрифты', description: 'Кириллица', selected: true }, 'text', 7];
    const page = await openReady(t, {}, { pkg: { components } });
    assert.equal(await page.page.locator('.component').count(), 1);
    assert.equal(await page.text('.component-title'), 'Шрифты');
    await shot(page, 'ready-broken-components');

    // An error nobody catches, thrown from the page's own progress handler.
    await page.page.evaluate(() => {
      const [handler] = window.__bridge.handlers['installer-progress'];
      setTimeout(() => handler({ payload: { get job() { throw new Error('сбой обработчика'); } } }), 0);
    });
    await page.page.waitForSelector('.page-error');
    assert.match(await page.text('.page-error p'), /сбой обработчика/);
    await page.screenshot('page-error');
    assert.deepEqual(await page.seriousViolations(), [], 'accessibility of the page-error view');
    await page.page.getByRole('button', { name: 'Закрыть' }).click();
    await page.waitForCall('close_window');
  });

  test('five components scroll inside their region; only known genders, each once', async (t) => {
    const components = ['fonts', 'text', 'audio', 'textures', 'video'].map((id) => ({ id, label: id, description: `${id} описание`, selected: true }));
    const page = await openReady(t, {}, { pkg: { components, genders: ['masculine', 'feminine', 'feminine', 'neuter', 'masculine'] } });
    const list = await page.page.locator('.component-list').evaluate((e) => [e.scrollHeight > e.clientHeight, getComputedStyle(e).overflowY]);
    assert.deepEqual(list, [true, 'auto']);
    const settings = await box(page, '.settings');
    assert.ok((await box(page, '.component-list')).bottom <= settings.bottom + 0.5);
    assert.deepEqual(await page.page.locator('.segment').allTextContents(), ['Мужчина', 'Женщина']);
    await shot(page, 'ready-five-components');
    assert.deepEqual(await page.seriousViolations(), [], 'accessibility of a scrolling component list');
  });

  test('a 200,000-character title is fitted from a bounded text', async (t) => {
    const title = `СЕРИЯ Название ${'очень '.repeat(34000)}`;
    const page = await openReady(t, {}, { pkg: { title } });
    await page.page.waitForFunction(() => document.fonts.status === 'loaded');
    const main = await page.page.locator('.game-title h1').evaluate((e) => e.textContent.length);
    assert.ok(main <= 320, `banner heading of ${main} characters`);
    assert.ok((await page.page.locator('.titlebar-text').evaluate((e) => e.textContent.length)) > 200000);
    await shot(page, 'ready-huge-title');
  });

  test('direction controls in package texts are dropped and the texts are isolated', async (t) => {
    const components = [{ id: 'text', label: '\u202Egnp.exe', description: 'a\u2067b\u2069c', selected: true }];
    const page = await openReady(t, {}, { pkg: { components, title: 'Игра \u202Egnp.exe', author: '\u202Dавтор' } });
    assert.equal(await page.page.locator('.component-title').textContent(), 'gnp.exe');
    assert.equal(await page.page.locator('.component-description').textContent(), 'abc');
    assert.equal(await page.page.locator('.game-title h1').textContent(), 'Игра gnp.exe');
    for (const selector of ['.component-title', '.game-title h1', '.titlebar-text', '.footer-credit span']) {
      assert.equal(await page.page.locator(selector).first().evaluate((e) => getComputedStyle(e).unicodeBidi), 'isolate', selector);
    }
  });
});
