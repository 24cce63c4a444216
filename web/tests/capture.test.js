import { describe, expect, test } from 'vitest';
import { cleanFolderTitle, picturesDecoded, sampleGameFolder } from '../src/capture.js';

describe('sample folder of a capture run', () => {
  test.each([
    ['Foo: Bar?', 'Foo Bar'],
    ['ASHEN CROWN Rebirth', 'ASHEN CROWN Rebirth'],
    ['Iron Tide: Echoes', 'Iron Tide Echoes'],
    ['  Two\nLines  ', 'Two Lines'],
    ['A <b> | "c" / d \\ e * f', 'A b c d e f'],
    ['Tab\tand\u0001control', 'Tab and control'],
    ['Many    spaces   inside', 'Many spaces inside'],
    ['Ends with dots...', 'Ends with dots'],
    ['Dots and spaces . . ', 'Dots and spaces'],
    ['Ünïcödé — ИГРА', 'Ünïcödé — ИГРА'],
    ['<>:"/\\|?*', ''],
    ['...', ''],
    ['', ''],
    [undefined, ''],
  ])('%j cleans to %j', (title, cleaned) => {
    expect(cleanFolderTitle(title)).toBe(cleaned);
  });

  test('is a Steam library folder, "Game" when nothing of the title is left', () => {
    expect(sampleGameFolder('Foo: Bar?')).toBe('C:\\Program Files (x86)\\Steam\\steamapps\\common\\Foo Bar');
    expect(sampleGameFolder('??')).toBe('C:\\Program Files (x86)\\Steam\\steamapps\\common\\Game');
    expect(sampleGameFolder(null)).toBe('C:\\Program Files (x86)\\Steam\\steamapps\\common\\Game');
  });
});

describe('waiting for pictures', () => {
  const picture = (src, className, decode) => ({
    className,
    getAttribute: () => src,
    decode,
  });
  const root = (images) => ({ querySelectorAll: () => images });

  test('resolves when every picture decodes', async () => {
    await expect(
      picturesDecoded(root([picture('a.png', 'a', () => Promise.resolve()), picture('b.webp', 'b', () => Promise.resolve())])),
    ).resolves.toBeUndefined();
  });

  test('names the picture that cannot be shown', async () => {
    await expect(
      picturesDecoded(root([picture('assets/emblem.png', 'emblem', () => Promise.resolve()), picture('data:image/webp;base64,AA', 'art', () => Promise.reject(new Error('x')))])),
    ).rejects.toBe('Не удалось показать картинку art');
    await expect(picturesDecoded(root([picture('assets/badge.webp', '', () => Promise.reject(new Error('x')))]))).rejects.toBe(
      'Не удалось показать картинку badge.webp',
    );
  });
});
