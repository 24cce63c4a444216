// What the page keeps of a package summary, and what it shows for a failure
// or a page error.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { failureText, operationFailedText } from '../src/bridge.js';
import { guardPage, showPageError } from '../src/fatal.js';
import { bannerTitleLimit, boundedText, offeredGenders, plainText, readPackage, splitTitle } from '../src/rules.js';

describe('package texts', () => {
  test.each([
    ['\u202Egnp.exe', 'gnp.exe'],
    ['a\u202Ab\u202Bc\u202Cd\u202De', 'abcde'],
    ['\u2066x\u2067y\u2068z\u2069', 'xyz'],
    ['שלום world', 'שלום world'],
    ['Туманный берег', 'Туманный берег'],
    [42, ''],
    [null, ''],
  ])('%j shows as %j', (value, shown) => {
    expect(plainText(value)).toBe(shown);
  });

  test('genders: only masculine and feminine, each once, in the package order', () => {
    expect(offeredGenders(['feminine', 'other', 'masculine', 'feminine', null])).toEqual(['feminine', 'masculine']);
    expect(offeredGenders(['neuter'])).toEqual([]);
    expect(offeredGenders('masculine')).toEqual([]);
  });

  test('components that are not objects are skipped; the others get plain texts and unique keys', () => {
    const info = readPackage({
      title: 'Игра \u202Eabc',
      components: [null, 'text', [1], { id: 'text', label: '\u202Eлейбл', description: 5, selected: 'yes' }, { id: 'text' }],
      genders: ['masculine', 'masculine'],
      postInstall: 7,
      gameRoot: '/games/\u202Eevil',
    });
    expect(info.gameRoot).toBe('/games/\u202Eevil');
    expect(info.title).toBe('Игра abc');
    expect(info.components).toEqual([
      { key: 0, id: 'text', label: 'лейбл', description: '', selected: false },
      { key: 1, id: 'text', label: '', description: '', selected: false },
    ]);
    expect(info.genders).toEqual(['masculine']);
    expect(info.postInstall).toBe('');
    expect(readPackage(null)).toMatchObject({ title: '', components: [], genders: [], artwork: '' });
  });

  test('the banner lays out at most a bounded title; the cut ends with an ellipsis', () => {
    const huge = `СЕРИЯ Название ${'слово '.repeat(40000)}`;
    const { series, main } = splitTitle(huge);
    expect(series).toBe('СЕРИЯ');
    expect(Array.from(main).length).toBeLessThanOrEqual(bannerTitleLimit + 1);
    expect(main.endsWith('…')).toBe(true);
    expect(boundedText('короткое')).toBe('короткое');
    // Whole code points: an emoji is never split in half.
    expect(boundedText('😀😀😀', 2)).toBe('😀😀…');
  });
});

describe('failure texts', () => {
  test.each([
    ['Диск переполнен', 'Диск переполнен'],
    ['', operationFailedText],
    ['   ', operationFailedText],
    [new Error(''), operationFailedText],
    [new Error('сбой'), 'сбой'],
    [undefined, operationFailedText],
    [null, operationFailedText],
    [404, '404'],
  ])('%j reads as %j', (failure, shown) => {
    expect(failureText(failure)).toBe(shown);
  });
});

describe('page errors', () => {
  afterEach(() => {
    delete window.installer;
    document.body.replaceChildren();
  });

  test('in a capture run the error goes to the shell as one capture failure', async () => {
    window.installer = { invoke: vi.fn(() => Promise.resolve(null)) };
    const root = document.createElement('div');
    const text = showPageError(root, new TypeError("Cannot read properties of null (reading 'id')"), { captureMode: true });
    expect(window.installer.invoke).toHaveBeenCalledWith('capture_screenshot', { error: text });
    expect(text).toMatch(/^Ошибка страницы установщика: Cannot read properties of null/);
    expect(root.childElementCount).toBe(0);
  });

  test('otherwise a minimal view shows the text and a close button that closes the window', async () => {
    window.installer = { invoke: vi.fn(() => Promise.resolve(null)) };
    const root = document.createElement('div');
    document.body.append(root);
    showPageError(root, 'сбой');
    expect(root.querySelector('[role=alert] h1').textContent).toBe('Ошибка страницы установщика');
    expect(root.querySelector('[role=alert] p').textContent).toBe('сбой');
    root.querySelector('button').click();
    expect(window.installer.invoke).toHaveBeenCalledWith('close_window', {});
  });

  test('an error in a render replaces the page once', async () => {
    window.installer = { invoke: vi.fn(() => Promise.resolve(null)) };
    const root = document.createElement('div');
    document.body.append(root);
    const app = { config: {}, unmount: vi.fn() };
    const fail = guardPage(app, root, {});
    app.config.errorHandler(new Error('первая'));
    fail(new Error('вторая'));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(app.unmount).toHaveBeenCalledOnce();
    expect(root.textContent).toContain('первая');
    expect(root.textContent).not.toContain('вторая');
  });
});
