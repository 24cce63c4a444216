// The installer page's flows in Debian's Chromium against the built page,
// with a scripted stand-in for the shell's bridge. Each main state leaves a
// screenshot in build/page-screens and is checked for layout faults; the
// ready, running, dialog and completion states are checked with axe-core.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { inspected, operationResult, pageSession, sampleGameFolder as gameFolder, samplePackage, shot, withoutJob } from './harness.mjs';

const { openPage, openReady, browser } = pageSession();

async function accessible(page, name) {
  assert.deepEqual(await page.seriousViolations(), [], `accessibility of ${name}`);
}

const isDisabled = (page, selector) => page.page.locator(selector).first().isDisabled();

// The settings that lock during a run and after an unfinished one: the
// folder row, the backup box and the gender switch.
async function settingsLocked(page) {
  const states = await page.page
    .locator('.path-field, .browse, .find, .backup input, .segment input')
    .evaluateAll((controls) => controls.map((c) => c.disabled));
  assert.ok(states.every((s) => s === states[0]), `settings partly locked: ${states}`);
  return states[0];
}

async function typeInField(page, text) {
  await page.page.locator('.path-field').click();
  await page.page.keyboard.type(text);
}

describe('inspection', () => {
  test('start without a game root: search, its failure, a typed folder, and find retrying with the typed text', async (t) => {
    const page = await openPage(t);
    const search = await page.waitForCall('inspect_game');
    assert.deepEqual(withoutJob(search.args), { path: '' });
    await page.waitForText('.status-title', 'Проверяем папку игры');
    assert.equal(await page.text('.path-status'), 'Проверяем папку игры…');
    await shot(page, 'checking');

    await page.answer(search.id, { ...inspected('', { valid: false, platform: 'Игра не найдена' }), status: 'error', message: 'Игра не найдена. Выберите папку игры вручную' });
    await page.waitForText('.status-title', 'Не удалось продолжить');
    assert.equal(await page.text('.detail'), 'Игра не найдена. Выберите папку игры вручную');
    assert.equal(await page.page.getByRole('alert').filter({ hasText: 'Игра не найдена. Выберите папку игры вручную' }).count(), 1);
    assert.equal(await page.text('.meta-value.platform'), 'Игра не найдена');
    await shot(page, 'refused');

    // What the user types is inspected once typing stops.
    await typeInField(page, '/games/x');
    const typed = await page.waitForCall('inspect_game', 2);
    assert.deepEqual(withoutJob(typed.args), { path: '/games/x' });
    await page.answer(typed.id, inspected('/games/x', { platform: '' }));
    await page.waitForText('.status-title', 'Готово к установке');
    assert.equal(await page.text('.meta-value.platform'), 'Отдельная игра');

    // Find searches the stores; when that fails, the typed folder is tried.
    await page.page.locator('button.find').click();
    const again = await page.waitForCall('inspect_game', 3);
    assert.deepEqual(withoutJob(again.args), { path: '' });
    await page.answer(again.id, { ...inspected(''), status: 'error', valid: false, message: 'Игра не найдена. Выберите папку игры вручную' });
    const retry = await page.waitForCall('inspect_game', 4);
    assert.deepEqual(withoutJob(retry.args), { path: '/games/x' });
    await page.answer(retry.id, inspected('/games/x', { platform: 'GOG' }));
    await page.waitForText('.meta-value.platform', 'GOG');
    assert.equal(await page.text('.status-title'), 'Готово к установке');
    assert.equal(await page.text('.path-status'), 'Папка игры проверена');
  });

  test('three quick keystrokes give one inspection 400 ms after the last; a late answer to an older one is dropped', async (t) => {
    const page = await openPage(t);
    const search = await page.waitForCall('inspect_game');
    await page.page.locator('.path-field').evaluate((field) => {
      field.addEventListener('input', () => {
        window.lastInputAt = performance.now();
      });
    });
    await page.page.locator('.path-field').click();
    await page.page.keyboard.type('abc', { delay: 30 });
    const lastKey = await page.page.evaluate(() => window.lastInputAt);
    const typed = await page.waitForCall('inspect_game', 2);
    assert.deepEqual(withoutJob(typed.args), { path: 'abc' });
    const delay = typed.at - lastKey;
    assert.ok(delay >= 380 && delay < 2000, `inspected ${delay} ms after the last keystroke`);
    await page.page.waitForTimeout(500);
    assert.equal((await page.calls('inspect_game')).length, 2);

    // The search started before the typing answers last: it must not win.
    await page.answer(typed.id, inspected('/real/abc', { installedVersion: '1.2' }));
    await page.waitForText('.status-title', 'Установлена версия 1.2');
    await page.answer(search.id, inspected('C:\\Steam\\Other', { installedVersion: '0.9' }));
    await page.page.waitForTimeout(100);
    assert.equal(await page.page.locator('.path-field').inputValue(), '/real/abc');
    assert.equal(await page.text('.status-title'), 'Установлена версия 1.2');
  });

  test('clearing the field cancels the pending inspection and asks for a folder', async (t) => {
    const page = await openReady(t);
    // Typed and cleared again well within the 400 ms.
    await page.page.locator('.path-field').evaluate((field) => {
      field.value = '/x';
      field.dispatchEvent(new Event('input'));
      field.value = '';
      field.dispatchEvent(new Event('input'));
    });
    await page.page.waitForTimeout(700);
    assert.equal((await page.calls('inspect_game')).length, 1);
    assert.equal(await page.text('.status-title'), 'Выберите папку игры');
    assert.equal(await page.text('.path-status'), 'Выберите папку игры');
    assert.equal(await isDisabled(page, '.primary-area .primary'), true);
  });

  // [case, inspection fields, headline, primary label, detail, remove button shown]
  const states = [
    ['ready', {}, 'Готово к установке', 'Установить перевод', 'Перед установкой закройте игру', false],
    ['update', { installedVersion: '1.1', gender: 'feminine' }, 'Установлена версия 1.1', 'Обновить',
      'Перед обновлением закройте игру', true],
    ['beta to release update', { installedVersion: '1.2-beta' }, 'Установлена версия 1.2-beta', 'Обновить',
      'Перед обновлением закройте игру', true],
    ['reinstall', { installedVersion: '1.2' }, 'Установлена версия 1.2', 'Установить заново',
      'Перед установкой закройте игру', true],
    ['repair', { installedVersion: '1.2', missingFiles: 2 }, 'Требуется восстановление перевода', 'Восстановить перевод',
      'Не найдено файлов: 2. Сведения для восстановления сохранены.', true],
    ['warning', { warning: 'Перевод собран для другой версии игры' }, 'Готово к установке', 'Установить перевод',
      'Перед установкой закройте игру', false],
  ];
  for (const [name, fields, headline, label, detail, removable] of states) {
    test(`headline, button and detail: ${name}`, async (t) => {
      const page = await openReady(t, fields);
      await page.waitForText('.status-title', headline);
      assert.equal(await page.text('.primary-area .primary'), label);
      assert.equal(await page.text('.detail'), detail);
      assert.equal(await page.page.locator('.remove-action').count(), removable ? 1 : 0);
      assert.equal(await page.page.locator('.consent').count(), removable ? 0 : 1);
      if (fields.gender) assert.equal(await page.text('.segment.selected'), 'Женщина');
      if (fields.warning) {
        assert.equal(await page.text('.path-status'), fields.warning);
        assert.match(await page.page.locator('.path-status').getAttribute('class'), /warning/);
      }
      await shot(page, `ready-${name.replace(/ /g, '-')}`);
      if (name === 'ready') await accessible(page, name);
    });
  }
});

