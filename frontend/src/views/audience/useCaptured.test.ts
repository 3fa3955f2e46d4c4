import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { flush, installFakeBackend } from '../../test/fakeBackend';
import { recordingStatus } from '../../test/records';
import { useCaptured } from './useCaptured';

describe('the capture window opens cameras only while it is recorded', () => {
  it.each([
    ['capture', true, true],
    ['capture', false, false],
    ['output', true, false],
  ])('%s with a recording active=%s: %s', async (label, active, expected) => {
    installFakeBackend({ recording_status: recordingStatus({ active }) });
    const { result } = renderHook(() => useCaptured(label));
    await act(flush);
    expect(result.current).toBe(expected);
  });
});
