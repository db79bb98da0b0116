import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';

const outDir = fileURLToPath(new URL('../dist', import.meta.url));

// The desktop host embeds dist/ file by file, so the names stay predictable:
// the module and style sheet as index-<tag>, the on-demand notification
// fallback as web-<tag>, every other processed asset as <name>-<tag>.
export default defineConfig({
  base: './',
  build: {
    outDir,
    emptyOutDir: true,
    assetsDir: 'assets',
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: (chunk) =>
          chunk.name === 'mobile-web' ? 'assets/web-[hash].js' : 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  server: { port: 5180, strictPort: true },
  preview: { port: 5180, strictPort: true },
});
