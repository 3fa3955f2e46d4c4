// A detected verse for the assistant's tests: a citation of John 3:16 at 95 %.
import type { ScriptureSuggestion } from '../../generated/contract';

export function suggestion(members: Partial<ScriptureSuggestion> = {}): ScriptureSuggestion {
  return {
    id: 's1',
    detection: 'reference',
    confidence: 0.95,
    evidence: 'john three sixteen',
    verse: { book: 'John', chapter: 3, verse: 16, text: 'For God so loved the world', version: 'KJV' },
    timestamp: 1_000_000,
    ...members,
  };
}
