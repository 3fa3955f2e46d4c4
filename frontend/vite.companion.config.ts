// The companion page for phones and tablets: a second entry, built beside the
// console into the resource folder, where the remote server serves it. Its asset
// paths are absolute because the server answers "/" and "/remote.html" alike.
import { resolve } from 'node:path';
import { defineConfig } from 'vite';

export default defineConfig({
  base: '/',
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: resolve(__dirname, '../resources/companion-dist'),
    emptyOutDir: true,
    target: 'es2020',
    rollupOptions: { input: resolve(__dirname, 'remote.html') },
  },
});
