// The page frame mounted in a DOM with a fake window.installer standing in
// for the shell's bridge.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createApp } from 'vue';
import App from '../src/App.vue';
import { noShellText } from '../src/bridge.js';
import { held } from './support/fake-bridge.js';

const samplePackage = { title: 'Туманный берег', author: 'Команда «Маяк»', mode: 'install', gameRoot: '' };

// A bridge whose commands answer from `answers` (name -> value, or a
// function returning a promise); unknown commands answer null.
function fakeBridge(answers = {}) {
  const unlisten = vi.fn();
  const handlers = {};
  return {
    unlisten,
    handlers,
    invoke: vi.fn((command) => {
      const answer = answers[command];
      return typeof answer === 'function' ? answer() : Promise.resolve(answer ?? null);
    }),
    listen: vi.fn((event, handler) => {
      handlers[event] = handler;
      return Promise.resolve(unlisten);
    }),
    startDragging: vi.fn(() => Promise.resolve()),
  };
}

const settle = async () => {
  for (let i = 0; i < 3; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
};

let mounted;
async function mountPage(bridge, address = '/installer.html') {
  window.history.replaceState(null, '', address);
  if (bridge) window.installer = bridge;
  const root = document.createElement('div');
  document.body.append(root);
  const app = createApp(App);
  app.mount(root);
  mounted = { app, root };
  await settle();
  return root;
}

const text = (root, selector) => root.querySelector(selector)?.textContent.trim();
const press = (element, init) => element.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, ...init }));

beforeEach(() => {
  window.happyDOM.setViewport({ width: 1280, height: 860 });
});

afterEach(() => {
  mounted?.app.unmount();
  mounted?.root.remove();
  mounted = undefined;
  delete window.installer;
});

describe('startup', () => {
  test('a loaded package names the title bar and credit, and progress is followed', async () => {
    const bridge = fakeBridge({ package_info: samplePackage });
    const root = await mountPage(bridge);
    expect(bridge.invoke).toHaveBeenCalledWith('package_info', {});
    expect(text(root, '.titlebar')).toBe('Русификатор · Туманный берег');
    expect(text(root, '.footer-credit')).toBe('Русификатор от Команда «Маяк»');
    expect(root.querySelector('.load-error')).toBeNull();
    expect(bridge.listen).toHaveBeenCalledWith('installer-progress', expect.any(Function));

    mounted.app.unmount();
    mounted = undefined;
    expect(bridge.unlisten).toHaveBeenCalledOnce();
  });

  test('while the package is on its way the load line says so', async () => {
    const bridge = fakeBridge({ package_info: () => new Promise(() => {}) });
    const root = await mountPage(bridge);
    expect(text(root, '.load-error')).toBe('Загружаем установщик…');
    expect(text(root, '.titlebar')).toBe('Русификатор · Tallowen');
    expect(text(root, '.footer-credit')).toBe('Русификатор от Tallowen');
  });

  test('a failed package request shows its text as an alert and follows no progress', async () => {
    const bridge = fakeBridge({ package_info: () => Promise.reject('Файл package.json не найден') });
    const root = await mountPage(bridge);
    const line = root.querySelector('.load-error');
    expect(line.textContent).toBe('Файл package.json не найден');
    expect(line.getAttribute('role')).toBe('alert');
    expect(bridge.listen).not.toHaveBeenCalled();
  });

  test('outside the shell the page stays in the load view with the failure', async () => {
    const root = await mountPage(undefined);
    expect(text(root, '.load-error')).toBe(noShellText);
    root.querySelector('.window-actions button').click(); // does nothing, throws nothing
    await settle();
    expect(text(root, '.load-error')).toBe(noShellText);
  });

  test('capture mode never follows progress and reports a failed package to the shell', async () => {
    const loaded = fakeBridge({ package_info: samplePackage });
    await mountPage(loaded, '/installer.html?capture=1');
    expect(loaded.listen).not.toHaveBeenCalled();
    mounted.app.unmount();
    mounted = undefined;

    const failing = fakeBridge({ package_info: () => Promise.reject('нет пакета') });
    const root = await mountPage(failing, '/installer.html?capture=1');
    expect(failing.invoke).toHaveBeenCalledWith('capture_screenshot', { error: 'нет пакета' });
    expect(text(root, '.load-error')).toBe('Загружаем установщик…');
  });
});

