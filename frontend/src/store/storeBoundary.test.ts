// The store's boundaries: the store library is imported only inside src/store,
// the store is written only through slice actions, and the folders import
// downwards only (lib → slides, songs → store → ui → live, workspaces, shell, views, editor → app).
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { ESLint } from 'eslint';
import { beforeAll, describe, expect, it } from 'vitest';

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

  const write =
    "import { consoleStore } from '../../store/consoleStore';\nexport const w = () => consoleStore.setState({ label: null });\n";
  const seed =
    "import { seedConsoleStore } from '../../store/consoleStore';\nexport const w = () => seedConsoleStore({ label: null });\n";
  const CASES: { file: string; code: string; rule: string | null }[] = [
    { file: 'live/dock/probe.ts', code: write, rule: 'no-restricted-syntax' },
    { file: 'workspaces/bible/probe.ts', code: write, rule: 'no-restricted-syntax' },
    { file: 'workspaces/bible/slice.ts', code: write, rule: null },
    { file: 'live/dock/probe.test.ts', code: write, rule: 'no-restricted-syntax' },
    { file: 'live/dock/probe.test.ts', code: seed, rule: null },
    { file: 'live/dock/probe.ts', code: seed, rule: 'no-restricted-syntax' },
    {
      file: 'store/probe.ts',
      code: "import { WORKSPACES } from '../workspaces/registry';\nexport const r = WORKSPACES;\n",
      rule: 'no-restricted-imports',
    },
    {
      file: 'store/probe.ts',
      code: "import { hideLowerThird } from '../live/lowerThird/ltActions';\nexport const r = hideLowerThird;\n",
      rule: 'no-restricted-imports',
    },
    {
      file: 'lib/probe.ts',
      code: "import { consoleStore } from '../store/consoleStore';\nexport const r = consoleStore;\n",
      rule: 'no-restricted-imports',
    },
    {
      file: 'ui/probe.ts',
      code: "import { runAction } from '../shell/actions';\nexport const r = runAction;\n",
      rule: 'no-restricted-imports',
    },
    {
      file: 'live/dock/probe.ts',
      code: "import { bootWindow } from '../../app/boot';\nexport const r = bootWindow;\n",
      rule: 'no-restricted-imports',
    },
    {
      file: 'workspaces/bible/probe.ts',
      code: "import { hideLowerThird } from '../../live/lowerThird/ltActions';\nexport const r = hideLowerThird;\n",
      rule: null,
    },
    // The item rules sit under the store: the store calls them, they never reach up.
    {
      file: 'store/probe.ts',
      code: "import { customSlideText } from '../slides/customSlideItem';\nexport const r = customSlideText;\n",
      rule: null,
    },
    {
      file: 'slides/probe.ts',
      code: "import { newUuid } from '../store/items';\nexport const r = newUuid;\n",
      rule: 'no-restricted-imports',
    },
    {
      file: 'songs/probe.ts',
      code: "import type { LtTemplate } from '../store/backend';\nexport type R = LtTemplate;\n",
      rule: 'no-restricted-imports',
    },
    {
      file: 'slides/probe.ts',
      code: "import { SlideView } from '../views/audience/SlideView';\nexport const r = SlideView;\n",
      rule: 'no-restricted-imports',
    },
    {
      file: 'lib/probe.ts',
      code: "import { normalizeSong } from '../songs/songFunctions';\nexport const r = normalizeSong;\n",
      rule: 'no-restricted-imports',
    },
    {
      file: 'shell/probe.ts',
      code: "import { SlideEditorHost } from '../editor/SlideEditorHost';\nexport const r = SlideEditorHost;\n",
      rule: 'no-restricted-imports',
    },
    // The shell names no workspace, nor their registry: it reads the table the window start installs.
    {
      file: 'shell/probe.ts',
      code: "import { openSavedService } from '../workspaces/schedule/actions';\nexport const r = openSavedService;\n",
      rule: 'no-restricted-imports',
    },
    {
      file: 'shell/probe.ts',
      code: "import { WORKSPACES } from '../workspaces/registry';\nexport const r = WORKSPACES;\n",
      rule: 'no-restricted-imports',
    },
    {
      file: 'shell/probe.ts',
      code: "import { workspaceTable } from './workspaceTable';\nexport const r = workspaceTable;\n",
      rule: null,
    },
    {
      file: 'editor/probe.ts',
      code: "import { bootWindow } from '../app/boot';\nexport const r = bootWindow;\n",
      rule: 'no-restricted-imports',
    },
  ];

  // Loading the linter and its TypeScript parser is slow on a busy machine: once, up front.
  let lint: (file: string, code: string) => Promise<(string | null)[]>;
  beforeAll(async () => {
    const eslint = new ESLint({ cwd: join(SRC, '..') });
    lint = async (file, code) => {
      const [result] = await eslint.lintText(code, { filePath: join(SRC, file) });
      return result.messages.map((message) => message.ruleId);
    };
    await lint('lib/warmUp.ts', 'export const warm = 1;\n');
  }, 120_000);

  it.each(CASES)('lint of $file: $rule', async ({ file, code, rule }) => {
    expect(await lint(file, code)).toEqual(rule ? [rule] : []);
  });
});
