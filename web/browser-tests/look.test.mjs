// The page's look in Debian's Chromium: the regions of the canvas against
// the design's tables in both layouts, named colours, and banner titles that
// stress the title fitting. Screens are left in build/page-screens.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { inspected, samplePackage, startBrowser } from './harness.mjs';
import { measureRegions, measureTitle, namedColours, regionDifferences, stressTitles } from './regions.mjs';

const gameFolder = '/home/player/Games/Туманный берег';
const layouts = {
  full: { width: 1280, height: 860 },
  compact: { width: 1120, height: 640 },
};
let browser;

before(async () => {
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
});

// The ready state with a fitted title: inspection answered, fonts loaded,
// title fitting settled.
async function openReady(t, size, pkg = {}) {
  const page = await browser.open({
    size,
    automatic: {
      package_info: { value: samplePackage({ gameRoot: gameFolder, ...pkg }) },
      inspect_game: { value: inspected(gameFolder) },
    },
  });
  t.after(() => page.close());
  await page.page.waitForSelector('.path-status:not(.invalid)');
  await page.page.evaluate(() => document.fonts.ready);
  await page.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  return page;
}

describe('regions and colours', () => {
  for (const [layout, size] of Object.entries(layouts)) {
    test(`${layout} layout matches the design's table`, async (t) => {
      const page = await openReady(t, size);
      const measured = await page.page.evaluate(measureRegions);
      assert.deepEqual(regionDifferences(measured, layout), [], JSON.stringify(measured));
      assert.deepEqual(measured.colours, namedColours);
      await page.screenshot(`look-${layout}-ready`);
    });
  }

  test('the window scales the canvas without changing its regions', async (t) => {
    const page = await openReady(t, { width: 1000, height: 600 });
    const measured = await page.page.evaluate(measureRegions);
    assert.deepEqual(regionDifferences(measured, 'compact'), [], JSON.stringify(measured));
    const scale = await page.page.evaluate(() => document.querySelector('.installer').getBoundingClientRect().width / 1120);
    assert.ok(Math.abs(scale - 1000 / 1120) < 0.002, `scale ${scale}`);
  });

  test('nothing moves or fades: no animations or transitions anywhere', async (t) => {
    const page = await openReady(t, layouts.full);
    const moving = await page.page.evaluate(() =>
      [...document.querySelectorAll('*')]
        .filter((el) => {
          const style = getComputedStyle(el);
          return style.animationName !== 'none' || (style.transitionDuration !== '0s' && style.transitionProperty !== 'none');
        })
        .map((el) => el.className || el.tagName),
    );
    assert.deepEqual(moving, []);
  });

  test('text can be selected only in the folder field and the terms text', async (t) => {
    const page = await openReady(t, layouts.full);
    const selectable = await page.page.evaluate(() =>
      [...document.querySelectorAll('.installer *')]
        .filter((el) => getComputedStyle(el).userSelect !== 'none' && el.closest('.terms-text') === null)
        .map((el) => el.className),
    );
    assert.deepEqual(selectable, ['path-field']);
    assert.equal(await page.page.locator('.terms-text').evaluate((el) => getComputedStyle(el).userSelect), 'text');
  });
});

describe('banner titles', () => {
  for (const [layout, size] of Object.entries(layouts)) {
    for (const [name, title] of Object.entries(stressTitles)) {
      test(`${name}, ${layout} layout: fitted inside its block, never under 12 px`, async (t) => {
        const page = await openReady(t, size, { title });
        const fitted = await page.page.evaluate(measureTitle);
        const block = layout === 'full' ? 600 : 450;
        const maxHeight = layout === 'full' ? 108 : 68;
        assert.equal(fitted.blockWidth, block);
        assert.ok(fitted.fontSize >= 12, `font size ${fitted.fontSize}`);
        assert.ok(fitted.textRight <= block + 0.5, `main line reaches ${fitted.textRight} of ${block}`);
        assert.ok(fitted.blockScrollWidth <= block, `block content ${fitted.blockScrollWidth} wide`);
        assert.ok(fitted.contentHeight <= maxHeight, `title ${fitted.contentHeight} px high`);
        assert.ok(fitted.textBottom <= fitted.bannerHeight, `title ends at ${fitted.textBottom} in a ${fitted.bannerHeight} px banner`);
        await page.screenshot(`look-title-${layout}-${name.replace(/\W+/g, '-')}`);
      });
    }
  }

  test('a single long word shrinks rather than being cut', async (t) => {
    const page = await openReady(t, layouts.full, { title: 'Incomprehensibilities' });
    const fitted = await page.page.evaluate(measureTitle);
    const lines = await page.page.locator('.game-title h1').evaluate((h1) => Math.round(h1.getBoundingClientRect().height / parseFloat(getComputedStyle(h1).lineHeight)));
    assert.equal(lines, 1);
    assert.ok(fitted.fontSize < 60 && fitted.fontSize >= 12, `font size ${fitted.fontSize}`);
  });
});
