// The JSON Schema of package.json, run by a standard validator, against the
// sample package and the table of broken packages that the shell's own
// package check is tested with: both must give the same verdicts.
import { describe, expect, test } from 'vitest';
import Ajv from 'ajv';
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const read = (path) => readFileSync(join(root, path), 'utf8');

const schema = JSON.parse(read('samples/package.schema.json'));
const sampleText = read('samples/package/package.json');
const table = JSON.parse(read('installer-shell/tests/fixtures/broken_packages.json'));

const validate = new Ajv({ allErrors: true }).compile(schema);

const tokens = (pointer) =>
  pointer
    .split('/')
    .slice(1)
    .map((token) => token.replaceAll('~1', '/').replaceAll('~0', '~'));
const escape = (name) => name.replaceAll('~', '~0').replaceAll('/', '~1');

function parentOf(value, pointer) {
  const path = tokens(pointer);
  const last = path.pop();
  return [path.reduce((node, token) => node[token], value), last];
}

// The case's text: a whole text, or the sample with members set and removed.
function caseText(entry) {
  if ('text' in entry) return entry.text;
  const value = JSON.parse(sampleText);
  for (const [pointer, member] of Object.entries(entry.set ?? {})) {
    const [parent, name] = parentOf(value, pointer);
    parent[name] = member;
  }
  for (const pointer of entry.remove ?? []) {
    const [parent, name] = parentOf(value, pointer);
    delete parent[name];
  }
  return JSON.stringify(value, null, 2);
}

// Where each error is, as a JSON pointer to the member at fault.
function errorPlaces(errors) {
  return errors.map((error) => {
    const member = error.params.missingProperty ?? error.params.additionalProperty;
    return member === undefined ? error.instancePath : `${error.instancePath}/${escape(member)}`;
  });
}

describe('package.json schema', () => {
  test('accepts the sample package', () => {
    expect(validate(JSON.parse(sampleText)), JSON.stringify(validate.errors)).toBe(true);
  });

  test('accepts a package without genders, hint and optional members, with members of its own', () => {
    const value = JSON.parse(sampleText);
    value.genders = [];
    for (const name of ['genderHint', 'postInstall', '$schema']) delete value[name];
    delete value.game.buildId;
    delete value.links.donate;
    value.extra = {};
    value.game.other = 1;
    expect(validate(value), JSON.stringify(validate.errors)).toBe(true);
  });

  const checked = table.cases.filter((entry) => entry.schema !== false);
  test.each(checked.map((entry) => [entry.name, entry]))('rejects %s at its place', (_, entry) => {
    const value = JSON.parse(caseText(entry));
    expect(validate(value)).toBe(false);
    expect(errorPlaces(validate.errors)).toContain(entry.schemaPointer ?? entry.pointer);
  });

  // The cases left to the shell's check are the ones a schema cannot see:
  // texts that are not JSON, and members given twice, which a parsed value
  // keeps once.
  const beyond = table.cases.filter((entry) => entry.schema === false);
  test.each(beyond.map((entry) => [entry.name, entry]))('leaves %s to the check', (_, entry) => {
    const text = caseText(entry);
    if ('line' in entry) {
      expect(() => JSON.parse(text)).toThrow();
    } else {
      expect(validate(JSON.parse(text)), JSON.stringify(validate.errors)).toBe(true);
    }
  });
});
