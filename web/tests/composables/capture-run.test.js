import { afterEach, describe, expect, test, vi } from 'vitest';
import { useCaptureRun } from '../../src/composables/capture-run.js';
import { createPageState } from '../../src/composables/page-state.js';
import { installFakeBridge, removeFakeBridge, settle } from '../support/fake-bridge.js';

afterEach(() => {
  removeFakeBridge();
  document.body.replaceChildren();
});

function setUp(answers = {}) {
  const bridge = installFakeBridge(answers);
  const state = createPageState();
  state.packageInfo.value = { title: 'Туманный берег: Хроники маяка' };
  const fitTitle = vi.fn(async () => bridge.calls.push(['(fit title)']));
  return { bridge, state, capture: useCaptureRun(state, { fitTitle }) };
}

describe('a capture run', () => {
  test('draws the sample folder, fits the title, then asks for the picture', async () => {
    const { bridge, state, capture } = setUp();
    await capture.drawSampleAndCapture();
    expect(state.gamePath.value).toBe('C:\\Program Files (x86)\\Steam\\steamapps\\common\\Туманный берег Хроники маяка');
    expect([state.platformName.value, state.folderValid.value]).toEqual(['Steam', true]);
    expect(bridge.calls).toEqual([['(fit title)'], ['capture_screenshot', {}]]);
  });

  test('a picture that cannot be shown fails the run before the shell is asked', async () => {
    const { bridge, capture } = setUp();
    const image = document.createElement('img');
    image.setAttribute('src', 'assets/emblem.png');
    image.decode = () => Promise.reject(new Error('broken'));
    document.body.append(image);
    await expect(capture.drawSampleAndCapture()).rejects.toBe('Не удалось показать картинку emblem.png');
    expect(bridge.names()).toEqual(['(fit title)']);
  });

  test('a page torn down while it drew asks for nothing', async () => {
    const { bridge, state, capture } = setUp();
    state.tornDown = true;
    await capture.drawSampleAndCapture();
    expect(bridge.names()).toEqual(['(fit title)']);
  });

  test('a failure goes to the shell as the run error, with its text', async () => {
    const bridge = installFakeBridge({ capture_screenshot: () => Promise.reject('окно закрыто') });
    const capture = useCaptureRun(createPageState(), { fitTitle: async () => {} });
    capture.reportFailure('Пакет поврежден');
    capture.reportFailure(new Error(''));
    await settle();
    expect(bridge.calls).toEqual([
      ['capture_screenshot', { error: 'Пакет поврежден' }],
      ['capture_screenshot', { error: 'Не удалось завершить операцию' }],
    ]);
    expect(bridge.faults).toEqual([]);
  });
});