describe('commands', () => {
  test('window buttons call their commands', async () => {
    const bridge = fakeBridge({ package_info: samplePackage });
    const root = await mountPage(bridge);
    root.querySelector('button[aria-label="Свернуть"]').click();
    root.querySelector('button.close[aria-label="Закрыть"]').click();
    await settle();
    expect(bridge.invoke).toHaveBeenCalledWith('minimize_window', {});
    expect(bridge.invoke).toHaveBeenCalledWith('close_window', {});
  });

  test('a refused command puts its error text on the page', async () => {
    const bridge = fakeBridge({
      package_info: () => Promise.reject('Пакет поврежден'),
      close_window: () => Promise.reject('Дождитесь завершения операции'),
    });
    const root = await mountPage(bridge);
    root.querySelector('button.close').click();
    await settle();
    expect(text(root, '.load-error')).toBe('Дождитесь завершения операции');
  });

  test('footer links open the author pages by kind', async () => {
    const bridge = fakeBridge({ package_info: samplePackage });
    const root = await mountPage(bridge);
    const nav = root.querySelector('nav[aria-label="Ссылки автора"]');
    const buttons = [...nav.querySelectorAll('button')];
    expect(buttons.map((b) => [b.className, b.textContent.trim()])).toEqual([
      ['site', 'Сайт'],
      ['telegram', 'Telegram'],
      ['youtube', 'YouTube'],
      ['boosty', 'Boosty'],
    ]);
    for (const button of buttons) button.click();
    await settle();
    for (const kind of ['site', 'telegram', 'youtube', 'boosty']) {
      expect(bridge.invoke).toHaveBeenCalledWith('open_link', { kind });
    }
  });
});

describe('title bar', () => {
  test('a primary press on the bar drags the window; presses on its buttons or other buttons do not', async () => {
    const bridge = fakeBridge({ package_info: samplePackage });
    const root = await mountPage(bridge);
    press(root.querySelector('.titlebar-text'), { button: 0 });
    expect(bridge.startDragging).toHaveBeenCalledOnce();
    press(root.querySelector('.titlebar-text'), { button: 2 });
    press(root.querySelector('.window-actions button svg'), { button: 0 });
    expect(bridge.startDragging).toHaveBeenCalledOnce();
  });

  test('a double click is swallowed', async () => {
    const bridge = fakeBridge({ package_info: samplePackage });
    const root = await mountPage(bridge);
    const click = new MouseEvent('dblclick', { bubbles: true, cancelable: true });
    root.querySelector('.titlebar-text').dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    // Only the start-up calls: the package and the first inspection.
    expect(bridge.invoke.mock.calls.map(([command]) => command)).toEqual(['package_info', 'inspect_game']);
  });
});

describe('canvas', () => {
  test('follows the window: full size, then compact and shrunk', async () => {
    const root = await mountPage(fakeBridge({ package_info: samplePackage }));
    const canvas = root.querySelector('.installer');
    expect(canvas.classList.contains('compact')).toBe(false);
    expect(canvas.classList.contains('installation')).toBe(true);
    expect(canvas.style.width).toBe('1280px');
    expect(canvas.style.height).toBe('860px');
    expect(canvas.style.transform).toBe('scale(1)');

    window.happyDOM.setViewport({ width: 1000, height: 600 });
    await settle();
    expect(canvas.classList.contains('compact')).toBe(true);
    expect(canvas.style.width).toBe('1120px');
    expect(canvas.style.height).toBe('640px');
    expect(canvas.style.transform).toBe(`scale(${1000 / 1120})`);
  });
});

