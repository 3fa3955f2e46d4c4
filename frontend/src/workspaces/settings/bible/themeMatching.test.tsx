import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { bridge, testTransport } from '../../../bridge';
import type { SemanticStatus } from '../../../generated/contract';
import { callsOf, fail, flush, installFakeBackend } from '../../../test/fakeBackend';
import { LocaleProvider } from '../../../ui/i18n/LocaleProvider';
import { diskUseText, initialStatus, progressPercent, showsRemove, themeAction } from './themeLogic';
import { ThemeMatchingSection } from './ThemeMatchingSection';

const status = (over: Partial<SemanticStatus>): SemanticStatus => ({
  ...initialStatus(),
  message: 'Set up on-device theme matching to suggest Scripture by theme.',
  ...over,
});
const MB = 1024 * 1024;

describe('theme-matching rules', () => {
  it.each([
    [150 * MB, '150.0 MB', true],
    [1.25 * MB, '1.3 MB', true],
    [0, '0 MB', false],
    [Number.NaN, '0 MB', false],
    [-5, '0 MB', false],
  ])('%s bytes show as %s; Remove shown: %s', (bytes, text, remove) => {
    expect(diskUseText(bytes)).toBe(text);
    expect(showsRemove(status({ diskBytes: bytes }))).toBe(remove);
  });

  it.each([
    ['notPrepared', true, false, { kind: 'prepare', label: 'setup', disabled: false }],
    ['error', true, false, { kind: 'prepare', label: 'retry', disabled: false }],
    ['error', true, true, { kind: 'prepare', label: 'retry', disabled: true }],
    ['ready', true, false, { kind: 'prepare', label: 'ready', disabled: true }],
    ['preparing', true, true, { kind: 'cancel' }],
    ['notPrepared', false, false, { kind: 'none' }],
    ['error', false, false, { kind: 'none' }],
  ])('state %s, available %s, assistant busy %s: %j', (state, available, busy, action) => {
    expect(themeAction(status({ state, available }), busy)).toEqual(action);
  });

  it('the bar shows only while preparing with a total, at most 100', () => {
    expect(progressPercent(status({ state: 'preparing', indexed: 5, total: 20 }))).toBe(25);
    expect(progressPercent(status({ state: 'preparing', indexed: 30, total: 20 }))).toBe(100);
    expect(progressPercent(status({ state: 'preparing', indexed: 0, total: 0 }))).toBeNull();
    expect(progressPercent(status({ state: 'ready', indexed: 20, total: 20 }))).toBeNull();
  });

  it('Remove hides while preparing', () => {
    expect(showsRemove(status({ state: 'preparing', diskBytes: MB }))).toBe(false);
  });
});