describe('installation', () => {
  test('consent blocks the first installation; backup and gender go with the run', async (t) => {
    const page = await openReady(t);
    await page.page.locator('.consent input').uncheck();
    assert.equal(await isDisabled(page, '.primary-area .primary'), true);
    assert.equal(await page.text('.detail'), 'Примите условия использования перед установкой');
    await page.page.locator('.consent input').check();
    await page.page.locator('.backup input').uncheck();
    assert.equal(await page.text('.backup-warning'), 'Без копии оригиналы придется восстановить самостоятельно');
    await page.page.locator('.segment', { hasText: 'Женщина' }).click();
    await shot(page, 'ready-without-backup');
    await page.page.locator('.primary-area .primary').click();
    const run = await page.waitForCall('run_operation');
    assert.deepEqual(withoutJob(run.args), { operation: 'install', path: gameFolder, gender: 'feminine', backup: false });
  });

  test('a run with live progress, the completion view, and a launch that closes the window 2 s later', async (t) => {
    const page = await openReady(t);
    await page.page.locator('.primary-area .primary').click();
    const run = await page.waitForCall('run_operation');
    await page.waitForText('.status-title', 'Устанавливаем перевод');
    assert.equal(await page.text('.detail'), 'Проверяем файлы игры');
    assert.equal(await page.text('.primary-area .primary'), 'Идет установка');
    assert.equal(await isDisabled(page, '.primary-area .primary'), true);
    assert.equal(await isDisabled(page, '.titlebar .close'), true);
    assert.equal(await settingsLocked(page), true);

    await page.progressOf(run, { phase: 'copy', completed: 1, total: 3 });
    await page.waitForText('.percent', '33%');
    assert.equal(await page.text('.detail'), 'Копируем файлы перевода');
    assert.equal(await page.page.locator('.progress-fill').evaluate((fill) => fill.style.width), '33%');
    await shot(page, 'running');
    await accessible(page, 'running');

    await page.answer(run.id, operationResult());
    await page.waitForText('.result-copy h1', 'Все готово. Приятной игры!');
    assert.equal(await page.text('.launch-status'), 'Русификатор установлен — можно запускать игру.');
    assert.equal(await page.text('.post-install'), samplePackage().postInstall);
    assert.equal(await page.page.locator('.completion-support').getAttribute('aria-label'), 'Благодарность и поддержка');
    assert.equal(await page.page.locator('.banner').count(), 0);
    await shot(page, 'complete-installation');
    await accessible(page, 'installation completion');

    await page.page.locator('.launch-game').click();
    const launch = await page.waitForCall('launch_game');
    await page.waitForText('.launch-game', 'Запускаем игру…');
    assert.equal(await page.page.locator('.launch-game').getAttribute('aria-busy'), 'true');
    assert.equal(await page.text('.launch-status'), 'Ожидаем запуска игры…');
    await page.answer(launch.id, null);
    await page.waitForText('.launch-game', 'Игра запущена');
    assert.equal(await isDisabled(page, '.launch-game'), true);
    assert.equal(await page.text('.launch-status'), 'Игра запущена. Установщик закроется через пару секунд.');
    const close = await page.waitForCall('close_window');
    const launchedAt = (await page.calls('launch_game'))[0].settledAt;
    const after = close.at - launchedAt;
    assert.ok(after >= 1950 && after < 4000, `closed ${after} ms after the confirmed launch`);
  });

  test('a refused launch shows above the heading and the button works again; an update says so', async (t) => {
    const page = await openReady(t, { installedVersion: '1.1' }, { automatic: { run_operation: { value: operationResult() } } });
    await page.page.locator('.primary-area .primary').click();
    await page.waitForText('.launch-status', 'Обновление русификатора установлено. Можно запускать игру.');
    await page.page.locator('.launch-game').click();
    const launch = await page.waitForCall('launch_game');
    await page.fail(launch.id, 'Запуск игры сейчас недоступен');
    await page.waitForText('.action-error', 'Запуск игры сейчас недоступен');
    assert.equal(await page.page.locator('.result-copy > :first-child').getAttribute('class'), 'action-error');
    assert.equal(await page.page.getByRole('alert').filter({ hasText: 'Запуск игры сейчас недоступен' }).count(), 1);
    assert.equal(await page.text('.launch-game'), 'Запустить игру');
    assert.equal(await isDisabled(page, '.launch-game'), false);
    await shot(page, 'complete-launch-refused');

    // Any later command clears the error first.
    await page.page.locator('.game-folder').click();
    const folder = await page.waitForCall('open_game_folder');
    assert.deepEqual(folder.args, { path: gameFolder });
    assert.equal(await page.page.locator('.action-error').count(), 0);
  });

  // [case, how the run ends, headline, primary label, settings locked]
  const failures = [
    ['nothing changed', { value: operationResult({ status: 'error', message: 'Игра запущена, закройте ее', changes: 'none' }) },
      'Не удалось продолжить', 'Установить перевод', false, 'Игра запущена, закройте ее'],
    ['files changed', { value: operationResult({ status: 'error', message: '', changes: 'partial' }) },
      'Установка не завершена', 'Повторить установку', true, 'Не удалось завершить операцию'],
    ['the call failed', { error: 'Операция уже выполняется' },
      'Установка не завершена', 'Повторить установку', true, 'Операция уже выполняется'],
  ];
  for (const [name, outcome, headline, label, locked, detail] of failures) {
    test(`a failed installation: ${name}`, async (t) => {
      const page = await openReady(t);
      await page.page.locator('.primary-area .primary').click();
      const run = await page.waitForCall('run_operation');
      if ('error' in outcome) await page.fail(run.id, outcome.error);
      else await page.answer(run.id, outcome.value);
      await page.waitForText('.status-title', headline);
      assert.equal(await page.text('.primary-area .primary'), label);
      assert.equal(await page.text('.detail'), detail);
      assert.equal(await settingsLocked(page), locked);
      assert.equal(await isDisabled(page, '.consent input'), locked);
      assert.equal(await isDisabled(page, '.text-link'), false);
      assert.match(await page.page.locator('.action-area').getAttribute('class'), /failed/);
      await shot(page, locked ? `incomplete-${name.replace(/ /g, '-')}` : 'failed');

      // Pressing the primary button again runs the same operation, without a dialog.
      await page.page.locator('.primary-area .primary').click();
      const second = await page.waitForCall('run_operation', 2);
      assert.deepEqual(withoutJob(second.args), withoutJob(run.args));
      assert.equal(await page.page.locator('.remove-dialog').evaluate((dialog) => dialog.open), false);
    });
  }
});

