// The page's rules that do not need the view layer: the text rules as ordered
// tables (the first row whose condition holds gives the text), version
// comparison, the title split, the progress percentage, the page query and
// the canvas geometry.

import windowSizes from './window-sizes.json';

// Text of the first row of `rows` whose `when(state)` holds; a row's `text`
// is a fixed text or a function of the state.
export function firstMatch(rows, state) {
  for (const row of rows) {
    if (row.when(state)) return typeof row.text === 'function' ? row.text(state) : row.text;
  }
  return '';
}

const filled = (value) => typeof value === 'string' && value !== '';
const always = () => true;

// ---- texts of the page frame ----

// Title bar: "Русификатор · {title}".
export const titleBarRows = [
  { when: ({ packageInfo }) => filled(packageInfo?.title), text: ({ packageInfo }) => `Русификатор · ${packageInfo.title}` },
  { when: always, text: 'Русификатор · Tallowen' },
];

// Footer credit: "Русификатор от {author}".
export const creditRows = [
  { when: ({ packageInfo }) => filled(packageInfo?.author), text: ({ packageInfo }) => `Русификатор от ${packageInfo.author}` },
  { when: always, text: 'Русификатор от Tallowen' },
];

// The load view's only line, while the package is not loaded.
export const loadRows = [
  { when: ({ errorText }) => errorText !== '', text: ({ errorText }) => errorText },
  { when: always, text: 'Загружаем установщик…' },
];

// ---- texts of the main and completion views ----
//
// The state these rows read (all plain values):
//   running, incomplete, checking, folderValid, termsAccepted, launching,
//   launched, elevationNeeded (the shell needs a restart with administrator
//   rights), restarting (its prompt is open, or the new shell is starting),
//   silent (the engine has gone quiet), ending (the player ended it),
//   waiting (another installer works on the game) (flags); errorText,
//   foundVersion, phase (texts); missingCount
//   (number); removal (the current operation is a removal); removalOnly (the
//   package only removes); isUpdate.

// The shell's texts that ask for a restart with administrator rights all
// end alike; the page offers the restart for exactly these.
const administratorNeededEnding = 'нужны права администратора';
export function needsAdministrator(text) {
  return typeof text === 'string' && text.endsWith(administratorNeededEnding);
}

// The shell's refusals that come before the engine starts, so the game
// folder is as it was: the rights texts, and (where the system has no
// administrator rights to give) a folder the account may not change.
const folderNotWritableText =
  'Нет прав на изменение папки игры. Выберите другую папку или разрешите своей учетной записи запись в нее';
export function refusedBeforeChanges(text) {
  return needsAdministrator(text) || text === folderNotWritableText;
}

// The text of a wait for another installer's operation on the same game.
export const waitingText =
  'С этой игрой уже работает другая установка или удаление. Дождемся ее завершения и проверим папку снова.';
// The shell's answer status for an operation it did not start because of
// another one on the same game folder.
export const busyStatus = 'busy';

// Headline above the progress bar.
export const statusTitleRows = [
  { when: (s) => s.running && s.silent && s.removal, text: 'Удаление не отвечает' },
  { when: (s) => s.running && s.silent && s.isUpdate, text: 'Обновление не отвечает' },
  { when: (s) => s.running && s.silent, text: 'Установка не отвечает' },
  { when: (s) => s.running && s.removal, text: 'Удаляем перевод' },
  { when: (s) => s.running && s.isUpdate, text: 'Обновляем перевод' },
  { when: (s) => s.running, text: 'Устанавливаем перевод' },
  { when: (s) => s.elevationNeeded, text: 'Нужны права администратора' },
  { when: (s) => s.waiting, text: 'Ждем другую операцию' },
  { when: (s) => s.errorText !== '' && s.incomplete && s.removal, text: 'Удаление не завершено' },
  { when: (s) => s.errorText !== '' && s.incomplete && s.isUpdate, text: 'Обновление не завершено' },
  { when: (s) => s.errorText !== '' && s.incomplete, text: 'Установка не завершена' },
  { when: (s) => s.errorText !== '', text: 'Не удалось продолжить' },
  { when: (s) => s.checking, text: 'Проверяем папку игры' },
  { when: (s) => s.missingCount > 0 && !s.isUpdate, text: 'Требуется восстановление перевода' },
  { when: (s) => s.foundVersion !== '', text: (s) => `Установлена версия ${s.foundVersion}` },
  { when: (s) => s.folderValid && s.removalOnly, text: 'Готово к удалению' },
  { when: (s) => s.folderValid, text: 'Готово к установке' },
  { when: always, text: 'Выберите папку игры' },
];

