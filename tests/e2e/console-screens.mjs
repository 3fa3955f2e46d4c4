// Screenshots of the console for design review (not a test): every size and
// language, the onboarding, the shortcut sheet, the log drawer and Settings.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node console-screens.mjs [out-folder]
import { writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { startSession, switchToLabel } from "./harness.mjs";
import { waitForConsole, setLocaleAndReload } from "./console-helpers.mjs";

const out = process.argv[2] ?? "/tmp/qv-shots";
mkdirSync(out, { recursive: true });
const session = await startSession();
const { driver } = session;
const shot = async (name) => writeFileSync(join(out, `${name}.png`), await driver.takeScreenshot(), "base64");
const key = (keys) => driver.actions().sendKeys(...keys).perform();
try {
  await switchToLabel(session, "main");
  for (const [width, height] of [[1280, 800], [1920, 1080]]) {
    await driver.manage().window().setRect({ width, height, x: 0, y: 0 });
    for (const locale of ["en", "es", "fr"]) {
      await setLocaleAndReload(session, locale, { onboarding: locale === "en" ? null : "done" });
      await waitForConsole(session);
      await new Promise((r) => setTimeout(r, 400));
      const size = `${width}x${height}-${locale}`;
      if (locale === "en") {
        await shot(`${size}-onboarding`);
        await driver.executeScript("localStorage.setItem('quorvane_onboarding_v1','done'); location.reload();");
        await waitForConsole(session);
        await new Promise((r) => setTimeout(r, 400));
      }
      await shot(`${size}-console`);
      await driver.executeScript("document.activeElement && document.activeElement.blur();");
      await key(["?"]);
      await new Promise((r) => setTimeout(r, 900));
      await shot(`${size}-shortcuts`);
      await key(["\uE00C"]); // Escape
      await driver.executeScript("document.querySelector('[aria-label=\"' + arguments[0] + '\"]')?.click();",
        { en: "System logs", es: "Registros del sistema", fr: "Journaux système" }[locale]);
      await new Promise((r) => setTimeout(r, 300));
      await shot(`${size}-logs`);
      await driver.executeScript("document.querySelector('.qv-logdrawer .qv-icon-button')?.click();");
      await key(["\uE039"]); // F9
      await new Promise((r) => setTimeout(r, 400));
      await shot(`${size}-settings`);
      await key(["\uE036"]); // F6 → plan
      await new Promise((r) => setTimeout(r, 300));
      await shot(`${size}-plan`);
      await key(["\uE038"]); // F8 → media (camera view)
      await new Promise((r) => setTimeout(r, 300));
      await shot(`${size}-media`);
    }
  }
} finally {
  await session.stop();
}
