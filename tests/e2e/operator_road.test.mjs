// The operator's first minutes, keyboard first, with real key presses: the projector
// shows the waiting text only before its first picture and in the operator's language;
// after a stage from the quick picker the console's Ctrl keys and function keys work
// from the reference field and the take button shows the key that takes live there; a
// double Enter returns to the book field; every book title of the installed
// translations, typed key by key with a chapter and verse, stages that passage, and so
// do the range forms; Start Timer keeps what was staged.
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { test, before, after, startSession, invoke, switchToLabel, waitingFor } from "./harness.mjs";
import { setLocaleAndReload, waitForConsole, waitForScript } from "./console-helpers.mjs";

let session;
before(async () => {
  session = await startSession();
  await switchToLabel(session, "main");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
});
after(async () => {
  await session?.stop();
});

const where = (item) => {
  const v = item?.data;
  if (!v || item.type !== "Verse") return item ? item.type : null;
  return `${v.book} ${v.chapter}:${v.verse}${v.verse_end ? `-${v.verse_end}` : ""} ${v.version}`;
};

/** A command from the console window (the windows may call different commands). */
async function call(name, args = {}) {
  await switchToLabel(session, "main");
  const answer = await invoke(session, name, args);
  assert.ok(answer.ok, `${name}: ${answer.error}`);
  return answer.value;
}

/** Waits until the primary output's staged (or live) item reads `expected`. */
async function waitForSlot(slot, expected, limitMs = 8000) {
  waitingFor(`the ${slot} item to be ${expected}`);
  const until = Date.now() + limitMs;
  let last;
  while (Date.now() < until) {
    last = where((await call("presentation_snapshot"))[slot]);
    if (last === expected) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`${slot} never became ${expected} (last: ${last})`);
}

const inMain = (script, what, options = {}) => waitForScript(session, script, what, { label: "main", ...options });
const press = (...keys) => session.driver.actions().sendKeys(...keys).perform();
const ctrl = (key) => session.driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
const focused = () => session.driver.executeScript("return document.activeElement?.dataset?.testid ?? null;");

/** The Scripture workspace with the book field focused and empty. */
async function bookFieldReady() {
  await switchToLabel(session, "main");
  await press(Key.F1);
  await inMain("return !!document.querySelector('[data-testid=quick-picker]');", "the quick picker showing");
  // A chosen book is removed with Escape in the entry, which returns to the book field.
  if (await session.driver.executeScript("return !!document.querySelector('[data-testid=picker-chip]');")) {
    await session.driver.findElement({ css: "[data-testid=picker-entry]" }).click();
    await press(Key.ESCAPE);
  }
  await inMain("return !!document.querySelector('[data-testid=picker-book]');", "the book field showing");
  await session.driver.findElement({ css: "[data-testid=picker-book]" }).click();
  await inMain("return document.activeElement?.dataset?.testid === 'picker-book';", "the book field focused");
}

test("the projector says it waits only before its first picture, in the operator's language", { timeout: 90_000 }, async () => {
  for (const window of ["main", "output"]) {
    await switchToLabel(session, window);
    await setLocaleAndReload(session, "es");
  }
  await waitForScript(session, "return document.querySelector('[data-testid=waiting-text]')?.textContent;",
    "the waiting text before the first picture", { label: "output" }).then((text) =>
    assert.equal(text, "Esperando la proyección..."));
  await call("send_live_item", { item: { type: "Verse", data: { book: "John", chapter: 3, verse: 16, version: "KJV",
    text: "For God so loved the world" } } });
  await waitForScript(session, "return !!document.querySelector('[data-testid=verse-text]');", "the verse drawn",
    { label: "output" });
  await switchToLabel(session, "main");
  await waitForConsole(session);
  await ctrl("l");
  await waitForSlot("live", null);
  await waitForScript(session, "return !document.querySelector('[data-testid=verse-text]');", "the verse cleared",
    { label: "output" });
  // Give the exit time to finish: the text must not come back after it.
  await new Promise((r) => setTimeout(r, 800));
  assert.equal(await session.driver.executeScript("return !!document.querySelector('[data-testid=waiting-text]');"),
    false, "after Clear the projector shows its background, not the waiting text");
  for (const window of ["output", "main"]) {
    await switchToLabel(session, window);
    await setLocaleAndReload(session, "en");
  }
  await waitForConsole(session);
});

