import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { nextTick, ref } from 'vue';
import { usePageLayout } from '../../src/composables/page-layout.js';
import { createPageState } from '../../src/composables/page-state.js';
import { installFakeBridge, removeFakeBridge } from '../support/fake-bridge.js';

beforeEach(() => {
  window.happyDOM.setViewport({ width: 1280, height: 860 });
});
afterEach(removeFakeBridge);

function setUp({ forcedCompact = false, titleElement = ref(null) } = {}) {
  const state = createPageState();
  return { state, layout: usePageLayout(state, { forcedCompact, titleElement }) };
}

describe('the canvas', () => {
  test.each([
    ['a full window', 1280, 860, false, { width: '1280px', height: '860px', transform: 'scale(1)' }],
    ['a larger window', 1920, 1080, false, { width: '1280px', height: '860px', transform: 'scale(1)' }],
    ['a narrower window, never scaled up', 1200, 860, false, { width: '1120px', height: '640px', transform: 'scale(1)' }],
    ['a small window', 1000, 600, false, { width: '1120px', height: '640px', transform: `scale(${1000 / 1120})` }],
    ['the compact layout asked for', 1280, 860, true, { width: '1120px', height: '640px', transform: 'scale(1)' }],
  ])('%s (%i×%i)', (_, width, height, forcedCompact, style) => {
    window.happyDOM.setViewport({ width, height });
    const { layout } = setUp({ forcedCompact });
    expect(layout.canvasStyle.value).toMatchObject(style);
    expect(layout.isCompact.value).toBe(style.width === '1120px');
  });

  test('follows the window while attached, and no longer after dispose', () => {
    const { layout } = setUp();
    layout.attach();
    window.happyDOM.setViewport({ width: 1000, height: 600 });
    window.dispatchEvent(new Event('resize'));
    expect(layout.isCompact.value).toBe(true);
    layout.dispose();
    window.happyDOM.setViewport({ width: 1280, height: 860 });
    window.dispatchEvent(new Event('resize'));
    expect(layout.isCompact.value).toBe(true);
  });
});

describe('the banner title', () => {
  // A title block that overflows while the title is larger than `fits` px.
  function titleBlock(fits, { series = false } = {}) {
    const title = { style: {} };
    const size = () => Number.parseFloat(title.style.fontSize);
    const seriesLine = series ? { style: {}, scrollWidth: 100, clientWidth: 200 } : null;
    const block = {
      querySelector: () => seriesLine,
      get scrollWidth() {
        return size() > fits ? 500 : 300;
      },
      clientWidth: 300,
      scrollHeight: 50,
    };
    title.closest = () => block;
    return { title, seriesLine };
  }

  test.each([
    ['fits at the largest size', 60, false, 60, 'normal'],
    ['shrinks to the first size that fits', 41, false, 41, 'normal'],
    ['with a series line shrinks both', 30, true, 30, 'normal'],
    ['too long for any size breaks anywhere at the smallest', 5, false, 12, 'anywhere'],
  ])('%s', async (_, fits, series, size, wrap) => {
    const { title, seriesLine } = titleBlock(fits, { series });
    const { layout } = setUp({ titleElement: ref(title) });
    await layout.fitTitle();
    expect(layout.titleFontSize.value).toBe(size);
    expect(title.style.overflowWrap).toBe(wrap);
    if (seriesLine) expect(seriesLine.style.fontSize).toBe(`${(24 * size) / 60}px`);
  });

  test('a newer fitting wins over an older one still waiting', async () => {
    const { title } = titleBlock(41);
    const titleElement = ref(title);
    const { layout } = setUp({ titleElement });
    const older = layout.fitTitle();
    titleElement.value = titleBlock(20).title;
    await Promise.all([older, layout.fitTitle()]);
    expect(layout.titleFontSize.value).toBe(20);
    expect(title.style.fontSize).toBeUndefined();
  });

  test('a new title is fitted again', async () => {
    const { title } = titleBlock(33);
    const { state, layout } = setUp({ titleElement: ref(title) });
    state.packageInfo.value = { title: 'Туманный берег: Хроники маяка' };
    expect(layout.titleParts.value).toEqual({ series: 'Туманный берег:', main: 'Хроники маяка' });
    await nextTick();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(layout.titleFontSize.value).toBe(33);
  });
});

describe('the title bar', () => {
  test.each([
    ['a primary press on the bar drags', 0, 'span', 1],
    ['a secondary press does not', 2, 'span', 0],
    ['a press on a button does not', 0, 'button', 0],
  ])('%s', (_, button, tag, drags) => {
    const bridge = installFakeBridge();
    const { layout } = setUp();
    const bar = document.createElement('header');
    const target = document.createElement(tag);
    bar.append(target);
    layout.onTitleBarPress({ button, target });
    expect(bridge.startDragging).toHaveBeenCalledTimes(drags);
  });

  // An unhandled rejection would fail the test run.
  test('a refused drag is not an error of the page', async () => {
    const bridge = installFakeBridge();
    bridge.startDragging.mockImplementation(() => Promise.reject('нет окна'));
    const { layout } = setUp();
    expect(() => layout.onTitleBarPress({ button: 0, target: document.createElement('span') })).not.toThrow();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(bridge.startDragging).toHaveBeenCalledOnce();
  });
});
