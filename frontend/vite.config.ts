// Build and test set-up of the front end. The shell serves the built files at
// app://localhost/, so every asset path is relative (base './').
import { readdirSync, readFileSync } from 'node:fs';
import { join, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

const root = fileURLToPath(new URL('.', import.meta.url));
const testFiles = readdirSync(join(root, 'src'), { recursive: true, encoding: 'utf8' })
  .filter((name) => /\.test\.tsx?$/.test(name))
  .map((name) => `src/${name.split(sep).join('/')}`);

// Test files that render nothing share one process, one window and one module graph: a
// fresh process, window and app import for each file cost more than its tests on a
// two-core machine. A file gets its own where sharing does not work:
// - a module it replaces with vi.mock would stay replaced for the files after it (and a
//   module the files before it loaded would not be replaced for it);
// - a file that renders (Testing Library) leaves listeners, timers and module caches of
//   the components it mounted, which a later file in a shuffled order trips over;
// - these files are not yet safe to share: a saved song of the library cases missed the
//   cache after some orders of the other files, and the linter's program blocks the process
//   long enough (a minute on a loaded machine) that its calls to the runner time out.
const keptApart = ['src/workspaces/songs/songLibrary.test.ts', 'src/store/storeBoundary.test.ts'];
const isolatedFiles = testFiles.filter((file) => {
  const text = readFileSync(join(root, file), 'utf8');
  return keptApart.includes(file) || /\bvi\.(do)?[mM]ock\(/.test(text) || text.includes('@testing-library/');
});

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
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
    // A rendered workspace takes a few seconds on a busy two-core machine; the limits only
    // end a test that hangs.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    projects: [
      {
        extends: true,
        test: {
          name: 'shared',
          include: ['src/**/*.test.{ts,tsx}'],
          exclude: isolatedFiles,
          // One process runs the files one after another in one window; the setup file's
          // afterEach puts the clock, the globals, the store and the module caches back.
          isolate: false,
          poolOptions: { forks: { singleFork: true, isolate: false } },
        },
      },
      {
        extends: true,
        test: { name: 'isolated', include: isolatedFiles },
      },
    ],
  },
});
