// Screenshots of a church-sized song library and media library for design review (not a
// test), driven from the keyboard as an operator would: 2,000 songs and 240 pictures, in
// English and Spanish at 1280x800 and 1920x1080; the song grid at the top and scrolled deep
// into it, a search, the import review of an OpenLyrics song with its sung order, the
// sentence for a paste past what one song holds, and the media grid scrolled.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node songs-library-screens.mjs [out-folder]
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { startSession, switchToLabel, invoke } from "./harness.mjs";
import { forEachSizeAndLocale, screenshotSaver, waitForScript } from "./console-helpers.mjs";

const SONGS = 2000;
const PICTURES = 240;
const session = await startSession();
const { driver } = session;
const shot = screenshotSaver(session, process.argv[2] ?? "/tmp/qv-songs-library-shots");
const settle = (ms = 500) => new Promise((r) => setTimeout(r, ms));
const keys = (...pressed) => driver.actions().sendKeys(...pressed).perform();
const activeIs = (script) => driver.executeScript(`const a = document.activeElement; return !!a && (${script});`);
/** Tab until the focus satisfies `script` (an operator tabbing to a control). */
async function tabTo(script, what, limit = 60) {
  for (let n = 0; n < limit; n++) {
    if (await activeIs(script)) return;
    await keys(Key.TAB);
  }
  throw new Error(`tabbing never reached ${what}`);
}
const WORDS = ["Grace", "Glory", "Holy", "Shepherd", "Light", "River", "King", "Mercy", "Praise", "Cross",
               "Hope", "Faithful", "Morning", "Zion", "Spirit", "Living", "Water", "Great", "Love", "Crown"];
const ORDERED = `<?xml version="1.0" encoding="UTF-8"?>
<song xmlns="http://openlyrics.info/namespace/2009/song" version="0.8">
  <properties><titles><title>Cristo vive</title></titles><verseOrder>v1 c v2 c b c</verseOrder>
    <authors><author>Anónimo</author></authors></properties>
  <lyrics>
    <verse name="v1"><lines>Cristo vive, ya no hay temor<br/>su amor nos llama hoy</lines></verse>
    <verse name="c"><lines>Aleluya, aleluya<br/>cantemos al Señor</lines></verse>
    <verse name="v2"><lines>En la mañana resucitó<br/>la tumba se vació</lines></verse>
    <verse name="b"><lines>Santo, santo, santo es Él</lines></verse>
  </lyrics>
</song>`;
const HUGE = Array.from({ length: 1500 }, (_, n) => `Line ${n + 1} of a whole songbook pasted at once`).join("\n");

/** Puts text into the import panel's field as a paste does. */
const paste = (text) => driver.executeScript(`
  const area = document.querySelector('[data-testid=song-import] textarea');
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, arguments[0]);
  area.dispatchEvent(new Event('input', { bubbles: true }));`, text);

