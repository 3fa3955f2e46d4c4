// The OpenLyrics cases of the lyric import, shared by the Vitest table (jsdom's parser)
// and the end-to-end test, which runs them in the application's own engine: the two
// parsers disagree on what a malformed document keeps.
const openLyrics = (title: string, lyrics: string, properties = '') => `<?xml version="1.0" encoding="UTF-8"?>
<song xmlns="http://openlyrics.info/namespace/2009/song" version="0.8">
  <properties>
    <titles><title>${title}</title></titles>
    ${properties}
  </properties>
  <lyrics>${lyrics}</lyrics>
</song>`;

/** The text up to and including `marker`: an export cut short in its second verse. */
const cutAfter = (text: string, marker: string) => text.slice(0, text.indexOf(marker) + marker.length);

/** Each case: its name, the text, and what parseLyrics gives (the detected form and the
 *  result's fields). */
export const OPEN_LYRICS_CASES: [string, string, { detected: string } & Record<string, unknown>][] = [
  [
    'names, credits and line breaks',
    openLyrics(
      'Amazing Grace',
      `<verse name="v1"><lines>Amazing grace<br/>  how sweet the sound </lines></verse>
       <verse name="c2"><lines>Refrain</lines></verse>
       <verse name="v6"><lines>Sixth</lines></verse>
       <chorus><lines>Bare chorus</lines></chorus>
       <verse name="v2"><lines><br/> </lines></verse>`,
      `<authors><author>John Newton</author></authors><copyright>Public domain</copyright>
       <ccliNo>22025</ccliNo><key>G</key>`,
    ),
    {
      detected: 'openlyrics',
      title: 'Amazing Grace',
      author: 'John Newton',
      copyright: 'Public domain',
      ccli: '22025',
      key: 'G',
      sections: [
        { label: 'Verse 1', lines: ['Amazing grace', 'how sweet the sound'] },
        { label: 'Chorus', lines: ['Refrain'] },
        { label: 'v6', lines: ['Sixth'] },
        { label: 'chorus', lines: ['Bare chorus'] },
      ],
    },
  ],
  [
    'verseOrder is the sung order, and c and b are Chorus and Bridge',
    openLyrics(
      'Order',
      `<verse name="v1"><lines>First</lines></verse>
       <verse name="c"><lines>Refrain</lines></verse>
       <verse name="v2"><lines>Second</lines></verse>
       <verse name="b"><lines>Bridge line</lines></verse>`,
      '<verseOrder>v1 c v2 c b C x9</verseOrder>',
    ),
    {
      detected: 'openlyrics',
      sections: [
        { label: 'Verse 1', lines: ['First'] },
        { label: 'Chorus', lines: ['Refrain'] },
        { label: 'Verse 2', lines: ['Second'] },
        { label: 'Bridge', lines: ['Bridge line'] },
      ],
      order: [0, 1, 2, 1, 3, 1],
    },
  ],
  [
    'an empty title falls through to the other forms',
    openLyrics('', '<verse name="v1"><lines>Line</lines></verse>'),
    { detected: 'plain' },
  ],
  [
    'a truncated document gives no XML result',
    cutAfter(
      openLyrics('Cut', '<verse name="v1"><lines>First</lines></verse><verse name="v2"><lines>Second</lines></verse>'),
      'Second',
    ),
    { detected: 'plain' },
  ],
  [
    'a document type with entities is never parsed',
    `<?xml version="1.0"?><!DOCTYPE song [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>` +
      openLyrics('Boom', '<verse name="v1"><lines>&b;</lines></verse>').replace(/^<\?xml[^>]*>/, ''),
    { detected: 'plain' },
  ],
];
