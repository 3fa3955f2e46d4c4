import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { flush, installFakeBackend } from '../../test/fakeBackend';
import { useCaptured } from './useCaptured';

const status = (active: boolean) => ({
  active,
  width: 0,
  height: 0,
  fps: 0,
  framesWritten: 0,
  bytesWritten: 0,
  startedMs: 0,
  error: null,
  audioAttached: false,
});

describe('the capture window opens cameras only while it is recorded', () => {
  it.each([
    ['capture', true, true],
    ['capture', false, false],
    ['output', true, false],
  ])('%s with a recording active=%s: %s', async (label, active, expected) => {
    installFakeBackend({ recording_status: status(active) });
    const { result } = renderHook(() => useCaptured(label));
    await act(flush);
    expect(result.current).toBe(expected);
  });
});
