// The page for a player who uses the keyboard only or a screen reader:
// where the focus is drawn and where it goes, what each control is called,
// and what is announced while installing, when it ends and after a failure.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { inspected, operationResult, samplePackage, startBrowser } from './harness.mjs';

const gameFolder = '/home/player/Games/Туманный берег';
let browser;

before(async () => {
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
});

async function openReady(t, fields = {}, { pkg = {}, automatic = {}, ...options } = {}) {
  const page = await browser.open({
    ...options,
    automatic: {
      package_info: { value: samplePackage({ gameRoot: gameFolder, ...pkg }) },
      inspect_game: { value: inspected(gameFolder, fields) },
      ...automatic,
    },
  });
  t.after(() => page.close());
  await page.page.waitForSelector('.path-status:not(.invalid)');
  return page;
}

const focused = (page) =>
  page.page.evaluate(() => {
    const e = document.activeElement;
    return e === document.body || !e ? 'body' : `${e.tagName.toLowerCase()}.${[...e.classList].join('.')}`;
  });

const ring = (page, selector) =>
  page.page.locator(selector).first().evaluate((e) => {
    const style = getComputedStyle(e);
    return style.outlineStyle === 'none' ? 'none' : `${style.outlineStyle} ${style.outlineWidth}`;
  });

// Presses Tab until `selector` has the focus; returns the number of presses.
async function tabTo(page, selector, limit = 40) {
  for (let i = 1; i <= limit; i += 1) {
    await page.page.keyboard.press('Tab');
    if (await page.page.evaluate((s) => document.activeElement?.matches(s), selector)) return i;
  }
  throw new Error(`${selector} never took the focus`);
}