describe('administrator rights', () => {
  const validFolder = { status: 'success', path: 'C:\\Program Files\\Game', valid: true, platform: 'GOG' };
  const primary = (root) => root.querySelector('button.primary');

  test('a refusal that needs the rights says why and offers the restart as the primary button', async () => {
    const restart = vi.fn(() => Promise.resolve(null));
    const bridge = fakeBridge({
      package_info: samplePackage,
      inspect_game: validFolder,
      run_operation: () => Promise.reject('Папка игры защищена от изменений. Для установки нужны права администратора'),
      restart_elevated: restart,
    });
    const root = await mountPage(bridge);
    primary(root).click();
    await settle();
    expect(text(root, '.status-title')).toBe('Нужны права администратора');
    expect(text(root, '#action-detail')).toBe('Папка игры защищена от изменений. Для установки нужны права администратора');
    expect(text(root, 'button.primary')).toBe('Запросить права');
    expect(primary(root).disabled).toBe(false);

    primary(root).click();
    await settle();
    expect(restart).toHaveBeenCalledOnce();
    // The new shell gets the folder in the field.
    expect(bridge.invoke).toHaveBeenCalledWith('restart_elevated', { path: 'C:\\Program Files\\Game' });
    // The new shell's window shows: this window closes.
    expect(bridge.invoke).toHaveBeenLastCalledWith('close_window', {});
    expect(bridge.invoke.mock.calls.filter(([command]) => command === 'run_operation')).toHaveLength(1);
  });

  test('a refused prompt keeps the page as it was with the shell text and the button', async () => {
    const bridge = fakeBridge({
      package_info: samplePackage,
      inspect_game: () => Promise.reject('Для проверки папки игры нужны права администратора'),
      restart_elevated: () =>
        Promise.reject('Запрос прав администратора отклонен. Установщик продолжает работу без них'),
    });
    const root = await mountPage(bridge);
    expect(text(root, 'button.primary')).toBe('Запросить права');
    primary(root).click();
    await settle();
    expect(text(root, '#action-detail')).toBe(
      'Запрос прав администратора отклонен. Установщик продолжает работу без них',
    );
    expect(text(root, 'button.primary')).toBe('Запросить права');
    expect(bridge.invoke).not.toHaveBeenCalledWith('close_window', {});
  });

  test('while the new shell starts the page says so, and one that never shows keeps this page', async () => {
    const restart = held();
    const bridge = fakeBridge({
      package_info: samplePackage,
      inspect_game: validFolder,
      run_operation: () => Promise.reject('Папка игры защищена от изменений. Для установки нужны права администратора'),
      restart_elevated: () => restart.promise,
    });
    const root = await mountPage(bridge);
    primary(root).click();
    await settle();
    primary(root).click();
    await settle();
    expect(text(root, '#action-detail')).toBe(
      'Запускаем установщик с правами администратора. Это окно закроется, когда откроется новое',
    );
    expect(text(root, 'button.primary')).toBe('Ожидаем ответа');
    const ended =
      'Установщик с правами администратора закрылся, не открыв свое окно. Продолжайте здесь без этих прав или запустите установщик снова';
    restart.reject(ended);
    await settle();
    expect(text(root, '#action-detail')).toBe(ended);
    expect(text(root, 'button.primary')).not.toBe('Ожидаем ответа');
    expect(bridge.invoke).not.toHaveBeenCalledWith('close_window', {});
  });

  test('other refusals, such as a folder the user cannot write on Linux, offer no restart', async () => {
    const refusal = 'Нет прав на изменение папки игры. Выберите другую папку или разрешите своей учетной записи запись в нее';
    const bridge = fakeBridge({
      package_info: samplePackage,
      inspect_game: validFolder,
      run_operation: () => Promise.reject(refusal),
    });
    const root = await mountPage(bridge);
    primary(root).click();
    await settle();
    expect(text(root, '#action-detail')).toBe(refusal);
    expect(text(root, 'button.primary')).not.toBe('Запросить права');
    expect(bridge.invoke).not.toHaveBeenCalledWith('restart_elevated', {});
  });
});