describe('removal', () => {
  test('the dialog, Esc keeps the translation, confirming removes it', async (t) => {
    const page = await openReady(t, { installedVersion: '1.2' });
    await page.page.locator('.remove-action').click();
    const dialog = page.page.locator('.remove-dialog');
    assert.equal(await dialog.evaluate((d) => d.open), true);
    assert.equal(await page.text('#remove-title'), 'Удалить русификатор?');
    assert.equal(await dialog.locator('.dialog-body p').first().textContent(), 'Восстановим исходные файлы из резервной копии\nи удалим файлы перевода.');
    assert.equal(await page.page.evaluate(() => document.activeElement.textContent.trim()), 'Оставить перевод');
    await shot(page, 'dialog-remove');
    await accessible(page, 'removal dialog');
    await page.page.keyboard.press('Escape');
    assert.equal(await dialog.evaluate((d) => d.open), false);
    assert.equal((await page.calls('run_operation')).length, 0);

    await page.page.locator('.remove-action').click();
    await dialog.locator('.destructive').click();
    const run = await page.waitForCall('run_operation');
    assert.deepEqual(withoutJob(run.args), { operation: 'uninstall', path: gameFolder, gender: 'masculine', backup: true });
    await page.waitForText('.status-title', 'Удаляем перевод');
    assert.equal(await page.text('.primary-area .primary'), 'Идет удаление');
    await page.progressOf(run, { phase: 'restore', completed: 2, total: 4 });
    await page.waitForText('.detail', 'Удаляем перевод и восстанавливаем доступные оригиналы');
    await page.answer(run.id, operationResult({ unrestorableCount: 0 }));
    await page.waitForText('.result-copy h1', 'Русификатор удален');
    assert.equal(await page.text('.result-copy p'), 'Исходные файлы игры восстановлены из резервной копии.');
    assert.equal(await page.page.locator('.removal-feedback').getAttribute('aria-label'), 'Обратная связь');
    assert.equal(await page.page.locator('.launch-game').count(), 0);
    assert.match(await page.page.locator('.installer').getAttribute('class'), /removal/);
    await shot(page, 'complete-removal');
    await accessible(page, 'removal completion');
  });

  // [platform, Steam button shown, second line]
  const recoveries = [
    ['Steam', true, 'Восстановите исходные файлы через Steam.'],
    ['GOG', false, 'Восстановите замененные файлы через клиент игры или переустановите игру.'],
  ];
  for (const [platform, steam, line] of recoveries) {
    test(`removal without a backup on ${platform}`, async (t) => {
      const page = await openReady(t, { installedVersion: '1.2', unrestorableCount: 3, platform });
      await page.page.locator('.remove-action').click();
      const dialog = page.page.locator('.remove-dialog');
      assert.match(await dialog.getAttribute('class'), /without-backup/);
      assert.equal(await page.text('#remove-title'), 'Удалить без резервной копии?');
      assert.equal(await page.text('.dialog-note.warning'), 'Установщик не сможет восстановить оригиналы без копии.');
      assert.equal(await page.text('.dialog-detail'), 'Проверка файлов в клиенте игры может затронуть другие моды.');
      assert.equal(await page.text('.destructive'), 'Удалить файлы перевода');
      if (steam) {
        await shot(page, 'dialog-remove-without-backup');
        await accessible(page, 'removal dialog without backup');
      }
      await dialog.locator('.destructive').click();
      const run = await page.waitForCall('run_operation');
      await page.answer(run.id, operationResult({ unrestorableCount: 3 }));
      await page.waitForText('.result-copy h1', 'Осталось восстановить файлы игры');
      assert.equal(await page.page.locator('.result-copy p').innerText(), `Файлы, добавленные русификатором, удалены.\n${line}`);
      assert.equal(await page.page.locator('.steam-recovery').count(), steam ? 1 : 0);
      assert.match(await page.page.locator('.installer').getAttribute('class'), /recovery/);
      await shot(page, `complete-recovery-${platform.toLowerCase()}`);
      await accessible(page, `recovery completion on ${platform}`);
      if (steam) {
        await page.page.locator('.steam-recovery').click();
        assert.deepEqual((await page.waitForCall('open_link')).args, { kind: 'steam' });
      }
    });
  }

  test('a folder picked while the dialog is open makes the removal refuse', async (t) => {
    const page = await openReady(t, { installedVersion: '1.2' });
    await page.page.locator('button.browse').click();
    const browse = await page.waitForCall('browse_game');
    await page.page.locator('.remove-action').click();
    await page.automatic('inspect_game', null);
    await page.answer(browse.id, '/other/Game');
    await page.page.waitForFunction(() => document.querySelector('.path-field').value === '/other/Game');
    await page.page.locator('.remove-dialog .destructive').click();
    await page.waitForText('.detail', 'Папка игры изменилась. Подтвердите удаление заново.');
    assert.equal(await page.page.locator('.remove-dialog').evaluate((d) => d.open), false);
    assert.equal((await page.calls('run_operation')).length, 0);
  });

  test('a failed removal that changed files retries without the dialog', async (t) => {
    const page = await openReady(t, { installedVersion: '1.2' });
    await page.page.locator('.remove-action').click();
    await page.page.locator('.remove-dialog .destructive').click();
    const run = await page.waitForCall('run_operation');
    await page.answer(run.id, operationResult({ status: 'error', message: 'Файл занят', changes: 'partial' }));
    await page.waitForText('.status-title', 'Удаление не завершено');
    assert.equal(await page.text('.primary-area .primary'), 'Повторить удаление');
    assert.equal(await isDisabled(page, '.remove-action'), true);
    await page.page.locator('.primary-area .primary').click();
    const again = await page.waitForCall('run_operation', 2);
    assert.equal(again.args.operation, 'uninstall');
    assert.equal(await page.page.locator('.remove-dialog').evaluate((d) => d.open), false);
  });

  test('a removal-only package: locked options, a usable folder row, its own texts, removal through the dialog', async (t) => {
    const page = await openReady(t, { installedVersion: '1.2' }, { pkg: { mode: 'uninstall' } });
    await page.waitForText('.status-title', 'Установлена версия 1.2');
    assert.equal(await page.text('.primary-area .primary'), 'Удалить перевод');
    assert.equal(await page.text('.detail'), 'Перед удалением закройте игру');
    assert.equal(await page.page.locator('.remove-action, .consent').count(), 0);
    for (const locked of ['.backup input', '.segment input']) assert.equal(await isDisabled(page, locked), true, locked);
    for (const usable of ['.path-field', '.browse', '.find']) assert.equal(await isDisabled(page, usable), false, usable);
    await page.page.locator('.primary-area .primary').click();
    assert.equal(await page.page.locator('.remove-dialog').evaluate((d) => d.open), true);
  });
});

