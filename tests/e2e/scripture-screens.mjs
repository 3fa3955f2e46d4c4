// Screenshots of the Scripture workspace and the Bible settings for design review
// (not a test): both sizes, three languages, with a verse staged and one live.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node scripture-screens.mjs [out-folder]
import { Key } from "selenium-webdriver";
import { invoke, startSession, switchToLabel } from "./harness.mjs";
import { forEachSizeAndLocale, screenshotSaver } from "./console-helpers.mjs";

const session = await startSession();
const { driver } = session;
const shot = screenshotSaver(session, process.argv[2] ?? "/tmp/qv-scripture-shots");
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const category = (index) =>
  driver.executeScript("document.querySelectorAll('.qv-settings-category')[arguments[0]]?.click();", index);
try {
  await switchToLabel(session, "main");
  // A plan of a few entries, so the Up Next list beside the reader has something to show.
  const verse = (book, chapter, number, text) => ({ type: "Verse", data: { book, chapter, verse: number, version: "KJV", text } });
  await invoke(session, "save_schedule", { schedule: { id: "default", name: "Sunday Service", items: [
    { id: "e1", item: verse("Psalms", 23, 1, "The LORD is my shepherd; I shall not want.") },
    { id: "e2", item: verse("John", 3, 16, "For God so loved the world") },
    { id: "e3", item: verse("Romans", 8, 28, "And we know that all things work together for good") },
  ] } });
  const sizes = process.env.QV_SMALL_ONLY ? [[1280, 800]] : [[1280, 800], [1920, 1080]];
  const locales = (process.env.QV_LOCALES ?? "en,es,fr").split(",");
  await forEachSizeAndLocale(session, sizes, locales, async (width, height, locale) => {
    await pause(400);
    const size = `${width}x${height}-${locale}`;
    await driver.actions().sendKeys(Key.F1).perform();
    await driver.wait(async () => driver.executeScript(
      "return document.querySelectorAll('[data-testid=manual-book] option').length > 60;"), 10000);
    await pause(300);
    await shot(`${size}-bible-empty`);
    const field = await driver.findElement({ css: "[data-testid=picker-book]" });
    await field.click();
    await field.sendKeys("jo");
    await pause(200);
    await shot(`${size}-bible-suggestions`);
    await field.sendKeys(Key.ESCAPE, "John 3:16", Key.ENTER);
    await pause(300);
    await driver.switchTo().activeElement().then((e) => e.sendKeys(Key.ENTER));
    await pause(500);
    await driver.executeScript("document.querySelector('[data-testid=chapter-verses]').focus();");
    await driver.switchTo().activeElement().then((e) => e.sendKeys(Key.ARROW_DOWN, Key.ENTER));
    await pause(700);
    await shot(`${size}-bible-live`);
    await driver.executeScript("document.querySelector('[data-testid=picker-entry]').focus();");
    await driver.switchTo().activeElement().then((e) => e.sendKeys("99:1", Key.ENTER));
    await pause(300);
    await shot(`${size}-bible-message`);
    await driver.executeScript("document.activeElement && document.activeElement.blur();");
    await driver.actions().sendKeys(Key.F9).perform();
    await pause(300);
    const index = await driver.executeScript(
      "return [...document.querySelectorAll('.qv-settings-category')].findIndex((b) => b.closest('.qv-settings-group')?.querySelector('.qv-settings-group-label')?.textContent === arguments[0]);",
      { en: "Bible", es: "Biblia", fr: "Bible" }[locale]);
    await category(index);
    await pause(300);
    await shot(`${size}-settings-versions`);
    await category(index + 1);
    await pause(300);
    await shot(`${size}-settings-assets`);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
  });
} finally {
  await session.stop();
}
