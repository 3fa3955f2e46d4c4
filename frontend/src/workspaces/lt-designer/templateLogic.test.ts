import { describe, expect, it } from 'vitest';
import type { LtTemplate } from '../../store/backend';
import {
  effectiveTemplate,
  libraryDeleting,
  libraryDuplicating,
  librarySaving,
  MAX_TEMPLATE_FILE_BYTES,
  memberValue,
  obeysFolderRule,
  pickerColor,
  previewCanvas,
  previewContent,
  readTemplateFile,
  templateFileName,
  templateFileText,
  wholeNumber,
} from './templateLogic';

const tpl = (id: string, members: Record<string, unknown> = {}): LtTemplate => ({ id, name: id, ...members });

describe('template file name', () => {
  it.each([
    ['Sunday  Main Title', 'sunday_main_title.lttemplate'],
    [' Lead\tIn\n', '_lead_in_.lttemplate'],
    ['ÉGLISE Nord', 'église_nord.lttemplate'],
    ['', '.lttemplate'],
  ])('%j is offered as %j', (name, file) => {
    expect(templateFileName(name)).toBe(file);
  });
});

describe('reading a template file', () => {
  const options = { newId: 'new-id', appDataDir: '/home/op/data', fallbackName: 'from-file' };
  const read = (text: string, dataDir: string | null = options.appDataDir) =>
    readTemplateFile(text, { ...options, appDataDir: dataDir });
  const nested = (depth: number) => `{"extra": ${'['.repeat(depth)}${']'.repeat(depth)}}`;

  it.each<[string, string, unknown]>([
    [
      'a partial template keeps its members and extras',
      '{"id":"x","name":"Lower","bgType":"gradient","mine":{"a":[1]}}',
      { id: 'new-id', name: 'Lower', bgType: 'gradient', mine: { a: [1] } },
    ],
    ['a null member counts as absent', '{"name":"N","bgOpacity":null}', { id: 'new-id', name: 'N', bgOpacity: null }],
    [
      'a file without a name takes the file name',
      '{"bgType":"solid"}',
      { id: 'new-id', name: 'from-file', bgType: 'solid' },
    ],
    ['a blank name takes the file name', '{"name":"  "}', { id: 'new-id', name: 'from-file' }],
    [
      'a relative picture inside the library',
      '{"name":"P","bgImagePath":"backgrounds/wood.png"}',
      { id: 'new-id', name: 'P', bgImagePath: 'backgrounds/wood.png' },
    ],
    [
      'a relative picture in a sibling library folder',
      '{"name":"P","bgImagePath":"../thumbnails/a.png"}',
      { id: 'new-id', name: 'P', bgImagePath: '../thumbnails/a.png' },
    ],
    [
      'an absolute picture inside the data folder',
      '{"name":"P","bgImagePath":"/home/op/data/media/a.png"}',
      { id: 'new-id', name: 'P', bgImagePath: '/home/op/data/media/a.png' },
    ],
    ['an empty picture path', '{"name":"P","bgImagePath":""}', { id: 'new-id', name: 'P', bgImagePath: '' }],
  ])('accepts %s', (_, text, template) => {
    expect(read(text)).toEqual({ ok: true, template });
  });

  it.each<[string, string, Record<string, unknown>]>([
    ['text that is not JSON', '{"name": ', { problem: 'not-json' }],
    ['an array', '[{"name":"A"}]', { problem: 'not-a-template' }],
    ['null', 'null', { problem: 'not-a-template' }],
    ['a number', '42', { problem: 'not-a-template' }],
    [
      'a number written as text',
      '{"name":"A","bgOpacity":"85"}',
      { problem: 'wrong-type', member: 'bgOpacity', expected: 'number' },
    ],
    [
      'a switch written as text',
      '{"name":"A","bgBlur":"true"}',
      { problem: 'wrong-type', member: 'bgBlur', expected: 'boolean' },
    ],
    [
      'a colour that is an object',
      '{"name":"A","accentColor":{"r":1}}',
      { problem: 'wrong-type', member: 'accentColor', expected: 'text' },
    ],
    ['a name that is a number', '{"name":7}', { problem: 'wrong-type', member: 'name', expected: 'text' }],
    [
      'an entry motion that is a number',
      '{"entryAnimation":1}',
      { problem: 'wrong-type', member: 'entryAnimation', expected: 'text' },
    ],
    [
      'a picture outside the data folder',
      '{"bgImagePath":"/etc/passwd"}',
      { problem: 'image-outside', path: '/etc/passwd' },
    ],
    [
      'a picture in a folder that only begins like the data folder',
      '{"bgImagePath":"/home/op/data-old/media/a.png"}',
      { problem: 'image-outside', path: '/home/op/data-old/media/a.png' },
    ],
    [
      'a relative picture that climbs out',
      '{"bgImagePath":"../../secret.png"}',
      { problem: 'image-outside', path: '../../secret.png' },
    ],
    [
      'an absolute picture that climbs out with ..',
      '{"bgImagePath":"/home/op/data/media/../../x.png"}',
      { problem: 'image-outside', path: '/home/op/data/media/../../x.png' },
    ],
    ['extra members nested too deeply', nested(40), { problem: 'too-deep' }],
  ])('refuses %s', (_, text, problem) => {
    expect(read(text)).toEqual({ ok: false, ...problem });
  });

  it('refuses a file over the size bound, counted in UTF-8 bytes', () => {
    const filler = (length: number, unit: string) => `{"name":"${unit.repeat(length)}"}`;
    const exactly = filler(MAX_TEMPLATE_FILE_BYTES - 11, 'a');
    expect(new TextEncoder().encode(exactly).length).toBe(MAX_TEMPLATE_FILE_BYTES);
    expect(read(exactly).ok).toBe(true);
    expect(read(filler(MAX_TEMPLATE_FILE_BYTES - 10, 'a'))).toEqual({ ok: false, problem: 'too-large' });
    // Under the bound in characters, over it in bytes.
    expect(read(filler(MAX_TEMPLATE_FILE_BYTES / 2, 'é'))).toEqual({ ok: false, problem: 'too-large' });
  });

  it('refuses an absolute picture when the data folder is not known', () => {
    expect(read('{"bgImagePath":"/home/op/data/media/a.png"}', null)).toEqual({
      ok: false,
      problem: 'image-outside',
      path: '/home/op/data/media/a.png',
    });
  });
});

