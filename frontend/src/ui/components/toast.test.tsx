import { act, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { bridge } from '../../bridge';
import { consoleStore } from '../../store/consoleStore';
import { useShellEvent } from '../../store/useShellEvent';
import { Toast } from './Toast';

afterEach(() => vi.useRealTimers());

it('a toast clears 2 s after a new text; the same text again does not extend it', async () => {
  vi.useFakeTimers();
  render(<Toast />);
  act(() => consoleStore.getState().setToast('Saved'));
  await act(() => vi.advanceTimersByTimeAsync(1500));
  act(() => consoleStore.getState().setToast('Saved'));
  await act(() => vi.advanceTimersByTimeAsync(600));
  expect(screen.queryByRole('status')).toBeNull();
  act(() => consoleStore.getState().setToast('One'));
  await act(() => vi.advanceTimersByTimeAsync(1500));
  act(() => consoleStore.getState().setToast('Two'));
  await act(() => vi.advanceTimersByTimeAsync(1500));
  expect(screen.getByRole('status').textContent).toBe('Two');
  await act(() => vi.advanceTimersByTimeAsync(600));
  expect(consoleStore.getState().toast).toBeNull();
});

it('useShellEvent delivers to the newest handler and nothing after unmount', async () => {
  const seen: string[] = [];
  function Probe({ tag }: { tag: string }) {
    useShellEvent('songs-sync', () => seen.push(tag));
    return null;
  }
  const view = render(<Probe tag="first" />);
  await act(async () => {});
  view.rerender(<Probe tag="second" />);
  act(() => bridge.deliver('songs-sync', []));
  view.unmount();
  act(() => bridge.deliver('songs-sync', []));
  expect(seen).toEqual(['second']);
});
