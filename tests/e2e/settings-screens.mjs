// Screenshots of the display sections of Settings for design review (not a test): each
// section in English and Spanish at 1280x800 and 1920x1080, with its folded blocks open.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node settings-screens.mjs [out-folder]
import { Key } from "selenium-webdriver";
import { startSession, switchToLabel } from "./harness.mjs";
import { forEachSizeAndLocale, screenshotSaver } from "./console-helpers.mjs";

const SECTIONS = ["output", "scripture", "theme", "backgrounds", "branding", "monitors", "overflow", "stage"];
const session = await startSession();
const { driver } = session;
const shot = screenshotSaver(session, process.argv[2] ?? "/tmp/qv-settings-shots");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
try {
  await switchToLabel(session, "main");
  await forEachSizeAndLocale(session, [[1280, 800], [1920, 1080]], ["en", "es"], async (width, height, locale) => {
    await driver.executeScript("document.activeElement && document.activeElement.blur();");
    await driver.actions().sendKeys(Key.F9).perform();
    await driver.wait(async () => driver.executeScript("return !!document.querySelector('.qv-settings-category');"), 10000);
    for (const [index, id] of SECTIONS.entries()) {
      // The categories in page order: Presentation's five, then Displays' three.
      await driver.executeScript("document.querySelectorAll('.qv-settings-category')[arguments[0]].click();", index);
      await sleep(300);
      await driver.executeScript(
        `for (const id of ['cv-open', 'overrides-open']) document.querySelector('[data-testid="' + id + '"][aria-expanded="false"]')?.click();
         if (arguments[0] === 'branding') document.querySelector('[data-mode="splash"]')?.click();`, id);
      await sleep(500);
      await shot(`${width}x${height}-${locale}-${id}`);
    }
  });
} finally {
  await session.stop();
}
