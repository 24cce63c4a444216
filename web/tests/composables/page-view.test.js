import { describe, expect, test } from 'vitest';
import { createPageState } from '../../src/composables/page-state.js';
import { usePageView } from '../../src/composables/page-view.js';

// The state after a verified folder without the translation, changed by
// `changes` (name -> value).
function viewOf(changes, mode = 'install') {
  const state = createPageState();
  state.packageInfo.value = { mode, title: 'Игра', version: '1.2', components: [{ id: 'text' }] };
  state.folderValid.value = true;
  for (const [name, value] of Object.entries(changes)) state[name].value = value;
  return usePageView(state);
}

const enabling = (view) => ({
  folder: !view.folderLocked.value,
  settings: !view.settingsDisabled.value,
  primary: !view.primaryDisabled.value,
  remove: !view.removeDisabled.value,
  consent: !view.consentDisabled.value,
});

describe('which controls are enabled', () => {
  test.each([
    ['a verified folder', {}, 'install', { folder: true, settings: true, primary: true, remove: true, consent: true }],
    ['no consent to a first installation', { termsAccepted: false }, 'install', { folder: true, settings: true, primary: false, remove: true, consent: true }],
    ['no consent, but an update', { termsAccepted: false, foundVersion: '1.1' }, 'install', { folder: true, settings: true, primary: true, remove: true, consent: true }],
    ['an unverified folder', { folderValid: false }, 'install', { folder: true, settings: true, primary: false, remove: false, consent: true }],
    ['while an operation runs', { running: true }, 'install', { folder: false, settings: false, primary: false, remove: false, consent: false }],
    ['after an interrupted operation', { incomplete: true }, 'install', { folder: false, settings: false, primary: true, remove: false, consent: false }],
    ['a removal-only package', { termsAccepted: false }, 'uninstall', { folder: true, settings: false, primary: true, remove: true, consent: true }],
    ['the restart offered', { elevationNeeded: true, folderValid: false }, 'install', { folder: true, settings: true, primary: true, remove: false, consent: true }],
    ['the restart asked', { elevationNeeded: true, restarting: true }, 'install', { folder: true, settings: true, primary: false, remove: true, consent: true }],
  ])('%s', (_, changes, mode, expected) => {
    expect(enabling(viewOf(changes, mode))).toEqual(expected);
  });
});

describe('what the view shows', () => {
  test.each([
    ['a first installation offers the consent', {}, 'install', { consent: true, remove: false }],
    ['an installed translation offers its removal', { foundVersion: '1.1' }, 'install', { consent: false, remove: true }],
    ['a removal-only package offers neither', {}, 'uninstall', { consent: false, remove: false }],
  ])('%s', (_, changes, mode, expected) => {
    const view = viewOf(changes, mode);
    expect({ consent: view.showConsent.value, remove: view.showRemoveAction.value }).toEqual(expected);
  });

  test('the completion: installation, removal, and removal with files left to restore', () => {
    expect(viewOf({}).installation.value).toBe(true);
    const removed = viewOf({ currentOperation: 'uninstall' });
    expect([removed.installation.value, removed.recovery.value]).toEqual([false, false]);
    const left = viewOf({ currentOperation: 'uninstall', unrestorable: 3, platformName: 'Steam' });
    expect([left.recovery.value, left.onSteam.value]).toEqual([true, true]);
  });

  test('texts follow the state through their rule tables', () => {
    const view = viewOf({ running: true, progress: { phase: 'copying', completed: 1, total: 4 }, foundVersion: '1.1' });
    expect(view.percent.value).toBe(25);
    expect(view.statusTitle.value).toBe('Обновляем перевод');
    expect(view.titleBarText.value).toBe('Русификатор · Игра');
    expect(view.components.value).toEqual([{ id: 'text' }]);
    expect(view.postInstall.value).toBe('');
  });
});
