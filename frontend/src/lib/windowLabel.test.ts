import { describe, expect, it } from 'vitest';
import { hidesCursor, readWindowLabel, viewForLabel } from './windowLabel';

describe('viewForLabel', () => {
  it.each([
    { label: 'main', view: 'console' },
    { label: 'output', view: 'audience' },
    { label: 'overflow', view: 'audience' },
    { label: 'capture', view: 'audience' },
    { label: 'stage', view: 'stage' },
    { label: 'design', view: 'placeholder' },
    { label: 'studio', view: 'placeholder' },
    { label: null, view: 'startup' },
    { label: 'Main', view: 'startup' },
    { label: 'unknown', view: 'startup' },
  ])('routes $label to $view', ({ label, view }) => {
    expect(viewForLabel(label)).toBe(view);
  });
});

describe('readWindowLabel', () => {
  it.each([
    {
      name: 'injected label wins over the query',
      injected: 'output',
      shell: undefined,
      search: '?label=main',
      label: 'output',
    },
    { name: "the shell's __shell.label", injected: undefined, shell: 'stage', search: '?label=main', label: 'stage' },
    {
      name: 'query label when nothing is injected',
      injected: undefined,
      shell: undefined,
      search: '?label=stage',
      label: 'stage',
    },
    {
      name: 'empty injected label falls back',
      injected: '',
      shell: undefined,
      search: '?label=design',
      label: 'design',
    },
    { name: 'non-text injected label falls back', injected: 42, shell: undefined, search: '', label: null },
    { name: 'empty query label is no label', injected: undefined, shell: undefined, search: '?label=', label: null },
    { name: 'no label anywhere', injected: undefined, shell: undefined, search: '', label: null },
  ])('$name', ({ injected, shell, search, label }) => {
    const source = { __QV_WINDOW_LABEL: injected, __shell: shell === undefined ? undefined : { label: shell } };
    expect(readWindowLabel({ ...source, location: { search } })).toBe(label);
  });
});

describe('hidesCursor', () => {
  it.each([
    { label: 'output', hidden: true },
    { label: 'overflow', hidden: true },
    { label: 'capture', hidden: false },
    { label: 'main', hidden: false },
  ])('$label hides the pointer: $hidden', ({ label, hidden }) => {
    expect(hidesCursor(label)).toBe(hidden);
  });
});