test("after a stage from the picker the Ctrl keys and function keys work from the reference field", { timeout: 90_000 }, async () => {
  await bookFieldReady();
  await press("John 3:16", Key.ENTER);
  await waitForSlot("staged", "John 3:16 KJV");
  await inMain("return document.activeElement?.dataset?.testid === 'picker-entry';", "the entry focused after the stage");
  // The take button shows the key that takes live from here.
  await inMain("return document.querySelector('[data-testid=take-key]')?.textContent === 'Ctrl+G';",
    "the take button showing Ctrl+G while the entry has the focus");

  await ctrl("b");
  waitingFor("Ctrl+B to black the projector out");
  const blanked = async () => (await call("get_settings")).is_blanked === true;
  for (let i = 0; i < 40 && !(await blanked()); i++) await new Promise((r) => setTimeout(r, 50));
  assert.equal(await blanked(), true, "Ctrl+B from the entry blacks the projector out");
  await ctrl("b");
  for (let i = 0; i < 40 && (await blanked()); i++) await new Promise((r) => setTimeout(r, 50));
  assert.equal(await blanked(), false, "a second Ctrl+B brings it back");

  assert.equal(await focused(), "picker-entry", "the keys leave the focus where it was");
  await ctrl("g");
  await waitForSlot("live", "John 3:16 KJV");

  await press(Key.F6);
  await inMain("return !!document.querySelector('.qv-rail-button[aria-current=page]')?.title.startsWith('Service Plan');",
    "F6 opening the service plan from the field");
  await ctrl("l");
  await waitForSlot("live", null);
});

test("a double Enter sends live and the next reference starts in the book field", { timeout: 90_000 }, async () => {
  await bookFieldReady();
  await press("John 3:16", Key.ENTER);
  await waitForSlot("staged", "John 3:16 KJV");
  await inMain("return document.activeElement?.dataset?.testid === 'picker-entry';", "the entry focused after the stage");
  // Both Enters in one gesture, so that a busy machine cannot stretch the time between them.
  await press(Key.ENTER, Key.ENTER);
  await waitForSlot("live", "John 3:16 KJV");
  await inMain("return document.activeElement?.dataset?.testid === 'picker-book';",
    "the book field focused after the double Enter");
  await press("Genesis 1:1", Key.ENTER);
  await waitForSlot("staged", "Genesis 1:1 KJV");
  await call("clear_all");
});

test("every book title typed key by key with a chapter and verse stages that passage", { timeout: 600_000 }, async () => {
  const versions = await call("get_bible_versions");
  assert.ok(versions.length > 0, "no translation is installed");
  const failures = [];
  const useVersion = async (version) => {
    await call("save_settings", { settings: { ...(await call("get_settings")), default_bible_version: version } });
    await switchToLabel(session, "main");
    await session.driver.executeScript("sessionStorage.clear();");
    await setLocaleAndReload(session, "en");
    await waitForConsole(session);
  };
  // Each title once, typed in the first translation that holds it; the range forms in every one.
  const typedTitles = new Set();
  for (const version of versions) {
    await useVersion(version);
    const books = await call("get_books", { version });
    const titles = books.filter((book) => !typedTitles.has(book));
    titles.forEach((book) => typedTitles.add(book));
    const rows = [
      ...titles.map((book) => [`${book} 1:1`, `${book} 1:1 ${version}`]),
      ["John 3 16", `John 3:16 ${version}`],
      ["John 3.16", `John 3:16 ${version}`],
      ["John 3:16-18", `John 3:16-18 ${version}`],
      ["John 3:16 - 18", `John 3:16-18 ${version}`],
      ["John 3:16\u201318", `John 3:16-18 ${version}`],
      ["1 John 4:8-10", `1 John 4:8-10 ${version}`],
      ["G\u00e9nesis 1:1", `Genesis 1:1 ${version}`],
      ...(books.includes("Psalms") ? [["Psalm 23", `Psalms 23:1 ${version}`]] : []),
      ...(books.includes("Song of Solomon") ? [["Song of Solomon 2:4", `Song of Solomon 2:4 ${version}`]] : []),
    ];
    for (const [typed, expected] of rows) {
      await bookFieldReady();
      await press(typed, Key.ENTER);
      try {
        await waitForSlot("staged", expected, 20000);
      } catch (error) {
        failures.push(`${version}: "${typed}": ${error.message}`);
      }
    }
  }
  await useVersion(versions[0]);
  assert.deepEqual(failures, []);
});

test("Start Timer keeps the verse that was staged", { timeout: 90_000 }, async () => {
  await switchToLabel(session, "main");
  await call("clear_all");
  await bookFieldReady();
  await press("John 3:17", Key.ENTER);
  await waitForSlot("staged", "John 3:17 KJV");
  await session.driver.findElement({ css: "[data-testid=picker-entry]" }).sendKeys(Key.chord(Key.CONTROL, "t"));
  await inMain("return !!document.querySelector('[data-testid=live-tools-dock]');", "Ctrl+T opening the dock");
  const tab = await session.driver.findElement({ xpath: "//*[@role='tab'][normalize-space()='Timers']" });
  await tab.click();
  await inMain("return !!document.querySelector('[data-testid=timers-panel]');", "the Timers tab showing");
  await session.driver.findElement({ css: "[data-testid=timers-panel] .qv-button-live" }).click();
  await waitForSlot("live", "Timer");
  await waitForSlot("staged", "John 3:17 KJV");
  await call("clear_all");
});