describe('keyboard and screen reader', () => {
  test('a ring is drawn on keyboard focus, on the gender switch too, and nothing on a click', async (t) => {
    const page = await openReady(t);
    await page.page.locator('.find').click();
    assert.equal(await ring(page, '.find'), 'none');
    await page.page.locator('.segment', { hasText: 'Женщина' }).click();
    assert.equal(await ring(page, '.segment.selected'), 'none');
    await page.page.locator('.segment', { hasText: 'Мужчина' }).click();
    await tabTo(page, '.primary-area .primary');
    assert.equal(await ring(page, '.primary-area .primary'), 'solid 2px');
    await page.screenshot('keyboard-focus-primary');
    await tabTo(page, '.segment input');
    assert.equal(await ring(page, '.segment.selected'), 'solid 2px');
    await page.screenshot('keyboard-focus-gender');
  });

  test('the focus goes to the progress, then to the failure; the run is a named progress bar and is announced', async (t) => {
    const page = await openReady(t);
    const alerts = page.page.getByRole('alert');
    assert.equal(await alerts.count(), 1, 'the alert region is there before any error');
    assert.equal(await page.page.getByRole('status').filter({ hasText: 'Готово к установке' }).count(), 1);
    await tabTo(page, '.primary-area .primary');
    await page.page.keyboard.press('Enter');
    const run = await page.waitForCall('run_operation');
    assert.equal(await focused(page), 'div.progress-copy');
    await page.progressOf(run, { phase: 'copy', completed: 1, total: 4 });
    const bar = page.page.getByRole('progressbar', { name: 'Ход установки' });
    await page.page.waitForFunction(() => document.querySelector('[role=progressbar]').getAttribute('aria-valuenow') === '25');
    assert.deepEqual(
      await bar.evaluate((e) => ['aria-valuemin', 'aria-valuemax', 'aria-valuetext'].map((a) => e.getAttribute(a))),
      ['0', '100', '25%'],
    );
    assert.equal(await page.page.locator('.detail').getAttribute('aria-live'), 'polite');
    await page.fail(run.id, 'Диск переполнен');
    await page.waitForText('.status-title', 'Установка не завершена');
    assert.equal(await focused(page), 'p.detail');
    assert.equal(await alerts.count(), 1);
    assert.equal(await page.text('[role=alert]'), 'Диск переполнен');
    await page.screenshot('keyboard-failed-run');
  });

  test('confirming a removal with the keyboard keeps the focus on the page', async (t) => {
    const page = await openReady(t, { installedVersion: '1.2' });
    await tabTo(page, '.remove-action');
    await page.page.keyboard.press('Enter');
    assert.equal(await focused(page), 'button.keep');
    await page.page.keyboard.press('Tab');
    await page.page.keyboard.press('Enter');
    await page.waitForCall('run_operation');
    assert.equal(await focused(page), 'div.progress-copy');
  });

  test('the completion view takes the focus, names its result, and offers the launch early', async (t) => {
    const page = await openReady(t, {}, { automatic: { run_operation: { value: operationResult() } } });
    await tabTo(page, '.primary-area .primary');
    await page.page.keyboard.press('Enter');
    await page.waitForText('.result-copy h1', 'Все готово. Приятной игры!');
    await page.page.waitForFunction(() => document.activeElement?.classList.contains('result-copy'));
    assert.equal(await page.page.getByRole('region', { name: 'Все готово. Приятной игры!' }).count(), 1);
    assert.ok((await tabTo(page, '.launch-game')) <= 4, 'the launch button is among the first four stops');
    await page.page.keyboard.press('Enter');
    const launch = await page.waitForCall('launch_game');
    assert.equal(await focused(page), 'p.launch-status');
    await page.fail(launch.id, 'Запуск игры сейчас недоступен');
    await page.waitForText('.action-error', 'Запуск игры сейчас недоступен');
    assert.equal(await focused(page), 'p.action-error');
    assert.equal(await page.text('[role=alert]'), 'Запуск игры сейчас недоступен');
  });

  test('reasons are tied to their controls', async (t) => {
    const page = await openReady(t, { installedVersion: '1.2', unrestorableCount: 2 });
    await page.page.locator('.remove-action').click();
    const described = await page.page.locator('.remove-dialog').getAttribute('aria-describedby');
    assert.match(await page.text(`#${described}`), /Установщик не сможет восстановить оригиналы без копии/);
    await page.page.keyboard.press('Escape');

    const fresh = await openReady(t);
    assert.equal(await fresh.page.getByRole('checkbox', { name: 'Принимаю условия использования' }).count(), 1);
    await fresh.page.locator('.consent input').uncheck();
    const reason = await fresh.page.locator('.primary-area .primary').getAttribute('aria-describedby');
    assert.equal(await fresh.text(`#${reason}`), 'Примите условия использования перед установкой');
    await fresh.page.locator('.backup input').uncheck();
    const warning = await fresh.page.locator('.backup input').getAttribute('aria-describedby');
    assert.equal(await fresh.text(`#${warning}`), 'Без копии оригиналы придется восстановить самостоятельно');
  });

  test('Tab and Shift+Tab stay among a dialog\'s own controls', async (t) => {
    const page = await openReady(t, { installedVersion: '1.2' });
    await page.page.locator('.remove-action').click();
    const stops = [];
    for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
      await page.page.keyboard.press(key);
      stops.push(await focused(page));
    }
    assert.deepEqual(stops, ['button.destructive', 'button.keep', 'button.destructive', 'button.keep', 'button.destructive', 'button.keep']);
    await page.page.keyboard.press('Escape');

    await page.page.locator('.remove-action').click();
    await page.page.keyboard.press('Escape');
    const terms = await openReady(t);
    await terms.page.locator('.text-link').click();
    const termStops = [];
    for (const key of ['Tab', 'Tab', 'Shift+Tab', 'Shift+Tab']) {
      await terms.page.keyboard.press(key);
      termStops.push(await focused(terms));
    }
    assert.deepEqual(termStops, ['button.', 'div.dialog-body.terms-text', 'button.', 'div.dialog-body.terms-text']);
  });

  test('high-contrast mode keeps the chosen gender, ticked boxes and the progress fill visible', async (t) => {
    const page = await openReady(t);
    await page.page.emulateMedia({ forcedColors: 'active' });
    const looks = await page.page.evaluate(() =>
      ['.segment.selected', '.backup input', '.progress-fill'].map((s) => {
        const style = getComputedStyle(document.querySelector(s));
        return [s, style.forcedColorAdjust, style.borderTopWidth];
      }),
    );
    assert.deepEqual(looks, [
      ['.segment.selected', 'auto', '2px'],
      ['.backup input', 'none', '1px'],
      ['.progress-fill', 'none', '0px'],
    ]);
    await page.page.locator('.primary-area .primary').click();
    const run = await page.waitForCall('run_operation');
    await page.progressOf(run, { phase: 'copy', completed: 1, total: 2 });
    await page.waitForText('.percent', '50%');
    assert.equal(await page.page.locator('.progress-fill').evaluate((e) => getComputedStyle(e).backgroundColor), 'rgb(244, 119, 50)');
    await page.screenshot('forced-colors-running');
  });

  test('structure: both title lines form the heading; the metadata strip is a named region; the fonts lock says it is always installed', async (t) => {
    const page = await openReady(t);
    assert.equal(await page.page.getByRole('heading', { level: 1, name: 'Туманный берег: Хроники маяка' }).count(), 1);
    assert.equal(await page.page.getByRole('region', { name: 'Сведения о переводе' }).count(), 1);
    assert.equal(await page.text('.component .locked'), 'Устанавливается всегда');
  });
});
