// Screenshots of the presentations workspace's PowerPoint import for design review (not a
// test), at 1280x800 and 1920x1080 in English, Spanish and French: the toolbar while a
// 3-slide deck (made here) renders, and the imported deck selected with its picture slides;
// then the prayer review after a save that failed. The open dialog's call is answered in
// the page, so no dialog window is driven.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node studio-imports-screens.mjs [out-folder]
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { startSession, switchToLabel } from "./harness.mjs";
import { forEachSizeAndLocale, screenshotSaver, waitForScript } from "./console-helpers.mjs";
import { answerNextCalls, writePptx, writePrayerDocx } from "./studio-fixtures.mjs";

const out = process.argv[2] ?? "/tmp/qv-studio-import-shots";
const scratch = mkdtempSync(join(tmpdir(), "qv-studio-import-screens-"));
const pptx = join(scratch, "Harvest Sunday celebration service.pptx");
writePptx(pptx, 3);
const docx = join(scratch, "June week.docx");
writePrayerDocx(docx, ["Monday", "Intercession 1: Father, keep us", "Psalm 23:1",
                       "Wednesday", "Intercession 1: Guide us", "John 3:16"]);

const session = await startSession();
const { driver } = session;
const shot = screenshotSaver(session, out);
const wait = (script, what, limitMs = 20000) => waitForScript(session, script, what, { limitMs });
const click = (selector) => driver.executeScript(`document.querySelector(arguments[0]).click();`, selector);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
try {
  await switchToLabel(session, "main");
  await forEachSizeAndLocale(session, [[1280, 800], [1920, 1080]], ["en", "es", "fr"], async (width, height, locale) => {
    const name = (what) => `${width}x${height}-${locale}-${what}`;
    await driver.executeScript("document.activeElement && document.activeElement.blur();");
    await driver.actions().sendKeys(Key.F4).perform();
    await wait("return !!document.querySelector('[data-testid=studio-pptx]');", "the presentations workspace");
    await answerNextCalls(driver, {
      "plugin:dialog|open": [{ value: pptx }, { value: docx }],
      save_studio_presentation: [{ when: "Wednesday", error: "disk full" }],
    });
    await click("[data-testid=studio-pptx]");
    await sleep(300);
    await shot(name("pptx-rendering"));
    await wait(`const d = document.querySelector('[data-testid=studio-details]');
      return d && d.querySelectorAll('.qv-studio-slide').length === 3 && d.querySelector('h2').textContent.startsWith('Harvest');`,
      "the imported deck selected", 180000);
    await sleep(800);
    await shot(name("pptx-imported"));

    await click("[data-testid=studio-prayer]");
    await wait("return !!document.querySelector('[data-testid=prayer-dialog]');", "the prayer review");
    await click("[data-testid=prayer-create]");
    await wait("return !!document.querySelector('[data-testid=prayer-dialog] [role=alert]');", "the save failure");
    await sleep(300);
    await shot(name("prayer-save-failed"));
    await driver.actions().sendKeys(Key.ESCAPE).perform();
  });
} finally {
  await session.stop();
}
