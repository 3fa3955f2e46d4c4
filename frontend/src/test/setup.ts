// Runs before every test file: unmounts what a test rendered and clears the
// test transport, so no test sees another's calls or handlers.
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { testTransport } from '../bridge';

afterEach(() => {
  cleanup();
  testTransport().reset();
});