describe('dialogs and hints', () => {
  test('terms dialog: opens modally, Esc and its button hand the focus back to the link', async (t) => {
    const page = await openReady(t);
    const link = page.page.locator('.text-link');
    await link.click();
    const dialog = page.page.locator('.terms-dialog');
    assert.equal(await dialog.evaluate((d) => d.open && d.matches(':modal')), true);
    assert.equal(await page.text('.terms-text'), samplePackage().licenseText);
    assert.equal(await page.page.evaluate(() => document.activeElement.classList.contains('terms-text')), true);
    await shot(page, 'dialog-terms');
    await accessible(page, 'terms dialog');
    await page.page.keyboard.press('Escape');
    assert.equal(await dialog.evaluate((d) => d.open), false);
    assert.equal(await link.evaluate((l) => l === document.activeElement), true);
    await link.click();
    await dialog.getByRole('button', { name: 'Вернуться к установке' }).click();
    assert.equal(await dialog.evaluate((d) => d.open), false);
    assert.equal(await link.evaluate((l) => l === document.activeElement), true);
  });

  test('gender hint: shown on focus, Esc dismisses it, pointing at it brings it back', async (t) => {
    const page = await openReady(t);
    const tooltip = page.page.locator('.tooltip');
    await page.page.locator('.hint').focus();
    assert.equal(await tooltip.isVisible(), true);
    assert.equal(await page.text('.tooltip'), samplePackage().genderHint);
    await shot(page, 'ready-gender-hint');
    await page.page.keyboard.press('Escape');
    assert.equal(await tooltip.isVisible(), false);
    assert.match(await page.page.locator('.hint').getAttribute('class'), /dismissed/);
    await page.page.locator('.hint').hover();
    assert.equal(await tooltip.isVisible(), true);
  });
});