// Label of the primary button (the arrow icon follows it).
export const primaryLabelRows = [
  { when: (s) => s.running && s.ending, text: 'Прерываем…' },
  { when: (s) => s.running && s.silent && s.removal, text: 'Прервать удаление' },
  { when: (s) => s.running && s.silent && s.isUpdate, text: 'Прервать обновление' },
  { when: (s) => s.running && s.silent, text: 'Прервать установку' },
  { when: (s) => s.running && s.removal, text: 'Идет удаление' },
  { when: (s) => s.running && s.isUpdate, text: 'Идет обновление' },
  { when: (s) => s.running, text: 'Идет установка' },
  { when: (s) => s.restarting, text: 'Ожидаем ответа' },
  { when: (s) => s.waiting, text: 'Ожидаем' },
  { when: (s) => s.elevationNeeded, text: 'Запросить права' },
  { when: (s) => s.incomplete && s.removal, text: 'Повторить удаление' },
  { when: (s) => s.incomplete && s.isUpdate, text: 'Повторить обновление' },
  { when: (s) => s.incomplete, text: 'Повторить установку' },
  { when: (s) => s.removalOnly, text: 'Удалить перевод' },
  { when: (s) => s.isUpdate, text: 'Обновить' },
  { when: (s) => s.missingCount > 0, text: 'Восстановить перевод' },
  { when: (s) => s.foundVersion !== '', text: 'Установить заново' },
  { when: always, text: 'Установить перевод' },
];

// The first start of a Windows engine on Linux makes Wine's prefix.
const wineSetupText = 'Готовим Wine к первому запуску…';

// Line under the progress bar.
export const statusDetailRows = [
  { when: (s) => s.restarting, text: 'Запускаем установщик с правами администратора. Это окно закроется, когда откроется новое' },
  { when: (s) => s.errorText !== '', text: (s) => s.errorText },
  {
    when: (s) => s.running && (s.silent || s.ending),
    text: 'Движок несколько минут не сообщает о ходе работы. Можно подождать еще или прервать его, а затем повторить операцию.',
  },
  { when: (s) => s.waiting, text: waitingText },
  { when: (s) => (s.running || s.checking) && s.phase === 'wine', text: wineSetupText },
  { when: (s) => s.running && s.phase === 'checking', text: 'Проверяем файлы игры' },
  { when: (s) => s.running && s.removal, text: 'Удаляем перевод и восстанавливаем доступные оригиналы' },
  { when: (s) => s.running, text: 'Копируем файлы перевода' },
  {
    when: (s) => s.missingCount > 0,
    text: (s) => `Не найдено файлов: ${s.missingCount}. Сведения для восстановления сохранены.`,
  },
  { when: (s) => s.removalOnly, text: 'Перед удалением закройте игру' },
  { when: (s) => s.isUpdate, text: 'Перед обновлением закройте игру' },
  {
    when: (s) => s.folderValid && !s.termsAccepted && s.foundVersion === '',
    text: 'Примите условия использования перед установкой',
  },
  { when: always, text: 'Перед установкой закройте игру' },
];

// Status line of the installation's completion view.
export const launchStatusRows = [
  { when: (s) => s.launching, text: 'Ожидаем запуска игры…' },
  { when: (s) => s.launched, text: 'Игра запущена. Установщик закроется через пару секунд.' },
  { when: (s) => s.isUpdate, text: 'Обновление русификатора установлено. Можно запускать игру.' },
  { when: always, text: 'Русификатор установлен — можно запускать игру.' },
];

// Label of the completion view's launch button.
export const launchButtonRows = [
  { when: (s) => s.launching, text: 'Запускаем игру…' },
  { when: (s) => s.launched, text: 'Игра запущена' },
  { when: always, text: 'Запустить игру' },
];

