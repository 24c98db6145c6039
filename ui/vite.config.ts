import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));

// The drawn pictures and fonts come from assets-src/ (run by tools/build.py), written outside the
// source tree; TUNVALE_UI_ASSETS names that folder, TUNVALE_UI_OUT the output folder.
const assets = process.env.TUNVALE_UI_ASSETS ?? path.join(here, '.assets');
const outDir = process.env.TUNVALE_UI_OUT ?? path.join(here, 'dist');

// Settings of the build (tools/build.py passes them): the TabArea web site the TabArea panel links
// to, empty for none.
const tabAreaSite = process.env.TUNVALE_TABAREA_SITE ?? '';

export default defineConfig({
  root: here,
  define: { __TUNVALE_TABAREA_SITE__: JSON.stringify(tabAreaSite) },
  base: '/',
  publicDir: false,
  resolve: { alias: { '@assets': assets } },
  esbuild: { jsx: 'automatic', legalComments: 'none' },
  build: {
    outDir,
    emptyOutDir: true,
    // Only the pictures meant to travel inside the style sheet (the assets' inline/ folder)
    // become data addresses; every other file keeps its own name in the asset table.
    assetsInlineLimit: (file: string) => file.split(path.sep).includes('inline'),
    cssCodeSplit: false,
    // The web view is WebKitGTK 2.40 or later: light-dark(), color-mix() and relative colours
    // stay as they are written.
    target: 'safari16',
    cssTarget: 'safari17',
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/index-[hash].js',
        // The one style sheet is named like the script; every other file keeps its own kind.
        assetFileNames: (asset) =>
          (asset.names ?? []).some((n) => n.endsWith('.css')) ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
        inlineDynamicImports: true,
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    css: false,
    restoreMocks: true,
    // The suite runs beside the rest of the build's tests; on a busy machine rendering a whole
    // studio window can take longer than the default 5 s.
    testTimeout: 30_000,
  },
});
