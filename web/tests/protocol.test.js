// The page's side of the protocol record: the page sends only recorded
// commands, and the fake bridge of the composables' tests holds every call
// to the record.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { commands, progressEvent, protocolRecord } from '../src/protocol.js';
import { protocolFaults } from './support/fake-bridge.js';

const source = join(import.meta.dirname, '../src');

function sourceFiles(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.(js|vue)$/.test(entry.name) ? [path] : [];
  });
}

describe('the record as the page reads it', () => {
  test('every recorded command is named by itself, and the progress event by its name', () => {
    expect(Object.entries(commands).every(([key, name]) => key === name)).toBe(true);
    expect(Object.keys(commands)).toEqual(Object.keys(protocolRecord.commands));
    expect(progressEvent).toBe('installer-progress');
  });

  test('the page names commands only through the record', () => {
    const used = new Set();
    const literal = [];
    for (const file of sourceFiles(source)) {
      const text = readFileSync(file, 'utf8');
      for (const [, name] of text.matchAll(/(?<![\w./-])commands\.(\w+)/g)) used.add(name);
      // A call of the bridge with a spelt-out name bypasses the record.
      for (const [call] of text.matchAll(/\binvoke\(\s*['"`][^)]*/g)) literal.push(`${file}: ${call}`);
      for (const [call] of text.matchAll(/\blisten\(\s*['"`][^)]*/g)) literal.push(`${file}: ${call}`);
    }
    expect(literal).toEqual([]);
    expect([...used].filter((name) => !(name in protocolRecord.commands))).toEqual([]);
    expect(used.size).toBeGreaterThan(0);
  });
});

describe('holding a call to the record', () => {
  test.each([
    ['inspect_game', { path: 'C:\\Games', job: 'inspect-1' }, []],
    ['inspect_game', { path: '' }, []],
    ['run_operation', { operation: 'install', path: 'x', gender: 'feminine', backup: false, job: 'install-2' }, []],
    ['capture_screenshot', {}, []],
    ['package_info', {}, []],
    ['inspect_game', { job: 'inspect-1' }, ['inspect_game: path is missing']],
    ['inspect_game', { path: 'x', folder: 'y' }, ['inspect_game: unknown argument folder']],
    ['run_operation', { operation: 'install', path: 'x', gender: 'feminine', backup: 'yes' }, ['run_operation: backup is not a boolean']],
    ['open_link', { kind: 7 }, ['open_link: kind is not a string']],
    ['open_link', { kind: ['site'] }, ['open_link: kind is not a string']],
    ['launch', {}, ['unknown command launch']],
  ])('%s %j', (command, args, faults) => {
    expect(protocolFaults(command, args)).toEqual(faults);
  });
});
