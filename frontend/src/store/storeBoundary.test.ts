// The store library is imported only inside src/store: components reach the
// store through its hooks, so a slice can change without touching them.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const SRC = join(import.meta.dirname, '..');

function sourceFiles(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.(ts|tsx)$/.test(name) ? [path] : [];
  });
}

describe('store boundary', () => {
  it('imports zustand only from src/store', () => {
    const offenders = sourceFiles(SRC)
      .filter((path) => !relative(SRC, path).startsWith('store/'))
      .filter((path) => /from\s+['"]zustand/.test(readFileSync(path, 'utf8')));
    expect(offenders.map((path) => relative(SRC, path))).toEqual([]);
  });
});
