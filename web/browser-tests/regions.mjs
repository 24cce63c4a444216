// The canvas's regions as the design gives them (distances from the
// canvas's top and left edges, full and compact layout), a measurement of
// the same regions in a page, and their comparison. Shared by the browser
// tests and the shell's end-to-end tests.

export const regionTable = {
  full: {
    width: 1280,
    height: 860,
    titlebar: { top: 0, bottom: 35, left: 0, right: 1280 },
    banner: { top: 35, bottom: 341, left: 0, right: 1280 },
    metadata: { top: 341, bottom: 393, left: 0, right: 1280 },
    settings: { top: 409, bottom: 689, left: 31, right: 1249 },
    actions: { top: 708, bottom: 799, left: 31, right: 1249 },
    rule: { top: 695, bottom: 696, left: 31, right: 1249 },
    footer: { top: 821, bottom: 860, left: 0, right: 1280 },
  },
  compact: {
    width: 1120,
    height: 640,
    titlebar: { top: 0, bottom: 35, left: 0, right: 1120 },
    banner: { top: 35, bottom: 135, left: 0, right: 1120 },
    metadata: { top: 135, bottom: 171, left: 0, right: 1120 },
    settings: { top: 187, bottom: 467, left: 23, right: 1097 },
    actions: { top: 496, bottom: 587, left: 23, right: 1097 },
    rule: { top: 483, bottom: 484, left: 23, right: 1097 },
    footer: { top: 601, bottom: 640, left: 0, right: 1120 },
  },
};

// Runs in the page: the region boxes relative to the canvas's outer edge,
// unscaled, and the colours of a few named elements.
export function measureRegions() {
  const canvas = document.querySelector('.installer');
  const origin = canvas.getBoundingClientRect();
  const scale = origin.width / canvas.offsetWidth || 1;
  const box = (element, pseudo) => {
    if (!element) return null;
    let r = element.getBoundingClientRect();
    r = { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
    if (pseudo) {
      const style = getComputedStyle(element, pseudo);
      const top = r.top + parseFloat(style.top) * scale;
      const left = r.left + parseFloat(style.left) * scale;
      r = { top, bottom: top + parseFloat(style.height) * scale, left, right: left + parseFloat(style.width) * scale };
    }
    const at = (value, from) => Math.round(((value - from) / scale) * 10) / 10;
    return { top: at(r.top, origin.top), bottom: at(r.bottom, origin.top), left: at(r.left, origin.left), right: at(r.right, origin.left) };
  };
  const q = (selector) => document.querySelector(selector);
  const colour = (selector, property) => {
    const element = q(selector);
    return element ? getComputedStyle(element)[property] : null;
  };
  return {
    width: canvas.offsetWidth,
    height: canvas.offsetHeight,
    titlebar: box(q('.titlebar')),
    banner: box(q('.banner')),
    metadata: box(q('.metadata')),
    settings: box(q('.settings')),
    actions: box(q('.action-area')),
    rule: box(q('.action-area'), '::before'),
    footer: box(q('.footer')),
    colours: {
      canvas: colour('.installer', 'backgroundColor'),
      titlebar: colour('.titlebar', 'backgroundColor'),
      metadata: colour('.metadata', 'backgroundColor'),
      primary: colour('.primary-area .primary', 'backgroundColor'),
      primaryText: colour('.primary-area .primary', 'color'),
      folderStatus: colour('.path-status', 'color'),
      text: colour('.status-title', 'color'),
      muted: colour('.meta-label', 'color'),
      track: colour('.progress-track', 'backgroundColor'),
      footer: colour('.footer', 'backgroundColor'),
    },
  };
}

export const namedColours = {
  canvas: 'rgb(16, 29, 39)',
  titlebar: 'rgb(11, 21, 29)',
  metadata: 'rgb(20, 37, 48)',
  primary: 'rgb(244, 119, 50)',
  primaryText: 'rgb(11, 21, 29)',
  folderStatus: 'rgb(138, 199, 176)',
  text: 'rgb(242, 233, 217)',
  muted: 'rgb(174, 192, 202)',
  track: 'rgb(41, 67, 80)',
  footer: 'rgb(11, 21, 29)',
};

// The regions that differ from the table by more than `tolerance` pixels,
// as readable lines; empty when the layout matches.
export function regionDifferences(measured, layout, tolerance = 3) {
  const expected = regionTable[layout];
  const out = [];
  if (measured.width !== expected.width || measured.height !== expected.height) {
    out.push(`canvas ${measured.width} x ${measured.height}, expected ${expected.width} x ${expected.height}`);
  }
  for (const [name, want] of Object.entries(expected)) {
    if (typeof want !== 'object') continue;
    const got = measured[name];
    if (!got) {
      out.push(`${name}: missing`);
      continue;
    }
    for (const edge of ['top', 'bottom', 'left', 'right']) {
      if (Math.abs(got[edge] - want[edge]) > tolerance) out.push(`${name}.${edge} ${got[edge]}, expected ${want[edge]}`);
    }
  }
  return out;
}

// Titles that stress the banner's title fitting.
export const stressTitles = {
  'series in capitals': 'ASHEN CROWN Rebirth',
  'series before a colon': 'Iron Tide: Echoes',
  'two lines': 'Туманный берег:\nХроники маяка',
  '90 capitals': 'THE EXTRAORDINARY AND UNBELIEVABLY LONG CHRONICLES OF THE FORGOTTEN LIGHTHOUSE KEEPERS IX',
};

// Runs in the page: the fitted main line against its title block.
export function measureTitle() {
  const title = document.querySelector('.game-title h1');
  const block = document.querySelector('.game-title');
  const fade = document.querySelector('.art-fade');
  const banner = document.querySelector('.banner');
  const r = title.getBoundingClientRect();
  const b = block.getBoundingClientRect();
  const range = document.createRange();
  range.selectNodeContents(title);
  const text = [...range.getClientRects()].reduce((acc, rect) => ({ right: Math.max(acc.right, rect.right), bottom: Math.max(acc.bottom, rect.bottom) }), { right: -Infinity, bottom: -Infinity });
  return {
    fontSize: parseFloat(getComputedStyle(title).fontSize),
    textRight: text.right - b.left,
    textBottom: text.bottom - banner.getBoundingClientRect().top,
    blockWidth: block.clientWidth,
    blockScrollWidth: block.scrollWidth,
    contentHeight: block.scrollHeight,
    mainRight: r.right - b.left,
    fadeLeft: fade.getBoundingClientRect().left - b.left,
    bannerHeight: banner.clientHeight,
  };
}
