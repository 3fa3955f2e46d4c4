// Lint rules of the front end. The folders import downwards only:
//   lib → slides, songs → store → ui → live, workspaces, shell, views, editor → app
// (generated/ and model/ sit beside lib; slides/ and songs/ hold the pure item rules the
// store calls; companion/ is its own page; the bridge is reached only through
// src/store/backend.ts). The store library (zustand) stays inside src/store, and
// the store is written only by its slices' actions: outside src/store and a
// workspace's own slice.ts, code calls an action, never setState. The shell imports no
// workspace: app/boot.ts hands it the workspace table. No module reaches itself again
// through its imports (import-x/no-cycle), within a folder or across them.
import js from '@eslint/js';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

const storeLibrary = {
  group: ['zustand', 'zustand/*'],
  message: 'The store library stays inside src/store; use useConsoleStore or consoleStore from there.',
};
const bridge = {
  group: ['**/bridge', '**/bridge/*'],
  message: 'Reach the back end through src/store/backend.ts, never from a view or component.',
};
const ORDER = 'lib → slides, songs → store → ui → live, workspaces, shell, views, editor → app';
const editorThroughTable = {
  group: ['**/editor', '**/editor/**'],
  message: "The shell opens the slide editor through the workspace table (the studio's hosts), never by name.",
};
const workspacesThroughTable = {
  group: ['**/workspaces', '**/workspaces/**'],
  message:
    'The shell imports no workspace, nor their registry: it reads the table that app/boot.ts installs (shell/workspaceTable).',
};
/** The folders above `folder` in the import order, as a pattern `folder` may not import. */
const above = (folder, folders) => ({
  group: folders.flatMap((name) => [`**/${name}`, `**/${name}/**`]),
  message: `${folder} imports only from the folders below it: ${ORDER}.`,
});
// Each rule set names the whole list for its files (a later block replaces an earlier one).
const imports = (...patterns) => ({ 'no-restricted-imports': ['error', { patterns }] });
const features = ['live', 'workspaces', 'shell', 'views', 'editor'];
const items = ['slides', 'songs'];

const rawWrite = {
  selector: "CallExpression[callee.object.name='consoleStore'][callee.property.name='setState']",
  message: "Write the store through a slice action (src/store or the workspace's slice.ts), not setState.",
};
const testSeed = {
  selector: "CallExpression[callee.name='seedConsoleStore']",
  message: 'seedConsoleStore sets fixtures in tests only; the app writes through slice actions.',
};

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**', 'src/bridge/**', 'src/model/**', 'src/generated/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'warn',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
      ...imports(storeLibrary, bridge),
      'no-restricted-syntax': ['error', rawWrite, testSeed],
    },
  },
  {
    // Circles are followed through the app's own modules only: a package is never part of one.
    files: ['src/**/*.{ts,tsx}'],
    plugins: { 'import-x': importX },
    settings: {
      'import-x/extensions': ['.ts', '.tsx', '.js'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js'] })],
    },
    rules: { 'import-x/no-cycle': ['error', { ignoreExternal: true }] },
  },
  {
    files: ['src/lib/**/*.{ts,tsx}'],
    rules: imports(storeLibrary, bridge, above('lib', [...items, 'store', 'ui', ...features, 'app', 'companion'])),
  },
  {
    // The item rules (song pages, slide items, deck plans): pure functions the store calls.
    files: items.map((folder) => `src/${folder}/**/*.{ts,tsx}`),
    rules: imports(
      storeLibrary,
      bridge,
      above('An item-rule folder', ['store', 'ui', ...features, 'app', 'companion']),
    ),
  },
  {
    // The store may use its library; backend.ts is the one door to the bridge.
    files: ['src/store/**/*.{ts,tsx}'],
    rules: imports(bridge, above('store', ['ui', ...features, 'app', 'companion'])),
  },
  {
    files: ['src/ui/**/*.{ts,tsx}'],
    rules: imports(storeLibrary, bridge, above('ui', [...features, 'app', 'companion'])),
  },
  {
    files: features.map((folder) => `src/${folder}/**/*.{ts,tsx}`),
    rules: imports(storeLibrary, bridge, above('A feature folder', ['app', 'companion'])),
  },
  {
    // The shell reaches every workspace, and the slide editor as the studio's host, through
    // the table the window start installs: each workspace's entry gives its actions,
    // providers and hosts.
    files: ['src/shell/**/*.{ts,tsx}'],
    rules: imports(
      storeLibrary,
      bridge,
      above('A feature folder', ['app', 'companion']),
      editorThroughTable,
      workspacesThroughTable,
    ),
  },
  {
    // The companion page is its own entry: it speaks the remote protocol through its
    // own client and never reaches the console's store, bridge or windows.
    files: ['src/companion/**/*.{ts,tsx}'],
    rules: imports(
      storeLibrary,
      bridge,
      above('The companion page', ['store', 'lib', ...items, ...features, 'app', 'bridge', 'model']),
    ),
  },
  {
    // A component holds one idea: one that grows past this is cut along its ideas (a field
    // table, a hook per concern, a component per panel).
    files: ['src/**/*.tsx'],
    ignores: ['src/**/*.test.tsx', 'src/test/**'],
    rules: { 'max-lines-per-function': ['error', { max: 300 }] },
  },
  {
    files: ['src/store/**/*.{ts,tsx}', 'src/workspaces/*/slice.ts'],
    rules: { 'no-restricted-syntax': ['error', testSeed] },
  },
  {
    // A workspace's slice adds its state to the store's WorkspaceState by extending it.
    files: ['src/workspaces/*/slice.ts'],
    rules: { '@typescript-eslint/no-empty-object-type': ['error', { allowInterfaces: 'with-single-extends' }] },
  },
  {
    files: ['src/store/backend.ts', 'src/main.tsx', 'src/**/*.test.{ts,tsx}', 'src/test/**'],
    rules: imports(storeLibrary),
  },
  {
    // Tests set their fixtures with seedConsoleStore and may reach across folders.
    files: ['src/**/*.test.{ts,tsx}', 'src/test/**'],
    rules: { 'no-restricted-syntax': ['error', rawWrite] },
  },
  {
    files: ['src/store/*.test.{ts,tsx}'],
    rules: { 'no-restricted-imports': 'off', 'no-restricted-syntax': 'off' },
  },
);
