import { describe, expect, test } from 'vitest';
import {
  canvasScale,
  compactSize,
  compareVersions,
  componentIcon,
  creditRows,
  firstMatch,
  folderIconRows,
  folderStatusRows,
  fullSize,
  genderLabel,
  isCompactLayout,
  isUpdateOf,
  isVersion,
  launchButtonRows,
  launchStatusRows,
  loadRows,
  platformCaptionRows,
  primaryLabelRows,
  progressPercent,
  readPageQuery,
  splitTitle,
  statusDetailRows,
  statusTitleRows,
  waitingText,
  titleBarRows,
  titleFitting,
} from '../src/rules.js';

// The page state the text rules read, at its values after a fresh start
// with no folder found; each case overrides what it needs.
const idle = {
  running: false,
  incomplete: false,
  checking: false,
  folderValid: false,
  folderWarning: '',
  platformName: '',
  termsAccepted: true,
  launching: false,
  launched: false,
  errorText: '',
  foundVersion: '',
  missingCount: 0,
  phase: '',
  removal: false,
  removalOnly: false,
  isUpdate: false,
};
const ready = { ...idle, folderValid: true };

describe('firstMatch', () => {
  test('the first row whose condition holds wins; texts may be functions of the state', () => {
    const rows = [
      { when: (s) => s.n > 10, text: 'big' },
      { when: (s) => s.n > 5, text: (s) => `medium ${s.n}` },
      { when: () => true, text: 'small' },
    ];
    expect([20, 7, 1].map((n) => firstMatch(rows, { n }))).toEqual(['big', 'medium 7', 'small']);
  });
});

describe('frame texts', () => {
  test.each([
    [null, 'Русификатор · Tallowen', 'Русификатор от Tallowen'],
    [{}, 'Русификатор · Tallowen', 'Русификатор от Tallowen'],
    [{ title: '', author: '' }, 'Русификатор · Tallowen', 'Русификатор от Tallowen'],
    [{ title: 'Iron Tide: Echoes', author: 'Команда «Маяк»' }, 'Русификатор · Iron Tide: Echoes', 'Русификатор от Команда «Маяк»'],
  ])('package %j: title bar and credit', (packageInfo, bar, credit) => {
    expect(firstMatch(titleBarRows, { packageInfo })).toBe(bar);
    expect(firstMatch(creditRows, { packageInfo })).toBe(credit);
  });

  test('load line shows the error, else the loading text', () => {
    expect(firstMatch(loadRows, { errorText: '' })).toBe('Загружаем установщик…');
    expect(firstMatch(loadRows, { errorText: 'Нет файла package.json' })).toBe('Нет файла package.json');
  });
});

const silentText =
  'Движок несколько минут не сообщает о ходе работы. Можно подождать еще или прервать его, а затем повторить операцию.';