// The folder status line under the folder field: its text and icon.
export const folderStatusRows = [
  { when: (s) => s.checking && s.phase === 'wine', text: wineSetupText },
  { when: (s) => s.checking, text: 'Проверяем папку игры…' },
  { when: (s) => s.folderWarning !== '', text: (s) => s.folderWarning },
  { when: (s) => s.folderValid, text: 'Папка игры проверена' },
  { when: always, text: 'Выберите папку игры' },
];

export const folderIconRows = [
  { when: (s) => s.folderWarning !== '', text: 'warning' },
  { when: (s) => s.folderValid, text: 'check' },
  { when: always, text: 'info' },
];

// Platform in the metadata strip.
export const platformCaptionRows = [
  { when: (s) => s.folderValid && s.platformName !== '', text: (s) => s.platformName },
  { when: (s) => s.folderValid, text: 'Отдельная игра' },
  { when: always, text: 'Игра не найдена' },
];

// ---- versions ----

// digits.digits, optionally .digits, optionally "-beta", nothing else.
export const versionPattern = /^\d+\.\d+(\.\d+)?(-beta)?$/;

export function isVersion(text) {
  return typeof text === 'string' && versionPattern.test(text);
}

// [major, minor, patch, release]; release is 0 for a "-beta", else 1.
function versionNumbers(text) {
  const beta = text.endsWith('-beta');
  const parts = (beta ? text.slice(0, -'-beta'.length) : text).split('.');
  const number = (i) => Number.parseInt(parts[i] ?? '0', 10) || 0;
  return [number(0), number(1), number(2), beta ? 0 : 1];
}

// Positive when `b` is newer than `a`, negative when older, 0 when equal.
export function compareVersions(a, b) {
  const left = versionNumbers(a);
  const right = versionNumbers(b);
  for (let i = 0; i < 4; i += 1) {
    if (right[i] !== left[i]) return right[i] - left[i];
  }
  return 0;
}

// The package is newer than the translation installed in a valid folder.
export function isUpdateOf({ folderValid, packageMode, foundVersion, packageVersion }) {
  const available = typeof packageVersion === 'string' ? packageVersion : '';
  return (
    folderValid &&
    packageMode !== 'uninstall' &&
    isVersion(foundVersion) &&
    isVersion(available) &&
    compareVersions(foundVersion, available) > 0
  );
}

// ---- progress ----

export function progressPercent({ completed, total }) {
  if (!total) return 0;
  return Math.min(100, Math.floor((completed / total) * 100));
}

// ---- the banner title ----

const hasTwoCapitals = (word) => (word.match(/\p{Lu}/gu) ?? []).length >= 2;

