// Lint rules of the front end. Two boundaries matter most: the store library
// (zustand) is imported only inside src/store, and the bridge only through
// src/store/backend.ts (and the page entry), never from a view.
import js from '@eslint/js';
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
      'no-restricted-imports': ['error', { patterns: [storeLibrary, bridge] }],
    },
  },
  {
    // The store may use its library; backend.ts is the one door to the bridge.
    files: ['src/store/**/*.{ts,tsx}'],
    rules: { 'no-restricted-imports': ['error', { patterns: [bridge] }] },
  },
  {
    files: ['src/store/backend.ts', 'src/main.tsx', 'src/**/*.test.{ts,tsx}', 'src/test/**'],
    rules: { 'no-restricted-imports': ['error', { patterns: [storeLibrary] }] },
  },
  {
    files: ['src/store/*.test.{ts,tsx}'],
    rules: { 'no-restricted-imports': 'off' },
  },
);
