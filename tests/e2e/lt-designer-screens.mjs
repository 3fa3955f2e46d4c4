// Screenshots of the lower-third template designer for design review (not a test): in
// English, Spanish and French at 1280x800 and 1920x1080, with every section open, the
// list scrolled to its end, and the three preview contents.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node lt-designer-screens.mjs [out-folder]
import { Key } from "selenium-webdriver";
import { startSession, switchToLabel } from "./harness.mjs";
import { forEachSizeAndLocale, screenshotSaver } from "./console-helpers.mjs";

const session = await startSession();
const { driver } = session;
const shot = screenshotSaver(session, process.argv[2] ?? "/tmp/qv-lt-designer-shots");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
try {
  await switchToLabel(session, "main");
  await forEachSizeAndLocale(session, [[1280, 800], [1920, 1080]], ["en", "es", "fr"], async (width, height, locale) => {
    await driver.executeScript("document.activeElement && document.activeElement.blur();");
    await driver.actions().sendKeys(Key.F5).perform();
    await driver.wait(async () => driver.executeScript("return !!document.querySelector('[data-workspace=\"lt-designer\"]');"), 10000);
    await sleep(500);
    await shot(`${width}x${height}-${locale}-nameplate`);
    // Every section open, the switches that show more controls on.
    await driver.executeScript(`
      document.querySelectorAll('.qv-ltd-section-head button[aria-expanded="false"]').forEach((b) => b.click());`);
    await sleep(200);
    await driver.executeScript(`
      for (const id of ['lt-bgBlur', 'lt-boxShadow', 'lt-borderEnabled', 'lt-textOutline', 'lt-scrollEnabled']) {
        const b = document.querySelector('[data-testid="' + id + '"]');
        if (b && b.getAttribute('aria-checked') === 'false') b.click();
      }
      document.querySelector('[data-testid="lt-preview-kind"] [data-value="lyrics"]').click();`);
    await sleep(400);
    await shot(`${width}x${height}-${locale}-lyrics-open`);
    await driver.executeScript(`
      const list = document.querySelector('.qv-ltd-sections'); list.scrollTop = list.scrollHeight / 2;
      document.querySelector('[data-testid="lt-preview-kind"] [data-value="freetext"]').click();
      document.querySelector('[data-testid="lt-preview-bg"] [data-value="checkered"]').click();`);
    await sleep(400);
    await shot(`${width}x${height}-${locale}-middle`);
    await driver.executeScript(`
      const list = document.querySelector('.qv-ltd-sections'); list.scrollTop = list.scrollHeight;
      document.querySelector('[data-testid="lt-variant"] [data-value="banner"]').click();
      document.querySelector('[data-testid="lt-preview-bg"] [data-value="green"]').click();
      document.querySelector('[data-testid="lt-preview-kind"] [data-value="nameplate"]').click();
      document.querySelector('[data-testid="lt-save"]').focus();`);
    await sleep(400);
    await shot(`${width}x${height}-${locale}-end`);
  });
} finally {
  await session.stop();
}
