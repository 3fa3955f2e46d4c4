import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { beforeEach, describe, expect, it } from 'vitest';
import { consoleStore, resetConsoleStore, seedConsoleStore } from '../../store/consoleStore';
import { callsOf, fail, installFakeBackend } from '../../test/fakeBackend';
import { putLowerThird, showLowerThird } from './ltActions';

const SRC = join(import.meta.dirname, '../..');
const productFiles = (folder: string): string[] =>
  readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return name === 'test' || name === 'generated' ? [] : productFiles(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });

const data = { kind: 'Lyrics', data: { line1: 'one', line2: null, section_label: null } } as const;
const template = () => consoleStore.getState().ltTemplate;

describe('the lower-third door', () => {
  beforeEach(() => resetConsoleStore());

  it('is the one place that puts a lower third on air', () => {
    const callers = productFiles(SRC)
      .filter((path) => readFileSync(path, 'utf8').includes("'show_lower_third'"))
      .map((path) => relative(SRC, path));
    expect(callers).toEqual(['live/lowerThird/ltActions.ts']);
  });

  it.each([
    ['a show marks it visible', 'show', false, true],
    ['an update answered after a hide leaves it hidden', 'update', false, false],
    ['an update keeps a shown one shown', 'update', true, true],
  ] as const)('%s', async (_name, as, before, after) => {
    installFakeBackend({ show_lower_third: null });
    seedConsoleStore({ ltVisible: before });
    await putLowerThird(data, template(), as);
    expect(callsOf('show_lower_third')).toHaveLength(1);
    expect(consoleStore.getState().ltVisible).toBe(after);
  });

  it('a refused show stays hidden and says why', async () => {
    installFakeBackend({ show_lower_third: fail('No output') });
    expect(await showLowerThird(data, template(), 'Show overlay failed: ')).toBe(false);
    expect(consoleStore.getState().ltVisible).toBe(false);
    expect(consoleStore.getState().backendError).toBe('Show overlay failed: No output');
  });
});