describe('folder rule', () => {
  it.each<[string, string | null, boolean]>([
    ['', null, true],
    ['a.png', null, true],
    ['sub/./b.png', '/d', true],
    ['..\\..\\x.png', '/d', false],
    ['/d/media/a.png', '/d', true],
    ['/d', '/d', true],
    ['/other/a.png', '/d', false],
    ['C:\\Users\\op\\AppData\\Quorvane\\media\\a.png', 'C:\\Users\\op\\AppData\\Quorvane', true],
    ['c:\\users\\OP\\appdata\\quorvane\\media\\a.png', 'C:\\Users\\op\\AppData\\Quorvane', true],
    ['D:\\Users\\op\\AppData\\Quorvane\\media\\a.png', 'C:\\Users\\op\\AppData\\Quorvane', false],
    ['\\\\server\\share\\a.png', 'C:\\Users\\op\\AppData\\Quorvane', false],
    ['a\0.png', '/d', false],
  ])('%j with data folder %j: %s', (path, dataDir, inside) => {
    expect(obeysFolderRule(path, dataDir)).toBe(inside);
  });
});

describe('library changes', () => {
  const library = [tpl('a'), tpl('b'), tpl('c')];

  it('a save replaces the namesake in place and appends a new template', () => {
    expect(librarySaving(library, tpl('b', { bgType: 'image' })).map((t) => [t.id, t.bgType])).toEqual([
      ['a', undefined],
      ['b', 'image'],
      ['c', undefined],
    ]);
    expect(librarySaving(library, tpl('new')).map((t) => t.id)).toEqual(['a', 'b', 'c', 'new']);
  });

  it('a duplicate is the template under a new id and name, appended', () => {
    const { library: next, copy } = libraryDuplicating(library, tpl('b', { accentSide: 'top' }), 'uuid');
    expect(copy).toEqual({ id: 'uuid', name: 'b Copy', accentSide: 'top' });
    expect(next.map((t) => t.id)).toEqual(['a', 'b', 'c', 'uuid']);
  });

  it.each<[string, LtTemplate[], string, string[] | null]>([
    ['the active one goes and the first remaining follows', library, 'a', ['b', 'c']],
    ['a middle one goes', library, 'b', ['a', 'c']],
    ['one template is kept', [tpl('only')], 'only', null],
    [
      'an active template outside the library removes nothing but is not refused',
      [tpl('a'), tpl('b')],
      'zz',
      ['a', 'b'],
    ],
  ])('delete: %s', (_, list, id, expected) => {
    const change = libraryDeleting(list, id);
    expect(change ? change.library.map((t) => t.id) : null).toEqual(expected);
    if (change) expect(change.next).toBe(change.library[0]);
  });
});

