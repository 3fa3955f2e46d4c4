// Screenshots of the Live Tools dock for design review (not a test): every size and
// language, every tool, the timers panel idle and running, the props panel empty and filled, the
// props workspace.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node dock-screens.mjs [out-folder]
import { writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { startSession, switchToLabel, invoke } from "./harness.mjs";
import { waitForConsole, setLocaleAndReload } from "./console-helpers.mjs";

const out = process.argv[2] ?? "/tmp/qv-dock-shots";
mkdirSync(out, { recursive: true });
const session = await startSession();
const { driver } = session;
const shot = async (name) => writeFileSync(join(out, `${name}.png`), await driver.takeScreenshot(), "base64");
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const openTab = (id) => driver.executeScript(`document.querySelector('[data-tab="${id}"]')?.click();`);
const PROPS = [
  { id: "a", kind: "image", path: "logos/church-logo-with-a-very-long-file-name.png", text: null, color: null,
    x: 79, y: 1, w: 20, h: 15, opacity: 0.8, visible: true },
  { id: "b", kind: "clock", path: null, text: "HH:mm", color: "#ffd65c", x: 35, y: 2, w: 30, h: 10, opacity: 1,
    visible: true },
  { id: "c", kind: "clock", path: null, text: "HH:mm:ss", color: "#ffffff", x: 1, y: 83, w: 30, h: 10, opacity: 0.5,
    visible: false },
];
try {
  await switchToLabel(session, "main");
  for (const [width, height] of [[1280, 800], [1920, 1080]]) {
    await driver.manage().window().setRect({ width, height, x: 0, y: 0 });
    for (const locale of ["en", "es", "fr"]) {
      await invoke(session, "set_props", { props: [] });
      await invoke(session, "clear_live");
      await setLocaleAndReload(session, locale);
      await waitForConsole(session);
      await pause(400);
      const size = `${width}x${height}-${locale}`;
      await driver.executeScript("document.activeElement && document.activeElement.blur();");
      await driver.actions().keyDown(Key.CONTROL).sendKeys("t").keyUp(Key.CONTROL).perform();
      await pause(300);
      await shot(`${size}-lower-third`);
      for (const id of ["camera", "scenes"]) {
        await openTab(id);
        await pause(400);
        await shot(`${size}-${id}`);
      }
      await openTab("timer");
      await pause(200);
      await shot(`${size}-timers`);
      await driver.executeScript("document.querySelector('[data-testid=timers-panel] .qv-button-live')?.click();");
      await pause(600);
      await shot(`${size}-timers-running`);
      await driver.executeScript("document.querySelector('[data-testid=timers-panel] .qv-button-live')?.click();");
      await pause(300);
      await openTab("props");
      await pause(200);
      await shot(`${size}-props-empty`);
      await invoke(session, "set_props", { props: PROPS });
      await pause(400);
      await shot(`${size}-props`);
      await driver.executeScript("document.querySelector('[data-testid=props-panel] .qv-button-live-outline')?.click();");
      await pause(300);
      await shot(`${size}-props-clear`);
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await driver.actions().keyDown(Key.CONTROL).sendKeys("t").keyUp(Key.CONTROL).perform();
      await driver.actions().sendKeys(Key.F7).perform();
      await pause(400);
      await shot(`${size}-props-workspace`);
      await driver.actions().sendKeys(Key.F1).perform();
    }
  }
} finally {
  await session.stop();
}