// Splits the package title into a series line and the main line; a title
// longer than the banner can hold is cut first.
export function splitTitle(title) {
  const text = boundedText(typeof title === 'string' ? title.trim() : '');
  const lines = text
    .split(/[\r\n]+/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
  if (lines.length > 1) return { series: lines[0], main: lines.slice(1).join(' ') };

  const colon = text.indexOf(':');
  if (colon > 0 && text.slice(colon + 1).trim() !== '') {
    return { series: text.slice(0, colon + 1), main: text.slice(colon + 1).trim() };
  }

  const words = text.split(/\s+/).filter((word) => word !== '');
  const first = words.findIndex((word) => word !== word.toUpperCase());
  if (first > 0 && words.slice(0, first).some(hasTwoCapitals)) {
    return { series: words.slice(0, first).join(' '), main: words.slice(first).join(' ') };
  }
  return { series: '', main: text };
}

// Title fitting: the sizes tried and what each gives to the lines.
export function titleFitting(compact) {
  return {
    maxSize: compact ? 38 : 60,
    maxHeight: compact ? 68 : 108,
    minSize: 12,
    // Main line height at size s.
    lineHeight: (s) => (s === (compact ? 38 : 60) ? (compact ? 46 : 60) : s * 1.105),
    // Series line size and height at main size s.
    seriesSize: (s) => Math.max(12, ((compact ? 18 : 24) * s) / (compact ? 38 : 60)),
    seriesLineHeight: (s) => Math.max(14, ((compact ? 22 : 24) * s) / (compact ? 38 : 60)),
  };
}

// ---- fixed lists ----

// The footer's links to the author's pages, in order; `kind` is both the
// open_link argument and the button's class.
export const footerLinks = [
  { text: 'Сайт', icon: 'globe', kind: 'site' },
  { text: 'Telegram', icon: 'telegram', kind: 'telegram' },
  { text: 'YouTube', icon: 'youtube', kind: 'youtube' },
  { text: 'Boosty', icon: 'heart', kind: 'boosty' },
];

const componentIcons = { text: 'language', audio: 'mic', textures: 'image' };

// Icon of a component row (the fonts row shows "Aa" instead).
export function componentIcon(id) {
  return componentIcons[id] ?? 'language';
}

// Label of a gender option.
export function genderLabel(gender) {
  return gender === 'masculine' ? 'Мужчина' : 'Женщина';
}

// The genders the switch offers: only the two the engine knows, each once,
// in the package's order.
export const knownGenders = ['masculine', 'feminine'];

export function offeredGenders(list) {
  if (!Array.isArray(list)) return [];
  return list.filter((gender, index) => knownGenders.includes(gender) && list.indexOf(gender) === index);
}

// ---- package texts ----

// Embedding, override and isolate controls: a package text holding them
// could reorder what the player reads ("gnp.exe" shown as "exe.png").
const directionControls = /[\u202a-\u202e\u2066-\u2069]/g;

// A package text as the page shows it: a string without direction controls.
export function plainText(value) {
  return typeof value === 'string' ? value.replace(directionControls, '') : '';
}

// The component rows the page can show: entries that are objects, their
// texts plain, their keys unique.
export function shownComponents(list) {
  if (!Array.isArray(list)) return [];
  return list
    .filter((entry) => entry !== null && typeof entry === 'object' && !Array.isArray(entry))
    .map((entry, index) => ({
      key: index,
      id: plainText(entry.id),
      label: plainText(entry.label),
      description: plainText(entry.description),
      selected: entry.selected === true,
    }));
}

const packageTexts = ['title', 'version', 'author', 'mode', 'genderHint', 'postInstall', 'licenseText'];

// The package summary as the page keeps it: its texts plain (absent or
// non-text fields read as empty), components and genders the page can show.
export function readPackage(info) {
  const source = info !== null && typeof info === 'object' ? info : {};
  const cleaned = { ...source };
  for (const name of packageTexts) cleaned[name] = plainText(source[name]);
  cleaned.artwork = typeof source.artwork === 'string' ? source.artwork : '';
  // A folder path, not a text to read: kept as it is, so that the folder it
  // names is the one inspected.
  cleaned.gameRoot = typeof source.gameRoot === 'string' ? source.gameRoot : '';
  cleaned.components = shownComponents(source.components);
  cleaned.genders = offeredGenders(source.genders);
  return cleaned;
}

// The longest banner title the page lays out; the title bar and the window
// title keep the whole text. Fitting a longer text would take seconds.
export const bannerTitleLimit = 300;

// `text` cut to `limit` characters (whole code points), with an ellipsis
// when anything was cut.
export function boundedText(text, limit = bannerTitleLimit) {
  const points = Array.from(text);
  return points.length <= limit ? text : `${points.slice(0, limit).join('').trimEnd()}…`;
}

// ---- page address and canvas ----

// The only query parameters the page reads: `capture` and `layout`.
export function readPageQuery(search) {
  const query = new URLSearchParams(search);
  return { capture: query.get('capture') === '1', compact: query.get('layout') === 'compact' };
}

// The page is always laid out on a fixed canvas and only ever scaled down.
// The shell fits its window from the same two sizes: both read them from
// window-sizes.json.
export const fullSize = windowSizes.full;
export const compactSize = windowSizes.compact;

export function isCompactLayout(viewport, forcedCompact) {
  return forcedCompact || viewport.w < fullSize.width || viewport.h < fullSize.height;
}

export function canvasScale(viewport, base) {
  return Math.min(viewport.w / base.width, viewport.h / base.height, 1);
}