describe('headline, primary label and detail line', () => {
  // [case, state overrides, statusTitle, primaryLabel, statusDetail]
  const cases = [
    ['no folder', {}, 'Выберите папку игры', 'Установить перевод', 'Перед установкой закройте игру'],
    ['checking', { checking: true }, 'Проверяем папку игры', 'Установить перевод', 'Перед установкой закройте игру'],
    ['ready', ready, 'Готово к установке', 'Установить перевод', 'Перед установкой закройте игру'],
    ['ready, terms refused', { ...ready, termsAccepted: false }, 'Готово к установке', 'Установить перевод',
      'Примите условия использования перед установкой'],
    ['installed, terms refused', { ...ready, termsAccepted: false, foundVersion: '1.2' }, 'Установлена версия 1.2',
      'Установить заново', 'Перед установкой закройте игру'],
    ['terms refused, folder invalid', { termsAccepted: false }, 'Выберите папку игры', 'Установить перевод',
      'Перед установкой закройте игру'],
    ['reinstall', { ...ready, foundVersion: '1.3' }, 'Установлена версия 1.3', 'Установить заново',
      'Перед установкой закройте игру'],
    ['update', { ...ready, foundVersion: '1.2', isUpdate: true }, 'Установлена версия 1.2', 'Обновить',
      'Перед обновлением закройте игру'],
    ['repair', { ...ready, foundVersion: '1.2', missingCount: 2 }, 'Требуется восстановление перевода',
      'Восстановить перевод', 'Не найдено файлов: 2. Сведения для восстановления сохранены.'],
    ['missing files during an update', { ...ready, foundVersion: '1.2', missingCount: 2, isUpdate: true },
      'Установлена версия 1.2', 'Обновить', 'Не найдено файлов: 2. Сведения для восстановления сохранены.'],
    ['removal-only, ready', { ...ready, removalOnly: true, removal: true }, 'Готово к удалению', 'Удалить перевод',
      'Перед удалением закройте игру'],
    ['removal-only, installed', { ...ready, removalOnly: true, removal: true, foundVersion: '1.2' },
      'Установлена версия 1.2', 'Удалить перевод', 'Перед удалением закройте игру'],
    ['installing, before the first event', { ...ready, running: true, phase: 'checking' }, 'Устанавливаем перевод',
      'Идет установка', 'Проверяем файлы игры'],
    ['installing', { ...ready, running: true, phase: 'copy' }, 'Устанавливаем перевод', 'Идет установка',
      'Копируем файлы перевода'],
    ["making Wine's prefix first", { ...ready, running: true, phase: 'wine' }, 'Устанавливаем перевод',
      'Идет установка', 'Готовим Wine к первому запуску…'],
    ["Wine's prefix failed", { ...ready, phase: 'wine', errorText: 'Сбой' }, 'Не удалось продолжить',
      'Установить перевод', 'Сбой'],
    ['updating', { ...ready, running: true, isUpdate: true, phase: 'copy' }, 'Обновляем перевод', 'Идет обновление',
      'Копируем файлы перевода'],
    ['removing', { ...ready, running: true, removal: true, isUpdate: true, phase: 'restore' }, 'Удаляем перевод',
      'Идет удаление', 'Удаляем перевод и восстанавливаем доступные оригиналы'],
    ['refused', { errorText: 'Укажите полный путь к папке' }, 'Не удалось продолжить', 'Установить перевод',
      'Укажите полный путь к папке'],
    ['refused while checking', { checking: true, errorText: 'x' }, 'Не удалось продолжить', 'Установить перевод', 'x'],
    ['installation incomplete', { ...ready, incomplete: true, errorText: 'Сбой' }, 'Установка не завершена',
      'Повторить установку', 'Сбой'],
    ['update incomplete', { ...ready, incomplete: true, isUpdate: true, errorText: 'Сбой' }, 'Обновление не завершено',
      'Повторить обновление', 'Сбой'],
    ['removal incomplete', { ...ready, incomplete: true, removal: true, isUpdate: true, errorText: 'Сбой' },
      'Удаление не завершено', 'Повторить удаление', 'Сбой'],
    ['failed without changes', { ...ready, foundVersion: '1.2', errorText: 'Сбой' }, 'Не удалось продолжить',
      'Установить заново', 'Сбой'],
    ['installing, engine silent', { ...ready, running: true, silent: true, phase: 'copy' }, 'Установка не отвечает',
      'Прервать установку', silentText],
    ['updating, engine silent', { ...ready, running: true, silent: true, isUpdate: true, phase: 'copy' },
      'Обновление не отвечает', 'Прервать обновление', silentText],
    ['removing, engine silent', { ...ready, running: true, silent: true, removal: true, isUpdate: true, phase: 'restore' },
      'Удаление не отвечает', 'Прервать удаление', silentText],
    ['ending the silent engine', { ...ready, running: true, silent: true, ending: true, phase: 'copy' },
      'Установка не отвечает', 'Прерываем…', silentText],
    ['waiting for another installer', { ...ready, foundVersion: '1.2', waiting: true }, 'Ждем другую операцию', 'Ожидаем',
      waitingText],
    ['waiting, removal-only', { ...ready, removalOnly: true, removal: true, waiting: true }, 'Ждем другую операцию',
      'Ожидаем', waitingText],
  ];

  test.each(cases)('%s', (_, overrides, title, label, detail) => {
    const state = { ...idle, ...overrides };
    expect(firstMatch(statusTitleRows, state)).toBe(title);
    expect(firstMatch(primaryLabelRows, state)).toBe(label);
    expect(firstMatch(statusDetailRows, state)).toBe(detail);
  });
});

