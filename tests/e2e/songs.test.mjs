// Songs through the real program: a song stored with save_song and taken live as a
// full-screen page draws on the projector with its label in capitals and the author on
// the last page only; a lyric lower third of a song steps forward with the arrow key;
// the lyric import's OpenLyrics cases run in the program's own engine, where a truncated
// export keeps half a song beside its parser error; the Songs tab runs a song as a
// two-line overlay whose End key moves the projector to the last page, and imports a
// pasted chord sheet into a new song that opens in its runner; a lyric file written in
// Windows-1252 opens through the real file dialog with its accents and quotation marks.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { test, before, after, invoke, switchToLabel, repoRoot, waitingFor } from "./harness.mjs";
import { startConsole, waitForConsole, waitForScript } from "./console-helpers.mjs";
import { openPath } from "./native-dialogs.mjs";

let session;
let song;
const LINES = ["Amazing grace! How sweet the sound", "That saved a wretch like me!", "I once was lost",
               "but now am found,", "Was blind,", "but now I see."];

before(async () => {
  session = await startConsole();
  assert.ok((await invoke(session, "toggle_output_window")).ok);
  const settings = await invoke(session, "get_settings");
  assert.ok(settings.ok, settings.error);
  const saved = await invoke(session, "save_settings", {
    settings: { ...settings.value, show_song_section_labels: true, background: { type: "Color", value: "#203040" } },
  });
  assert.ok(saved.ok, saved.error);
  const stored = await invoke(session, "save_song", {
    song: {
      id: "",
      title: "Amazing Grace",
      author: "John Newton",
      sections: [
        { id: "v1", label: "Verse 1", lines: LINES },
        { id: "v2", label: "Verse 2", lines: ["'Twas grace that taught", "my heart to fear"] },
      ],
      arrangement_steps: [{ section_id: "v1" }, { section_id: "v2" }],
      schema_version: 2,
      style: "FullSlide",
    },
  });
  assert.ok(stored.ok, stored.error);
  song = stored.value;
  assert.match(song.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  // The window that saved tells the others the list (without lyrics) and what changed; here
  // the test plays that window.
  const { id, title, author, copyright, ccli, key, style, lt_template_id } = song;
  const listing = { id, title, author, copyright, ccli, key, style, lt_template_id };
  await session.driver.executeScript("window.__qvDeliverEvent('songs-sync', arguments[0], 'main');",
    { songs: [listing], changed: [song.id] });
});
after(async () => {
  await session?.stop();
});

/** The song item of one page as the console's page builder makes it. */
function pageItem(index, style, { label, lines, lineStart, total }) {
  return {
    type: "Song",
    data: {
      song_id: song.id, title: song.title, author: song.author, section_label: label, section_id: null, lines,
      slide_index: index, total_slides: total, line_start: lineStart, style, font: null, font_size: null,
      font_weight: null, color: null, background: null, lt_template_id: null,
    },
  };
}

async function takeLive(item) {
  await switchToLabel(session, "main");
  const staged = await invoke(session, "stage_item", { item });
  assert.ok(staged.ok, staged.error);
  const committed = await invoke(session, "commit_staged");
  assert.ok(committed.ok, committed.error);
}

/** What the projector's song page shows, once it shows `firstLine`. */
async function projectorPage(firstLine) {
  await switchToLabel(session, "output");
  const { driver } = session;
  await driver.wait(
    async () => driver.executeScript(
      "const line = document.querySelector('[data-testid=song-page] .song-page-line');" +
      "return !!line && line.textContent === arguments[0];", firstLine),
    8000, "the projector never drew the song page");
  return driver.executeScript(`
    const page = document.querySelector('[data-testid=song-page]');
    const label = page.querySelector('.song-page-section');
    const author = page.querySelector('.song-page-author');
    const box = page.getBoundingClientRect();
    return {
      label: label ? label.textContent : null,
      labelCase: label ? getComputedStyle(label).textTransform : null,
      shownLabel: label ? label.innerText : null,
      author: author ? author.textContent : null,
      lines: [...page.querySelectorAll('.song-page-line')].map((line) => line.textContent),
      fills: box.width === window.innerWidth && box.height === window.innerHeight,
    };`);
}

test("a full-screen song page goes live with its label in capitals and the author on the last page only", async () => {
  const total = 2;
  await takeLive(pageItem(0, "FullSlide", { label: "Verse 1", lines: LINES, lineStart: 0, total }));
  const first = await projectorPage(LINES[0]);
  assert.deepEqual(first.lines, LINES);
  assert.equal(first.labelCase, "uppercase");
  assert.equal(first.shownLabel, "VERSE 1");
  assert.equal(first.author, null);
  assert.ok(first.fills, "the page fills the projector");

  const last = ["'Twas grace that taught", "my heart to fear"];
  await takeLive(pageItem(1, "FullSlide", { label: "Verse 2", lines: last, lineStart: 6, total }));
  const end = await projectorPage(last[0]);
  assert.equal(end.shownLabel, "VERSE 2");
  assert.equal(end.author, "— John Newton");
  const picture = join(session.dataHome, "song-page-last.png");
  writeFileSync(picture, await session.driver.takeScreenshot(), "base64");
  console.log(`song page picture: ${picture}`);
  if (process.env.QV_SONG_PICTURE) writeFileSync(process.env.QV_SONG_PICTURE, await session.driver.takeScreenshot(), "base64");
});

test("a lyric lower third of a song steps forward with the arrow key", async () => {
  // One line per page at start: the first page is the first line.
  await takeLiveFromConsole(pageItem(0, "LowerThird", { label: "Verse 1", lines: [LINES[0]], lineStart: 0, total: 8 }));
  await lowerThirdShows(LINES[0]);
  await consoleKey(Key.ARROW_RIGHT);
  await lowerThirdShows(LINES[1]);
});

/** Takes the item live through the console's own take-live key, which shows the lyrics. */
async function takeLiveFromConsole(item) {
  await switchToLabel(session, "main");
  const staged = await invoke(session, "stage_item", { item });
  assert.ok(staged.ok, staged.error);
  await consoleKey(Key.ENTER, `Song: ${song.title}`);
}

/** A key pressed in the console, once the console shows `staged` (when given) as staged. */
async function consoleKey(key, staged) {
  await switchToLabel(session, "main");
  await waitForConsole(session);
  const { driver } = session;
  if (staged) {
    await driver.wait(async () => driver.executeScript(
      "const e = document.querySelector('[data-testid=stage-label]'); return !!e && e.textContent.includes(arguments[0]);",
      staged), 8000, "the console never showed the staged song page");
  }
  await driver.executeScript("window.focus(); document.activeElement && document.activeElement.blur();");
  await driver.actions().sendKeys(key).perform();
}

async function lowerThirdShows(line) {
  await switchToLabel(session, "output");
  const { driver } = session;
  await driver.wait(
    async () => driver.executeScript(
      "const box = document.querySelector('[data-testid=lower-third] .lt-box');" +
      "return !!box && box.textContent.includes(arguments[0]);", line),
    8000, `the projector's lower third never showed "${line}"`);
}

test("the OpenLyrics cases give the same forms in the program's own engine", async () => {
  waitingFor("the lyric import bundled for the page");
  const esbuild = createRequire(join(repoRoot, "frontend", "package.json"))("esbuild");
  // Built in esbuild's service, not by a synchronous child: the test's own time limit holds.
  const built = await esbuild.build({
    stdin: {
      contents: "export { parseLyrics } from './parseLyrics'; export { OPEN_LYRICS_CASES } from './openLyricsCases';",
      resolveDir: join(repoRoot, "frontend", "src", "songs"),
      loader: "ts",
    },
    bundle: true,
    format: "iife",
    globalName: "__qvLyricImport",
    write: false,
  });
  const bundle = built.outputFiles[0].text;
  await switchToLabel(session, "main");
  const outcomes = await session.driver.executeScript(`${bundle};
    const { parseLyrics, OPEN_LYRICS_CASES } = __qvLyricImport;
    return OPEN_LYRICS_CASES.map(([name, text, expected]) => {
      const { detected, result } = parseLyrics(text);
      const partial = new DOMParser().parseFromString(text, 'application/xml');
      return { name, expected, detected, result,
               keptBesideError: partial.getElementsByTagName('parsererror').length > 0 &&
                                partial.getElementsByTagName('title').length > 0 };
    });`);
  for (const { name, expected, detected, result, keptBesideError } of outcomes) {
    const { detected: wanted, ...fields } = expected;
    assert.equal(detected, wanted, name);
    for (const [key, value] of Object.entries(fields)) assert.deepEqual(result[key], value, `${name}: ${key}`);
    if (name.startsWith("a truncated")) {
      assert.ok(keptBesideError, "the engine keeps part of a truncated song beside its error");
    }
  }
});

/** Clicks the first button under `scope` whose text is `text`, once there is one that is enabled. */
async function press(text, scope = "document", what = `the "${text}" button`) {
  await waitForScript(session,
    `const button = [...(${scope}).querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0] && !b.disabled);
     if (!button) return false; button.click(); return true;`,
    what, { label: "main", args: [text] });
}

const RUNNER = "document.querySelector('[data-testid=song-runner]') || document";

async function openSongsTab() {
  await switchToLabel(session, "main");
  await waitForConsole(session);
  await waitForScript(session,
    `const rail = [...document.querySelectorAll('.qv-rail-button')]
       .find((b) => b.querySelector('.qv-rail-label')?.textContent === 'Songs');
     if (!rail) return false; rail.click();
     return !!document.querySelector('[data-active-workspace=songs] [data-testid=songs-tab]');`,
    "the Songs tab", { label: "main", limitMs: 15000 });
}

test("the Songs tab runs a song as a two-line overlay, and End moves the projector to the last page", async () => {
  await openSongsTab();
  await waitForScript(session,
    "const card = document.querySelector('[aria-label=\"Open Amazing Grace\"]'); if (!card) return false; card.click(); return true;",
    "the Amazing Grace card", { label: "main", limitMs: 15000 });
  await press("Lyrics overlay", RUNNER);
  await press("2", `${RUNNER}.querySelector('[aria-label=Lines]')`, "the two-lines choice");
  // The earlier test may have left a lyric lower third up: the runner then offers to hide it.
  const hiding = await session.driver.executeScript(
    `return [...(${RUNNER}).querySelectorAll('button')].some((b) => b.textContent.trim() === 'Hide overlay');`);
  if (hiding) await press("Hide overlay", RUNNER);
  await press("Show overlay", RUNNER);
  await lowerThirdShows(LINES[0]);
  await switchToLabel(session, "main");
  await session.driver.executeScript("window.focus(); document.activeElement && document.activeElement.blur();");
  await session.driver.actions().sendKeys(Key.END).perform();
  await waitForScript(session,
    "return document.querySelector('[data-testid=runner-position]')?.textContent === 'Verse 2 · page 4 of 4';",
    "the runner's last page", { label: "main" });
  await lowerThirdShows("'Twas grace that taught");
});

test("a pasted chord sheet is reviewed, imported as a song and opened in the runner", async () => {
  await openSongsTab();
  const back = await session.driver.executeScript(
    "return !!document.querySelector('[data-testid=song-runner]');");
  if (back) await press("Back", RUNNER);
  await press("Import lyrics", "document.querySelector('.qv-lib-header')", "the header's Import lyrics");
  // The text arrives as a paste would: the whole sheet at once, through the field's own input event.
  await waitForScript(session, `
    const area = document.querySelector('[data-testid=song-import] textarea');
    if (!area) return false;
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, arguments[0]);
    area.dispatchEvent(new Event('input', { bubbles: true }));
    return true;`, "the import panel's text area", {
    label: "main",
    args: ["{title: Chord Sheet Song}\n{start_of_chorus}\n[G]Praise the [C]Lord\n[D]Sing it loud\n{end_of_chorus}"],
  });
  await waitForScript(session,
    "return document.querySelector('[data-testid=song-import]')?.textContent.includes('Chords detected');",
    "the chords-detected note", { label: "main" });
  await press("Review parse", "document.querySelector('[data-testid=song-import]')");
  await press("Import lyrics", "document.querySelector('[data-testid=import-review]')", "the review's Import lyrics");
  await waitForScript(session,
    "return document.querySelector('[data-testid=song-runner] h1')?.textContent === 'Chord Sheet Song';",
    "the imported song in the runner", { label: "main", limitMs: 10000 });
  const listed = await invoke(session, "list_songs");
  assert.ok(listed.ok, listed.error);
  const listing = listed.value.find((found) => found.title === "Chord Sheet Song");
  assert.ok(listing, "the imported song is stored");
  assert.equal(listing.sections, undefined, "the list carries no lyrics");
  const stored = await invoke(session, "get_song", { id: listing.id });
  assert.ok(stored.ok, stored.error);
  assert.deepEqual(stored.value.sections.map((section) => section.lines), [["Praise the Lord", "Sing it loud"]]);
});

test("a song typed line by line in the editor keeps each line, and the runner's keys move its staged page", async () => {
  await openSongsTab();
  const back = await session.driver.executeScript("return !!document.querySelector('[data-testid=song-runner]');");
  if (back) await press("Back", RUNNER);
  await press("New song", "document.querySelector('.qv-lib-header')", "the header's New song");
  await waitForScript(session, "document.querySelector('[role=dialog] input[placeholder=\"Song title\"]')?.focus(); return document.activeElement?.placeholder === 'Song title';",
    "the title field", { label: "main" });
  await session.driver.switchTo().activeElement().then((element) => element.sendKeys("Typed Line By Line"));
  await waitForScript(session, "document.querySelector('[role=dialog] textarea[placeholder=\"One lyric line per row\"]')?.focus(); return document.activeElement?.tagName === 'TEXTAREA';",
    "the lines box", { label: "main" });
  await session.driver.switchTo().activeElement().then((element) => element.sendKeys("abc", Key.ENTER, "def", Key.ENTER, "ghi"));
  assert.equal(await session.driver.executeScript("return document.activeElement.value;"), "abc\ndef\nghi");
  await press("Save song", "document.querySelector('[role=dialog]')");
  await waitForScript(session,
    "return document.querySelector('[data-testid=song-runner] h1')?.textContent === 'Typed Line By Line';",
    "the typed song in the runner", { label: "main", limitMs: 10000 });
  await press("Lyrics overlay", RUNNER);
  await press("Stage page", RUNNER);
  const staged = async () => (await invoke(session, "presentation_snapshot")).value.staged?.data?.slide_index;
  await session.driver.wait(async () => (await staged()) === 0, 10000, "page 1 staged");
  await session.driver.executeScript("document.activeElement && document.activeElement.blur();");
  await session.driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
  await session.driver.wait(async () => (await staged()) === 1, 10000, "the staged page following the runner to page 2");
});

test("a lyric file written in Windows-1252 opens in the import panel with its accents", async () => {
  // The projector stays on top of everything; the dialog must be reachable.
  assert.ok((await invoke(session, "plugin:window|hide", { label: "output" })).ok);
  const file = join(session.dataHome, "senor.txt");
  const latin = (text) => Buffer.from(text, "latin1");
  writeFileSync(file, Buffer.concat([
    latin("Title: Se\u00f1or\r\nVerse 1\r\nSe\u00f1or, t\u00fa eres "), Buffer.from([0x93]), latin("santo"),
    Buffer.from([0x94]), latin("\r\nChorus\r\nAleluya, \u00a1gloria!\r\n"),
  ]));
  await openSongsTab();
  const back = await session.driver.executeScript("return !!document.querySelector('[data-testid=song-runner]');");
  if (back) await press("Back", RUNNER);
  const open = await session.driver.executeScript("return !!document.querySelector('[data-testid=song-import]');");
  if (!open) await press("Import lyrics", "document.querySelector('.qv-lib-header')", "the header's Import lyrics");
  await press("Open file", "document.querySelector('[data-testid=song-import]')");
  await openPath("Open file", file);
  await waitForScript(session,
    "return document.querySelector('[data-testid=song-import] textarea')?.value.includes(arguments[0]);",
    "the file's text in the import panel", { label: "main", limitMs: 10000, args: ["Se\u00f1or, t\u00fa eres \u201csanto\u201d"] });
  await press("Review parse", "document.querySelector('[data-testid=song-import]')");
  await press("Import lyrics", "document.querySelector('[data-testid=import-review]')", "the review's Import lyrics");
  await waitForScript(session,
    "return document.querySelector('[data-testid=song-runner] h1')?.textContent === arguments[0];",
    "the imported song in the runner", { label: "main", limitMs: 10000, args: ["Se\u00f1or"] });
});
