import { afterEach, describe, expect, test, vi } from 'vitest';
import { useCaptureRun } from '../../src/composables/capture-run.js';
import { useFolderInspection } from '../../src/composables/folder-inspection.js';
import { usePackageLoad } from '../../src/composables/package-load.js';
import { createPageState } from '../../src/composables/page-state.js';
import { held, installFakeBridge, removeFakeBridge, settle } from '../support/fake-bridge.js';

afterEach(removeFakeBridge);

const samplePackage = { title: 'Туманный берег', author: 'Команда «Маяк»', mode: 'install', gameRoot: '' };

function setUp(answers, { captureMode = false } = {}) {
  const bridge = installFakeBridge(answers);
  const state = createPageState();
  const layout = { fitTitle: vi.fn(async () => bridge.calls.push(['(fit title)'])) };
  const inspection = useFolderInspection(state, { captureMode });
  const capture = useCaptureRun(state, layout);
  const load = usePackageLoad(state, { captureMode, inspection, capture, layout });
  return { bridge, state, layout, load };
}

describe('the start', () => {
  test('package, progress followed, the store search, then the title fitted', async () => {
    const { bridge, state, load } = setUp({ package_info: samplePackage, inspect_game: { status: 'success', valid: true } });
    await load.start();
    expect(bridge.calls).toEqual([['package_info', {}], ['inspect_game', { path: '', job: 'inspect-1' }], ['(fit title)']]);
    expect(bridge.listen).toHaveBeenCalledWith('installer-progress', expect.any(Function));
    expect(state.packageInfo.value.title).toBe('Туманный берег');
    expect(bridge.faults).toEqual([]);

    // The followed events move the bar for the current job only.
    bridge.handlers['installer-progress']({ event: 'installer-progress', payload: { job: 'inspect-1', phase: 'p', completed: 1, total: 2 } });
    expect(state.progress.value.phase).toBe('p');
    load.dispose();
    expect(bridge.unlisten).toHaveBeenCalledOnce();
  });

  test.each([
    ['a package with its folder inspects that folder', { gameRoot: '/games/bay' }, '/games/bay', 'install'],
    ['a removal-only package starts as a removal', { mode: 'uninstall', gameRoot: '/games/bay' }, '/games/bay', 'uninstall'],
  ])('%s', async (_, members, path, operation) => {
    const { bridge, state, load } = setUp({ package_info: { ...samplePackage, ...members } });
    await load.start();
    expect(bridge.calls[1]).toEqual(['inspect_game', { path, job: 'inspect-1' }]);
    expect(state.currentOperation.value).toBe(operation);
  });

  test('a failed package request shows its text, follows no progress and inspects nothing', async () => {
    const { bridge, state, load } = setUp({ package_info: () => Promise.reject('Файл package.json не найден') });
    await load.start();
    expect(state.errorText.value).toBe('Файл package.json не найден');
    expect(bridge.listen).not.toHaveBeenCalled();
    expect(bridge.names()).toEqual(['package_info', '(fit title)']);
  });

});

describe('a capture run', () => {
  test('draws and captures without following progress or inspecting', async () => {
    const { bridge, load } = setUp({ package_info: samplePackage }, { captureMode: true });
    await load.start();
    expect(bridge.names()).toEqual(['package_info', '(fit title)', 'capture_screenshot']);
    expect(bridge.listen).not.toHaveBeenCalled();
  });

  test('a failed package ends the run with its text, and the page keeps no error', async () => {
    const { bridge, state, load } = setUp({ package_info: () => Promise.reject('нет пакета') }, { captureMode: true });
    await load.start();
    await settle();
    expect(bridge.calls).toEqual([['package_info', {}], ['capture_screenshot', { error: 'нет пакета' }], ['(fit title)']]);
    expect(state.errorText.value).toBe('');
  });
});

describe('a page torn down while it starts', () => {
  test('during the package request: nothing more happens', async () => {
    const answer = held();
    const { bridge, state, load } = setUp({ package_info: () => answer.promise });
    const started = load.start();
    state.tornDown = true;
    answer.resolve(samplePackage);
    await started;
    expect(bridge.names()).toEqual(['package_info']);
    expect(state.packageInfo.value).toBe(null);
  });

  test('during the subscription: it is ended at once and nothing is inspected', async () => {
    const { bridge, state, load } = setUp({ package_info: samplePackage });
    const subscribed = held();
    bridge.listen.mockImplementationOnce(() => subscribed.promise);
    const started = load.start();
    await settle();
    state.tornDown = true;
    subscribed.resolve(bridge.unlisten);
    await started;
    expect(bridge.unlisten).toHaveBeenCalledOnce();
    expect(bridge.names()).toEqual(['package_info']);
    load.dispose();
    expect(bridge.unlisten).toHaveBeenCalledOnce();
  });
});