try {
  await switchToLabel(session, "main");
  await driver.manage().setTimeouts({ script: 120000 });
  for (let from = 0; from < SONGS; from += 250) {
    await driver.executeAsyncScript(`
      const [from, to, words] = [arguments[0], arguments[1], arguments[2]];
      const done = arguments[arguments.length - 1];
      const w = (n) => words[n % words.length];
      const jobs = [];
      for (let i = from; i < to; i++) jobs.push(window.__bridge.invoke('save_song', { song: {
        id: '', title: w(i) + ' ' + w(i * 7 + 3) + (i % 5 ? '' : ' ' + w(i * 11)), author: i % 4 ? 'Author ' + (i % 90) : null,
        key: i % 3 ? 'G' : null, style: i % 4 ? 'LowerThird' : 'FullSlide', arrangement: [],
        sections: [{ id: 'v', label: 'Verse 1', lines: [w(i) + ' in the morning light', 'we lift our voices high', w(i + 1) + ' forever more'] },
                   { id: 'c', label: 'Chorus', lines: ['Holy, holy, holy', 'Lord God almighty'] }] } }));
      Promise.all(jobs).then(() => done(null), (e) => done(String(e)));`, from, Math.min(SONGS, from + 250), WORDS);
  }
  // Pictures of different colours (a BMP each), so each is its own library item.
  for (let n = 0; n < PICTURES; n++) {
    const file = join(session.dataHome, `picture-${n}.bmp`);
    const width = 32, height = 18, row = width * 3;
    const header = Buffer.alloc(54);
    header.write("BM", 0);
    header.writeUInt32LE(54 + row * height, 2);
    header.writeUInt32LE(54, 10);
    header.writeUInt32LE(40, 14);
    header.writeInt32LE(width, 18);
    header.writeInt32LE(height, 22);
    header.writeUInt16LE(1, 26);
    header.writeUInt16LE(24, 28);
    const pixels = Buffer.alloc(row * height);
    for (let p = 0; p < width * height; p++) {
      pixels[p * 3] = (n * 37) % 256; pixels[p * 3 + 1] = (n * 91 + p) % 256; pixels[p * 3 + 2] = (n * 13) % 256;
    }
    writeFileSync(file, Buffer.concat([header, pixels]));
    const added = await invoke(session, "add_media", { path: file });
    if (!added.ok) throw new Error(`picture ${n}: ${added.error}`);
  }

  await forEachSizeAndLocale(session, [[1280, 800], [1920, 1080]], ["en", "es"], async (width, height, locale) => {
    const name = (what) => `${width}x${height}-${locale}-${what}`;
    await settle(1500);
    await driver.executeScript("document.activeElement && document.activeElement.blur();");
    await keys(Key.F2);
    await waitForScript(session, "return document.querySelectorAll('[data-testid=song-card]').length > 0;", "song cards",
      { limitMs: 30000 });
    await settle();
    await shot(name("songs-top"));
    // Into the grid, then down the list a page at a time.
    await tabTo("a.classList.contains('qv-song-thumb')", "the first song card");
    for (let n = 0; n < 12; n++) await keys(Key.PAGE_DOWN);
    await settle(800);
    await shot(name("songs-deep"));
    for (let n = 0; n < 6; n++) await keys(Key.TAB);
    await settle(500);
    await shot(name("songs-deep-tabbed"));
    await keys(Key.HOME);
    await driver.executeScript("document.activeElement && document.activeElement.blur();");
    await tabTo("a.matches('[data-testid=songs-tab] input')", "the search field");
    await keys("holy ri");
    await settle();
    await shot(name("songs-search"));
    for (let n = 0; n < "holy ri".length; n++) await keys(Key.BACK_SPACE);
    await tabTo(`a.closest('.qv-lib-header') && a.textContent.includes('${locale === "es" ? "Importar" : "Import"}')`,
      "the Import lyrics button");
    await keys(Key.ENTER);
    await waitForScript(session, "return !!document.querySelector('[data-testid=song-import] textarea');", "the import panel");
    await tabTo("a.matches('[data-testid=song-import] textarea')", "the import text");
    await paste(ORDERED);
    await tabTo("a.matches('[data-testid=song-import] button') && !a.disabled && a.textContent.match(/Review|Revisar/)",
      "Review parse");
    await keys(Key.ENTER);
    await settle();
    await shot(name("songs-import-order"));
    await tabTo("a.matches('[data-testid=song-import] textarea')", "the import text");
    await paste(HUGE);
    await tabTo("a.matches('[data-testid=song-import] button') && !a.disabled && a.textContent.match(/Review|Revisar/)",
      "Review parse");
    await keys(Key.ENTER);
    await settle();
    await shot(name("songs-import-bound"));
    await keys(Key.F3);
    await waitForScript(session, "return document.querySelectorAll('[data-testid=media-card]').length > 0;", "media cards",
      { limitMs: 30000 });
    await settle(800);
    await shot(name("media-top"));
    await tabTo("a.classList.contains('qv-media-card-thumb')", "the first media card");
    for (let n = 0; n < 6; n++) await keys(Key.PAGE_DOWN);
    await settle(800);
    await shot(name("media-deep"));
  });
} finally {
  await session.stop();
}
