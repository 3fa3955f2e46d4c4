// Build and test set-up of the front end. The shell serves the built files at
// app://localhost/, so every asset path is relative (base './').
import { defineConfig } from 'vitest/config';

export default defineConfig({
  base: './',
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
    // A rendered workspace takes a few seconds on a busy two-core machine; the limits only
    // end a test that hangs.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
