// Screenshots of the editors as an operator drives them from the keyboard, for design
// review (not a test), at 1280x800 and 1920x1080 in English and Spanish: a song typed
// line by line with a section deleted (the Undo offer), the runner with a staged page
// moved by the arrow key, the slide editor right after New with letters typed on its
// text box, and the scripture picker after a reference with the book in the language.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node editors-screens.mjs [out-folder]
import { Key } from "selenium-webdriver";
import { invoke } from "./harness.mjs";
import {
  forEachSizeAndLocale, screenshotSaver, setLocaleAndReload, startConsole, waitForConsole, waitForScript,
} from "./console-helpers.mjs";

const session = await startConsole();
const { driver } = session;
const shot = screenshotSaver(session, process.argv[2] ?? "/tmp/qv-editors-shots");
const settle = () => new Promise((done) => setTimeout(done, 500));
const waitFor = (script, what, ...args) => waitForScript(session, script, what, { limitMs: 20000, args });
const typeKeys = (...keys) => driver.switchTo().activeElement().then((element) => element.sendKeys(...keys));
const focus = (selector) => waitFor(
  "const e = document.querySelector(arguments[0]); if (e) e.focus(); return !!e && document.activeElement === e;",
  `the focus on ${selector}`, selector);
const TEXTS = {
  en: { back: "Back", stage: "Stage page", newSong: "New song", deleteSection: "Delete section", words: "Welcome", book: "Mark 2:1-3" },
  es: { back: "Volver", stage: "Preparar página", newSong: "Nueva canción", deleteSection: "Eliminar sección",
        words: "Bienvenidos", book: "Marcos 2:1-3" },
};
const press = (scope, text) => waitFor(`const button = [...document.querySelectorAll(arguments[0] + ' button')]
  .find((b) => b.textContent.trim() === arguments[1] && !b.disabled); button?.click(); return !!button;`,
  `the "${text}" button`, scope, text);

try {
  await invoke(session, "save_song", { song: {
    id: "", title: "Blessed Assurance", author: "Fanny Crosby", style: "LowerThird", arrangement: [],
    sections: [{ id: "v", label: "Verse 1", lines: ["Blessed assurance, Jesus is mine", "Oh what a foretaste of glory divine",
                                                    "Heir of salvation, purchase of God"] },
               { id: "c", label: "Chorus", lines: ["This is my story, this is my song", "Praising my Saviour all the day long"] }],
  } });
  await forEachSizeAndLocale(session, [[1280, 800], [1920, 1080]], ["en", "es"], async (width, height, locale) => {
    const name = (what) => `${width}x${height}-${locale}-${what}`;
    const words = TEXTS[locale];
    // The runner: page 1 staged, then the arrow key moves the runner and its staged page.
    await driver.actions().sendKeys(Key.F2).perform();
    await waitFor("return !!document.querySelector('[data-testid=songs-tab]');", "the songs workspace");
    await waitFor("const card = document.querySelector('[data-testid=song-card] .qv-song-thumb'); card?.click(); return !!document.querySelector('[data-testid=song-runner]');",
      "the runner");
    await press("[data-testid=song-runner] .qv-lib-header", words.stage);
    await settle();
    await driver.executeScript("document.activeElement?.blur();");
    await driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
    await settle();
    await shot(name("song-runner-staged-follows"));
    // The editor: a new song typed line by line, then its section deleted (Undo offered).
    await press("[data-testid=song-runner] .qv-lib-header", words.back);
    await waitFor(`const button = [...document.querySelectorAll('.qv-lib-header button')].find((b) => b.textContent.trim() === arguments[0]);
      button?.focus(); return !!button && document.activeElement === button;`, "the New song button", words.newSong);
    await typeKeys(Key.ENTER);
    await focus("[role=dialog] .qv-songs-fields input");
    await typeKeys("Great Is Thy Faithfulness");
    await focus("[role=dialog] .qv-song-sections textarea");
    await typeKeys("Great is thy faithfulness", Key.ENTER, "O God my Father", Key.ENTER, "There is no shadow");
    await settle();
    await shot(name("song-editor-typed"));
    await focus(`[role=dialog] [data-testid=editor-section] button[aria-label="${words.deleteSection}"]`);
    await typeKeys(Key.ENTER);
    await settle();
    await shot(name("song-editor-undo"));
    await setLocaleAndReload(session, locale);
    await waitForConsole(session);
    // Scripture: a reference with the book in the interface's language.
    await driver.actions().sendKeys(Key.F1).perform();
    await waitFor("document.querySelector('[data-testid=picker-chip] button')?.click(); return !!document.querySelector('[data-testid=picker-book]');",
      "the picker's book field");
    await focus("[data-testid=picker-book]");
    await typeKeys(words.book, Key.ENTER);
    await settle();
    await shot(name("picker-language-book"));
    // Presentations: New from the keyboard, then letters typed on the selected text box.
    await driver.actions().sendKeys(Key.F4).perform();
    await waitFor("return !!document.querySelector('[data-testid=studio-new]');", "the presentations workspace");
    await focus("[data-testid=studio-new]");
    await typeKeys(Key.ENTER);
    await waitFor("return document.activeElement?.dataset.testid === 'editor-canvas';", "the canvas focused");
    await settle();
    await shot(name("slide-editor-new"));
    await driver.actions().sendKeys(Key.TAB, words.words).perform();
    await settle();
    await shot(name("slide-editor-typing"));
  });
} finally {
  await session.stop();
}