describe('completion and folder texts', () => {
  test.each([
    [{}, 'Русификатор установлен — можно запускать игру.', 'Запустить игру'],
    [{ isUpdate: true }, 'Обновление русификатора установлено. Можно запускать игру.', 'Запустить игру'],
    [{ launching: true, isUpdate: true }, 'Ожидаем запуска игры…', 'Запускаем игру…'],
    [{ launched: true }, 'Игра запущена. Установщик закроется через пару секунд.', 'Игра запущена'],
  ])('launch %j', (overrides, status, button) => {
    const state = { ...idle, ...overrides };
    expect(firstMatch(launchStatusRows, state)).toBe(status);
    expect(firstMatch(launchButtonRows, state)).toBe(button);
  });

  test.each([
    [{}, 'Выберите папку игры', 'info', 'Игра не найдена'],
    [{ checking: true, folderWarning: 'w' }, 'Проверяем папку игры…', 'warning', 'Игра не найдена'],
    [{ checking: true, phase: 'wine' }, 'Готовим Wine к первому запуску…', 'info', 'Игра не найдена'],
    [{ folderValid: true, phase: 'wine' }, 'Папка игры проверена', 'check', 'Отдельная игра'],
    [{ folderValid: true, platformName: 'Steam' }, 'Папка игры проверена', 'check', 'Steam'],
    [{ folderValid: true }, 'Папка игры проверена', 'check', 'Отдельная игра'],
    [{ folderValid: true, platformName: 'GOG', folderWarning: 'Перевод собран для другой версии игры' },
      'Перевод собран для другой версии игры', 'warning', 'GOG'],
    [{ platformName: 'Steam' }, 'Выберите папку игры', 'info', 'Игра не найдена'],
  ])('folder %j', (overrides, status, icon, platform) => {
    const state = { ...idle, ...overrides };
    expect(firstMatch(folderStatusRows, state)).toBe(status);
    expect(firstMatch(folderIconRows, state)).toBe(icon);
    expect(firstMatch(platformCaptionRows, state)).toBe(platform);
  });
});

describe('versions', () => {
  test.each([
    ['1.2', true],
    ['1.2.3', true],
    ['10.20.30-beta', true],
    ['1.3-beta', true],
    ['1', false],
    ['1.3a', false],
    ['1.2.3.4', false],
    ['v1.2', false],
    ['1.2-BETA', false],
    ['1.2 ', false],
    ['', false],
    [undefined, false],
  ])('%j matches the version pattern: %s', (text, matches) => {
    expect(isVersion(text)).toBe(matches);
  });

  test.each([
    ['1.2', '1.3', 1],
    ['1.3', '1.2', -1],
    ['1.3-beta', '1.3', 1],
    ['1.3', '1.3-beta', -1],
    ['1.2', '1.2.0', 0],
    ['1.9', '1.10', 1],
    ['1.2.5', '2.0', 1],
    ['1.3', '1.3', 0],
  ])('compareVersions(%s, %s) has the sign %d', (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });

  test.each([
    [{ foundVersion: '1.2', packageVersion: '1.3' }, true],
    [{ foundVersion: '1.3-beta', packageVersion: '1.3' }, true],
    [{ foundVersion: '1.3', packageVersion: '1.3' }, false],
    [{ foundVersion: '1.3a', packageVersion: '1.4' }, false],
    [{ foundVersion: '1.2', packageVersion: undefined }, false],
    [{ foundVersion: '', packageVersion: '1.3' }, false],
    [{ foundVersion: '1.2', packageVersion: '1.3', folderValid: false }, false],
    [{ foundVersion: '1.2', packageVersion: '1.3', packageMode: 'uninstall' }, false],
  ])('update %j: %s', (overrides, expected) => {
    expect(isUpdateOf({ folderValid: true, packageMode: 'install', ...overrides })).toBe(expected);
  });
});

describe('title split', () => {
  test.each([
    ['ASHEN CROWN Rebirth', 'ASHEN CROWN', 'Rebirth'],
    ['Night Harbor 2', '', 'Night Harbor 2'],
    ['Iron Tide: Echoes', 'Iron Tide:', 'Echoes'],
    ['Iron Tide:   Echoes  ', 'Iron Tide:', 'Echoes'],
    ['IRON TIDE ECHOES', '', 'IRON TIDE ECHOES'],
    ['Туманный берег:\nХроники маяка', 'Туманный берег:', 'Хроники маяка'],
    ['  Первая строка \r\n\r\n вторая \n третья ', 'Первая строка', 'вторая третья'],
    [':Echoes', '', ':Echoes'],
    ['Echoes:', '', 'Echoes:'],
    ['Echoes:  ', '', 'Echoes:'],
    ['ТУМАННЫЙ БЕРЕГ Хроники', 'ТУМАННЫЙ БЕРЕГ', 'Хроники'],
    ['A B Rebirth', '', 'A B Rebirth'],
    ['X-RAY crew', 'X-RAY', 'crew'],
    ['', '', ''],
    [undefined, '', ''],
  ])('%j gives series %j and main %j', (title, series, main) => {
    expect(splitTitle(title)).toEqual({ series, main });
  });
});

