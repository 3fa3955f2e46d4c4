// Screenshots of the scenes panel and the scene builder for design review (not a test):
// both sizes, three languages, empty and filled.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node scenes-screens.mjs [out-folder]
import { writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { startSession, switchToLabel, invoke } from "./harness.mjs";
import { waitForConsole, setLocaleAndReload } from "./console-helpers.mjs";

const out = process.argv[2] ?? "/tmp/qv-scenes-shots";
mkdirSync(out, { recursive: true });
const session = await startSession();
const { driver } = session;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shot = async (name) => writeFileSync(join(out, `${name}.png`), await driver.takeScreenshot(), "base64");
const run = (script, ...args) => driver.executeScript(script, ...args);
const railTo = (index) => run(`
  const more = document.querySelector('.qv-rail-button[aria-expanded]');
  if (more && more.getAttribute('aria-expanded') === 'false') more.click();`).then(() => sleep(200)).then(() => run(`
  const buttons = [...document.querySelectorAll('.qv-rail-more .qv-rail-button')];
  buttons[arguments[0]]?.click();`, index));

const zone = (id, z, x, y, w, h, item, source = null) => ({ id, item, source, target_id: null, x, y, w, h, fit: "cover",
  opacity: 1, z, muted: null, label: null, font_size: null, font_family: null });
const verse = { type: "Verse", data: { book: "John", chapter: 3, verse: 16, version: "KJV",
  text: "For God so loved the world, that he gave his only begotten Son" } };
const camera = { type: "Camera", data: { deviceId: "", opacity: 1, objectFit: "cover", mirrored: false } };
try {
  await switchToLabel(session, "main");
  for (const filled of [false, true]) {
    if (filled) {
      const settings = (await invoke(session, "get_settings")).value;
      for (const [id, name, zones, props] of [
        ["s1", "Sermon with speaker camera", [zone("a", 1, 0, 0, 1, 1, verse, { type: "verse" }), zone("b", 2, 0.68, 0.62, 0.3, 0.32, camera)], []],
        ["s2", "Welcome loop", [], [{ id: "p", kind: "clock", visible: true, x: 80, y: 5, w: 15, h: 8, opacity: 1 }]],
        ["s3", "Worship — lyrics over stage camera, long name for the row", [zone("c", 1, 0, 0, 0.5, 1, camera), zone("d", 2, 0.5, 0, 0.5, 1, verse)], []],
      ]) {
        const saved = await invoke(session, "save_scene", { scene: { id, name, settings: { ...settings, theme: id === "s3" ? "light" : settings.theme },
          props, lower_third_data: null, lower_third_template: null, camera: null, layout: { zones }, created_at: 0 } });
        if (!saved.ok) throw new Error(saved.error);
      }
    }
    for (const [width, height] of [[1920, 1080], [1280, 800]]) {
      await driver.manage().window().setRect({ width, height, x: 0, y: 0 });
      for (const locale of ["en", "es", "fr"]) {
        await setLocaleAndReload(session, locale);
        await waitForConsole(session);
        await sleep(400);
        const size = `${filled ? "filled" : "empty"}-${width}x${height}-${locale}`;
        // The builder is the second entry under More; closing it shows the scenes panel.
        await railTo(1);
        await sleep(500);
        if (!filled) await shot(`${size}-builder`);
        await run("document.querySelector('.sb-bar .qv-icon-button')?.click();");
        await sleep(400);
        await shot(`${size}-scenes`);
        if (filled) {
          await run("document.querySelector('.sc-row .qv-icon-button')?.click();");
          await sleep(600);
          await run("document.querySelectorAll('.sb-zone-pick')[1]?.click();");
          await sleep(300);
          await shot(`${size}-builder`);
          await run("document.querySelector('[data-testid=zone-content]')?.click();");
          await sleep(300);
          await shot(`${size}-drawer`);
        }
      }
    }
  }
} finally {
  await session.stop();
}
