import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

// The faces' packages; each one's licence text ships beside the font files.
const fontPackages = {
  'golos-text': '@fontsource-variable/golos-text',
  'sofia-sans-condensed': '@fontsource-variable/sofia-sans-condensed',
  'ibm-plex-mono': '@fontsource/ibm-plex-mono',
};

function fontLicences() {
  const require = createRequire(import.meta.url);
  return {
    name: 'font-licences',
    apply: 'build',
    generateBundle() {
      for (const [face, name] of Object.entries(fontPackages)) {
        const folder = require.resolve(`${name}/package.json`).replace(/package\.json$/, '');
        this.emitFile({ type: 'asset', fileName: `assets/OFL-${face}.txt`, source: readFileSync(`${folder}LICENSE`, 'utf8') });
      }
    },
  };
}

// The shell compiles web/installer-dist in as its embedded page files and
// serves them from its own origin under a strict content security policy
// (no inline scripts, no eval, images from 'self' and data: only).
export default defineConfig({
  base: '/',
  plugins: [vue(), fontLicences()],
  build: {
    outDir: 'installer-dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // Every picture is a file of its own under /assets/, as the shell's table
    // of embedded page files lists them; nothing is turned into a data address.
    assetsInlineLimit: 0,
    // One entry chunk: the preload polyfill would only add code.
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: 'installer.html',
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/**/*.test.js'],
  },
});
