// Writes src/styles/faces.css: one @font-face per face and subset, pointing
// at the @fontsource packages' own font files, with each subset's unicode
// range as the package lists it (its unicode.json). The packages' style
// sheets are not imported: they name the families differently, swap instead
// of blocking and bring subsets the page never shows.
// The file is not committed: `npm run build`, `npm test` and `npm run dev`
// write it first (`npm run faces` alone also does).
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);

// The subsets for Russian and Latin text only.
export const faces = [
  {
    family: 'Golos',
    package: '@fontsource-variable/golos-text',
    file: (subset) => `golos-text-${subset}-wght-normal`,
    weight: '100 900',
    subsets: ['cyrillic', 'cyrillic-ext', 'latin', 'latin-ext'],
  },
  {
    family: 'Sofia',
    package: '@fontsource-variable/sofia-sans-condensed',
    file: (subset) => `sofia-sans-condensed-${subset}-wght-normal`,
    weight: '100 900',
    subsets: ['cyrillic', 'cyrillic-ext', 'latin', 'latin-ext'],
  },
  {
    family: 'Mono',
    package: '@fontsource/ibm-plex-mono',
    file: (subset) => `ibm-plex-mono-${subset}-500-normal`,
    weight: '500',
    subsets: ['cyrillic', 'latin'],
  },
];

const heading = `/* Type faces, from the @fontsource packages (SIL Open Font License 1.1; the
   licence texts ship beside the font files as assets/OFL-*.txt). Text set in
   a face stays invisible until the face has loaded, and the browser never
   makes up a bold or an italic of its own.
   Written by scripts/make-faces.mjs before every build: edit that, not this. */
`;

function unicodeRanges(name) {
  return JSON.parse(readFileSync(require.resolve(`${name}/unicode.json`), 'utf8'));
}

export function facesSheet() {
  const blocks = faces.flatMap((face) => {
    const ranges = unicodeRanges(face.package);
    return face.subsets.map((subset) => {
      if (!ranges[subset]) throw new Error(`${face.package} has no subset ${subset}`);
      return `@font-face {
  font-family: "${face.family}";
  font-style: normal;
  font-weight: ${face.weight};
  font-display: block;
  src: url("${face.package}/files/${face.file(subset)}.woff2") format("woff2");
  unicode-range: ${ranges[subset].split(',').join(', ')};
}
`;
    });
  });
  return [heading, ...blocks].join('\n');
}

export const facesFile = fileURLToPath(new URL('../src/styles/faces.css', import.meta.url));

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  writeFileSync(facesFile, facesSheet());
}