describe('the theme-matching section', () => {
  beforeEach(() => {
    window.localStorage.removeItem('pref_locale');
    testTransport().sent.length = 0;
  });
  const show = async () => {
    render(
      <LocaleProvider>
        <ThemeMatchingSection />
      </LocaleProvider>,
    );
    await act(flush);
  };
  const publish = async (payload: SemanticStatus) => {
    await act(async () => {
      bridge.deliver('ai-semantic-status', payload);
      await flush();
    });
  };
  const text = (testId: string) => screen.getByTestId(testId).textContent;

  it('a build that cannot verify its model says so and offers no set-up', async () => {
    installFakeBackend({
      ai_semantic_status: status({
        available: false,
        message: 'On-device theme matching is not available in this build.',
      }),
      ai_prepare_semantic: fail('unused'),
    });
    await show();
    expect(text('theme-matching-status')).toBe('On-device theme matching is not available in this build.');
    expect(screen.queryByTestId('theme-matching-action')).toBeNull();
    expect(screen.queryByText(/one-time download/)).toBeNull();
    expect(screen.queryByTestId('theme-matching-disk')).toBeNull();
  });

  it.each([
    [false, true],
    [true, false],
  ])('a build whose search reranks: %s says it has no reranker: %s', async (reranks, said) => {
    installFakeBackend({ ai_semantic_status: status({ reranks }) });
    await show();
    const line = screen.queryByTestId('theme-matching-no-reranker');
    expect(line !== null).toBe(said);
    if (line) {
      expect(line.textContent).toBe(
        "This build has no reranking model: theme suggestions follow the embedding search's own order.",
      );
    }
  });

  it('files an earlier set-up left behind can still be removed in a build that cannot set up', async () => {
    installFakeBackend({
      ai_semantic_status: status({
        available: false,
        message: 'On-device theme matching is not available in this build.',
        diskBytes: 110 * MB,
      }),
    });
    await show();
    expect(text('theme-matching-disk')).toBe('110.0 MB on-device storage');
    expect(screen.getByTestId('theme-matching-remove')).toBeTruthy();
  });

  it('set up, progress from the events, cancel, and a ready footer', async () => {
    installFakeBackend({
      ai_semantic_status: status({}),
      ai_prepare_semantic: status({ state: 'preparing', message: 'Starting local paraphrase preparation…' }),
      ai_cancel_semantic: status({ state: 'preparing', message: 'Cancelling after the current model file finishes…' }),
    });
    await show();
    expect(text('theme-matching-action')).toBe('Set up');
    await act(async () => {
      fireEvent.click(screen.getByTestId('theme-matching-action'));
      await flush();
    });
    expect(callsOf('ai_prepare_semantic')).toHaveLength(1);
    await publish(status({ state: 'preparing', message: 'Preparing WEB (2/2) theme data…', indexed: 30, total: 120 }));
    expect(text('theme-matching-status')).toBe('Preparing WEB (2/2) theme data…');
    expect(screen.getByTestId('theme-matching-progress').getAttribute('aria-valuenow')).toBe('25');
    expect(text('theme-matching-action')).toBe('Cancel');
    await act(async () => {
      fireEvent.click(screen.getByTestId('theme-matching-action'));
      await flush();
    });
    expect(callsOf('ai_cancel_semantic')).toHaveLength(1);
    expect(text('theme-matching-status')).toBe('Cancelling after the current model file finishes…');

    await publish(
      status({
        state: 'ready',
        message: 'Theme matching is ready for WEB.',
        verified: true,
        diskBytes: 150 * MB,
      }),
    );
    expect(screen.queryByTestId('theme-matching-progress')).toBeNull();
    expect((screen.getByTestId('theme-matching-action') as HTMLButtonElement).disabled).toBe(true);
    expect(text('theme-matching-disk')).toBe('150.0 MB on-device storage · Ready');
  });

  it.each([
    [{ ai_semantic_status: fail('no state') }, 'Could not read status: no state', false],
    [
      { ai_semantic_status: status({}), ai_prepare_semantic: fail('busy pool') },
      'Could not set up theme matching: busy pool',
      true,
    ],
  ])('a failure is a sentence in the status (%#)', async (answers, sentence, click) => {
    installFakeBackend(answers);
    await show();
    if (click) {
      await act(async () => {
        fireEvent.click(screen.getByTestId('theme-matching-action'));
        await flush();
      });
    }
    expect(screen.getByRole('alert').textContent).toBe(sentence);
    expect(text('theme-matching-action')).toBe('Retry');
  });

  it('remove asks first, then removes; a failed removal is a sentence', async () => {
    let removal: SemanticStatus | Error = status({
      message: 'Theme-matching model removed. Scripture features are unaffected.',
    });
    installFakeBackend({
      ai_semantic_status: status({ state: 'error', message: 'Could not download tokenizer.json', diskBytes: 3 * MB }),
      ai_remove_semantic: () => {
        if (removal instanceof Error) throw removal;
        return removal;
      },
    });
    await show();
    fireEvent.click(screen.getByTestId('theme-matching-remove'));
    expect(screen.getByRole('alertdialog').textContent).toContain(
      'Remove the optional on-device theme-matching model? Scripture search and projection will remain available.',
    );
    fireEvent.click(screen.getByText('Cancel'));
    expect(callsOf('ai_remove_semantic')).toHaveLength(0);

    removal = new Error('Cancel theme matching setup before removing its files.');
    fireEvent.click(screen.getByTestId('theme-matching-remove'));
    await act(async () => {
      fireEvent.click(screen.getAllByText('Remove model').at(-1)!);
      await flush();
    });
    expect(text('theme-matching-remove-error')).toBe(
      'Could not remove the theme-matching model: Cancel theme matching setup before removing its files.',
    );

    removal = status({ message: 'Theme-matching model removed. Scripture features are unaffected.' });
    fireEvent.click(screen.getByTestId('theme-matching-remove'));
    await act(async () => {
      fireEvent.click(screen.getAllByText('Remove model').at(-1)!);
      await flush();
    });
    expect(text('theme-matching-status')).toBe('Theme-matching model removed. Scripture features are unaffected.');
    expect(screen.queryByTestId('theme-matching-remove')).toBeNull();
  });

  it('the back end’s fixed sentences follow the language', async () => {
    window.localStorage.setItem('pref_locale', 'es');
    installFakeBackend({
      ai_semantic_status: status({
        available: false,
        message: 'On-device theme matching is not available in this build.',
      }),
    });
    await show();
    expect(text('theme-matching-status')).toBe(
      'La coincidencia temática en el dispositivo no está disponible en esta versión.',
    );
    window.localStorage.removeItem('pref_locale');
  });
});