describe('controls', () => {
  it.each<[unknown, string]>([
    ['#ABCDEF', '#ABCDEF'],
    ['#abcdef', '#abcdef'],
    ['rgba(0,0,0,0.8)', '#000000'],
    ['#abc', '#000000'],
    ['#abcdefab', '#000000'],
    [undefined, '#000000'],
  ])('the colour picker holds %j as %j', (value, shown) => {
    expect(pickerColor(value)).toBe(shown);
  });

  it.each<[string, number]>([
    ['4', 4],
    ['4.7', 4],
    ['', 0],
    ['-3', 0],
    ['99', 10],
  ])('the number field reads %j as %d', (text, value) => {
    expect(wholeNumber(text, 0, 10)).toBe(value);
  });

  it('shows a member the template lacks, or holds with the wrong type, at its default', () => {
    const held = tpl('x', { primarySize: 50, bgBlur: 'yes' });
    expect(memberValue(held, 'primarySize')).toBe(50);
    expect(memberValue(held, 'bgBlur')).toBe(false);
    expect(memberValue(held, 'textShadowColor')).toBe('rgba(0,0,0,0.8)');
    expect(memberValue(held, 'entryAnimation')).toBe('');
    expect(effectiveTemplate(held).accentSide).toBe('left');
  });
});

describe('preview', () => {
  const sample = { ltName: '', ltTitle: '', ltFreeText: '', ltLineIndex: 0, ltLinesPerDisplay: 1, lines: [] };
  const lines = [
    { text: 'One', sectionId: 'c', sectionLabel: 'Chorus', sequenceIndex: 0, sectionKey: 'c:0' },
    { text: 'Two', sectionId: 'c', sectionLabel: 'Chorus', sequenceIndex: 0, sectionKey: 'c:0' },
  ];

  it.each<[string, Parameters<typeof previewContent>, unknown]>([
    [
      'nameplate samples',
      ['nameplate', sample],
      { kind: 'Nameplate', data: { name: 'Full Name', title: 'Title / Role' } },
    ],
    [
      'typed nameplate',
      ['nameplate', { ...sample, ltName: 'Ana', ltTitle: 'Host' }],
      { kind: 'Nameplate', data: { name: 'Ana', title: 'Host' } },
    ],
    [
      'free text sample',
      ['freetext', sample],
      { kind: 'FreeText', data: { text: 'Custom broadcast message text goes here' } },
    ],
    [
      'lyrics samples, one line',
      ['lyrics', sample],
      { kind: 'Lyrics', data: { line1: 'Amazing grace, how sweet the sound', line2: null, section_label: 'Verse 1' } },
    ],
    [
      'lyrics samples, two lines',
      ['lyrics', { ...sample, ltLinesPerDisplay: 2 }],
      {
        kind: 'Lyrics',
        data: {
          line1: 'Amazing grace, how sweet the sound',
          line2: 'That saved a wretch like me',
          section_label: 'Verse 1',
        },
      },
    ],
    [
      'lyric lines of a song',
      ['lyrics', { ...sample, lines, ltLinesPerDisplay: 2 }],
      { kind: 'Lyrics', data: { line1: 'One', line2: 'Two', section_label: 'Chorus' } },
    ],
    [
      'the last line has no next',
      ['lyrics', { ...sample, lines, ltLineIndex: 1, ltLinesPerDisplay: 2 }],
      { kind: 'Lyrics', data: { line1: 'Two', line2: 'That saved a wretch like me', section_label: 'Chorus' } },
    ],
  ])('%s', (_, args, content) => {
    expect(previewContent(...args)).toEqual(content);
  });

  it.each<[number | null, [number, number]]>([
    [null, [1920, 1080]],
    [720, [1280, 720]],
    [1079.6, [1920, 1080]],
    [2160, [3840, 2160]],
  ])('reference height %j gives the canvas %j', (height, [width, h]) => {
    expect(previewCanvas(height)).toEqual({ width, height: h });
  });
});

it('a file holds the template as it is, two-space indented', () => {
  const template = tpl('t', { bgOpacity: 40, mine: [1] });
  expect(templateFileText(template)).toBe(
    '{\n  "id": "t",\n  "name": "t",\n  "bgOpacity": 40,\n  "mine": [\n    1\n  ]\n}',
  );
});