describe('package variants and layouts', () => {
  test('no genders, an unknown component, and a long title that shrinks to fit', async (t) => {
    const components = [
      { id: 'fonts', label: 'Шрифты', description: 'Шрифты с кириллицей', selected: true },
      { id: 'cutscenes', label: 'Ролики', description: 'Субтитры к роликам', selected: false },
    ];
    const title = 'ЗАТЕРЯННЫЕ ХРОНИКИ Невероятно длинное название игры, которое никак не помещается в одну строку баннера';
    const page = await openReady(t, {}, { pkg: { genders: [], components, title } });
    assert.equal(await page.page.locator('.gender').count(), 0);
    assert.equal(await page.text('.component:nth-child(1) .component-icon'), 'Aa');
    assert.equal(await page.page.locator('.component:nth-child(1) .locked').count(), 1);
    const checkbox = page.page.locator('.component:nth-child(2) input');
    assert.equal(await checkbox.isDisabled(), true);
    assert.equal(await checkbox.isChecked(), false);
    assert.equal(await checkbox.getAttribute('aria-label'), 'Ролики');
    assert.equal(await page.text('.series'), 'ЗАТЕРЯННЫЕ ХРОНИКИ');
    await page.page.waitForFunction(() => parseFloat(document.querySelector('.game-title h1').style.fontSize) < 60);
    const block = await page.page.locator('.game-title').evaluate((b) => [b.scrollWidth, b.clientWidth, b.scrollHeight]);
    assert.ok(block[0] <= block[1] && block[2] <= 108, `title block ${block}`);
    await shot(page, 'ready-long-title');
    await page.page.locator('.primary-area .primary').click();
    assert.equal((await page.waitForCall('run_operation')).args.gender, 'masculine');
  });

  test('compact layout: ready, running and both completion views fit', async (t) => {
    const size = { width: 1120, height: 640 };
    const page = await openReady(t, { installedVersion: '1.2' }, { size });
    assert.match(await page.page.locator('.installer').getAttribute('class'), /compact/);
    await shot(page, 'compact-ready');
    await page.page.locator('.primary-area .primary').click();
    const run = await page.waitForCall('run_operation');
    await page.progressOf(run, { phase: 'copy', completed: 2, total: 3 });
    await page.waitForText('.percent', '66%');
    await shot(page, 'compact-running');
    await page.answer(run.id, operationResult());
    await page.waitForText('.result-copy h1', 'Все готово. Приятной игры!');
    await shot(page, 'compact-complete-installation');

    const removal = await openReady(t, { installedVersion: '1.2', unrestorableCount: 1 }, { size });
    await removal.page.locator('.remove-action').click();
    await shot(removal, 'compact-dialog-remove-without-backup');
    await removal.page.locator('.remove-dialog .destructive').click();
    const removed = await removal.waitForCall('run_operation');
    await removal.answer(removed.id, operationResult({ unrestorableCount: 1 }));
    await removal.waitForText('.result-copy h1', 'Осталось восстановить файлы игры');
    await shot(removal, 'compact-complete-recovery');
  });

  test('outside the shell the page stays in the load view with the failure', async (t) => {
    const page = await browser().open({ bridge: false });
    t.after(() => page.close());
    await page.waitForText('.load-error', 'Страница открыта вне установщика');
    await page.page.locator('.footer-links .site').click();
    assert.equal(await page.text('.load-error'), 'Страница открыта вне установщика');
    await shot(page, 'outside-shell');
    await accessible(page, 'load view');
  });
});