describe('progress percent', () => {
  test.each([
    [{ completed: 0, total: 0 }, 0],
    [{ completed: 5, total: 0 }, 0],
    [{ completed: 1, total: 3 }, 33],
    [{ completed: 2, total: 3 }, 66],
    [{ completed: 3, total: 3 }, 100],
    [{ completed: 7, total: 3 }, 100],
  ])('%j is %d %%', (progress, percent) => {
    expect(progressPercent(progress)).toBe(percent);
  });
});

describe('title fitting sizes', () => {
  test.each([
    [false, 60, 108, [60, 60], [30, 33.15], [24, 24], [12, 14]],
    [true, 38, 68, [38, 46], [19, 20.995], [18, 22], [12, 14]],
  ])('compact %s', (compact, maxSize, maxHeight, [s1, lh1], [s2, lh2], [series1, seriesLine1], [seriesSmall, seriesLineSmall]) => {
    const fit = titleFitting(compact);
    expect([fit.maxSize, fit.maxHeight, fit.minSize]).toEqual([maxSize, maxHeight, 12]);
    expect(fit.lineHeight(s1)).toBe(lh1);
    expect(fit.lineHeight(s2)).toBeCloseTo(lh2, 6);
    expect([fit.seriesSize(maxSize), fit.seriesLineHeight(maxSize)]).toEqual([series1, seriesLine1]);
    expect([fit.seriesSize(12), fit.seriesLineHeight(12)]).toEqual([seriesSmall, seriesLineSmall]);
  });
});

describe('components and genders', () => {
  test.each([
    ['text', 'language'],
    ['audio', 'mic'],
    ['textures', 'image'],
    ['cutscenes', 'language'],
  ])('component %s draws %s', (id, icon) => {
    expect(componentIcon(id)).toBe(icon);
  });

  test('masculine is the man, anything else the woman', () => {
    expect(['masculine', 'feminine', 'neuter'].map(genderLabel)).toEqual(['Мужчина', 'Женщина', 'Женщина']);
  });
});

describe('page address', () => {
  test('reads only capture=1 and layout=compact', () => {
    expect(readPageQuery('')).toEqual({ capture: false, compact: false });
    expect(readPageQuery('?capture=1')).toEqual({ capture: true, compact: false });
    expect(readPageQuery('?capture=true')).toEqual({ capture: false, compact: false });
    expect(readPageQuery('?preview=1&layout=compact&state=x')).toEqual({ capture: false, compact: true });
  });
});

describe('canvas', () => {
  const layout = (w, h, forced = false) => {
    const compact = isCompactLayout({ w, h }, forced);
    return { compact, scale: canvasScale({ w, h }, compact ? compactSize : fullSize) };
  };

  test.each([
    ['exactly the full size', 1280, 860, false, { compact: false, scale: 1 }],
    ['larger: never enlarged', 1920, 1290, false, { compact: false, scale: 1 }],
    ['one pixel narrower', 1279, 860, false, { compact: true, scale: 1 }],
    ['one pixel lower', 1280, 859, false, { compact: true, scale: 1 }],
    ['1200 x 900', 1200, 900, false, { compact: true, scale: 1 }],
    ['forced compact on a large window', 1920, 1080, true, { compact: true, scale: 1 }],
  ])('%s', (_, w, h, forced, expected) => {
    expect(layout(w, h, forced)).toEqual(expected);
  });

  test('a small window shrinks the compact canvas by the tighter side', () => {
    const { compact, scale } = layout(1000, 600);
    expect(compact).toBe(true);
    expect(scale).toBeCloseTo(1000 / 1120, 6); // 0.893 beats 600 / 640
  });
});

describe('needsAdministrator', () => {
  test('only texts with the shell\'s ending ask for the restart', async () => {
    const { needsAdministrator } = await import('../src/rules.js');
    expect(needsAdministrator('Для установки нужны права администратора')).toBe(true);
    expect(needsAdministrator('Папка игры защищена от изменений. Для удаления нужны права администратора')).toBe(true);
    expect(needsAdministrator('Нужны права администратора?')).toBe(false);
    expect(needsAdministrator('Не удалось запустить установку: x (os error 740)')).toBe(false);
    expect(needsAdministrator(undefined)).toBe(false);
  });

  test('refusals before the engine starts leave no unfinished operation', async () => {
    const { refusedBeforeChanges } = await import('../src/rules.js');
    expect(refusedBeforeChanges('Для удаления нужны права администратора')).toBe(true);
    expect(
      refusedBeforeChanges(
        'Нет прав на изменение папки игры. Выберите другую папку или разрешите своей учетной записи запись в нее',
      ),
    ).toBe(true);
    expect(refusedBeforeChanges('Установщик закрыт, движок продолжает работу')).toBe(false);
  });
});
