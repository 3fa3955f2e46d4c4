import { describe, expect, it } from 'vitest';
import { layerName, renamed } from './layerNames';

// Listed in the slide's element order; the stacking order is deliberately different.
const elements = [
  { id: 'a', kind: 'text', name: null, z_index: 5 },
  { id: 'b', kind: 'shape', name: null, z_index: 1 },
  { id: 'c', kind: 'text', name: null, z_index: 2 },
  { id: 'd', kind: 'text', name: 'Title', z_index: 3 },
  { id: 'e', kind: 'chart', name: '', z_index: 4 },
];
const byId = (id: string) => elements.find((element) => element.id === id)!;

describe('layerName', () => {
  it.each<[id: string, expected: string, why: string]>([
    ['a', 'Text 1', 'the first text'],
    ['c', 'Text 2', 'numbered among its own kind in element order, not stacking order'],
    ['b', 'Shape 1', 'kinds are counted apart'],
    ['d', 'Title', 'its own name wins'],
    ['e', 'Chart 1', 'an empty name counts as none; an unknown kind is capitalised'],
  ])('%s reads %s: %s', (id, expected) => {
    expect(layerName(byId(id), elements)).toBe(expected);
  });

  it('takes the kind in the operator language when given', () => {
    expect(layerName(byId('c'), elements, (kind) => (kind === 'text' ? 'Texto' : kind))).toBe('Texto 2');
  });
});

describe('renamed', () => {
  it.each([
    ['  Welcome  ', 'Welcome'],
    ['Verse 1', 'Verse 1'],
    ['', null],
    ['   ', null],
  ])('%j stores %j', (text, expected) => {
    expect(renamed(text)).toBe(expected);
  });
});