describe('administrator rights', () => {
  const protectedFolder = 'Папка игры защищена от изменений. Для установки нужны права администратора';
  const refusedPrompt = 'Запрос прав администратора отклонен. Установщик продолжает работу без них';
  const startingText = 'Запускаем установщик с правами администратора. Это окно закроется, когда откроется новое';

  test('a protected folder says why, restarts with the button, and a refused prompt changes nothing', async (t) => {
    const page = await openReady(t, { platform: 'GOG' });
    await page.page.locator('.primary-area .primary').click();
    const run = await page.waitForCall('run_operation');
    await page.fail(run.id, protectedFolder);
    await page.waitForText('.status-title', 'Нужны права администратора');
    assert.equal(await page.text('.detail'), protectedFolder);
    assert.equal(await page.text('.primary-area .primary'), 'Запросить права');
    assert.equal(await isDisabled(page, '.primary-area .primary'), false);
    assert.equal(await settingsLocked(page), false);
    await shot(page, 'administrator-needed');
    await accessible(page, 'administrator needed');

    // The keyboard starts it as well as the mouse.
    await page.page.locator('.primary-area .primary').focus();
    await page.page.keyboard.press('Enter');
    const restart = await page.waitForCall('restart_elevated');
    await page.waitForText('.primary-area .primary', 'Ожидаем ответа');
    assert.equal(await isDisabled(page, '.primary-area .primary'), true);
    await page.fail(restart.id, refusedPrompt);
    await page.waitForText('.detail', refusedPrompt);
    assert.equal(await page.text('.status-title'), 'Нужны права администратора');
    assert.equal(await page.text('.primary-area .primary'), 'Запросить права');
    assert.equal((await page.calls('close_window')).length, 0);
    await shot(page, 'administrator-refused');

    // Pressed again and granted: while the new shell starts the page says
    // so; once its window shows, this window closes.
    await page.page.locator('.primary-area .primary').click();
    const granted = await page.waitForCall('restart_elevated', 2);
    assert.deepEqual(granted.args, { path: gameFolder });
    await page.waitForText('.detail', startingText);
    await shot(page, 'administrator-starting');
    await page.answer(granted.id, null);
    await page.waitForCall('close_window');
  });

  test('a standard account is told who types the password; a new shell that never shows keeps this page', async (t) => {
    const otherAccount =
      'Права даст учетная запись администратора: пароль введет он, а папку игры установщик передаст отсюда. ' +
      protectedFolder;
    const page = await openReady(t, { platform: 'Steam' });
    await page.page.locator('.primary-area .primary').click();
    const run = await page.waitForCall('run_operation');
    await page.fail(run.id, otherAccount);
    await page.waitForText('.status-title', 'Нужны права администратора');
    assert.equal(await page.text('.detail'), otherAccount);
    assert.equal(await page.text('.primary-area .primary'), 'Запросить права');
    await shot(page, 'administrator-other-account');

    await page.page.locator('.primary-area .primary').click();
    const restart = await page.waitForCall('restart_elevated');
    await page.waitForText('.detail', startingText);
    const noWindow =
      'Установщик с правами администратора не открыл свое окно за минуту. Продолжайте здесь без этих прав ' +
      'или запустите установщик снова';
    await page.fail(restart.id, noWindow);
    await page.waitForText('.detail', noWindow);
    assert.equal(await page.text('.primary-area .primary'), 'Запросить права');
    assert.equal((await page.calls('close_window')).length, 0);
    await shot(page, 'administrator-copy-failed');
  });

  test('an elevated shell without a desktop says why it starts no game', async (t) => {
    const noDesktop = 'Рабочий стол Windows не запущен. Запустите игру или откройте ссылку с рабочего стола';
    const page = await openReady(t, {}, { automatic: { run_operation: { value: operationResult() } } });
    await page.page.locator('.primary-area .primary').click();
    await page.page.locator('.launch-game').click();
    const launch = await page.waitForCall('launch_game');
    await page.fail(launch.id, noDesktop);
    await page.waitForText('.action-error', noDesktop);
    assert.equal(await page.text('.launch-game'), 'Запустить игру');
    await shot(page, 'no-desktop-shell');
  });

  test('a network folder says that the share decides, with no restart offered', async (t) => {
    const share =
      'Отказано в доступе. Папка игры в сетевой папке: права на изменения в ней задает сама сетевая папка и ее владелец';
    const page = await openReady(t, { platform: 'Отдельная игра' });
    await page.page.locator('.primary-area .primary').click();
    const run = await page.waitForCall('run_operation');
    await page.answer(run.id, operationResult({ status: 'error', message: share, changes: 'none' }));
    await page.waitForText('.detail', share);
    assert.notEqual(await page.text('.primary-area .primary'), 'Запросить права');
    await shot(page, 'network-folder');
  });
});
