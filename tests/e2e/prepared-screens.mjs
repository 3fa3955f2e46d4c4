// Screenshots of what an operator prepares, for review (not a test): the plan with a song,
// a verse range and a deck slide in each language, Scripture just opened with F1, and the
// nameplate typed in the Live Tools dock, at 1280×800 and 1920×1080.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node prepared-screens.mjs [out-folder]
import { Key } from "selenium-webdriver";
import { startSession, switchToLabel, invoke } from "./harness.mjs";
import { screenshotSaver, waitForConsole, setLocaleAndReload } from "./console-helpers.mjs";

const session = await startSession();
const { driver } = session;
const shot = screenshotSaver(session, process.argv[2] ?? "/tmp/qv-shots");
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const press = (...keys) => driver.actions().sendKeys(...keys).perform();
const blur = () => driver.executeScript("document.activeElement && document.activeElement.blur();");
const items = [
  { id: "a", item: { type: "Song", data: { song_id: "s1", title: "Cuán grande es Él", section_label: "Verse 1",
    slide_index: 0, total_slides: 4, lines: ["Señor mi Dios"], style: "FullSlide" } } },
  { id: "b", item: { type: "Verse", data: { book: "John", chapter: 3, verse: 16, verse_end: 18, text: "16. For God",
    version: "KJV" } } },
  { id: "c", item: { type: "CustomSlide", data: { presentation_id: "d1", presentation_name: "Anuncios",
    slide_index: 0, slide_count: 3, elements: [] } } },
];
try {
  await switchToLabel(session, "main");
  const saved = await invoke(session, "save_service", { schedule: { id: "default", name: "Sunday Service", items } });
  if (!saved.ok) throw new Error(`save_service: ${saved.error}`);
  await invoke(session, "save_workspace", { key: "lower_third_draft",
    value: { name: "Ana Gómez", title: "Pastora", freeText: "" } });
  for (const [width, height] of [[1280, 800], [1920, 1080]]) {
    await driver.manage().window().setRect({ width, height, x: 0, y: 0 });
    for (const locale of ["en", "es", "fr"]) {
      await setLocaleAndReload(session, locale);
      await waitForConsole(session);
      await pause(600);
      const size = `${width}x${height}-${locale}`;
      await blur();
      await press(Key.F6);
      await pause(500);
      await shot(`plan-${size}`);
      await press(Key.F1);
      await pause(600);
      await shot(`scripture-${size}`);
      await blur();
      await driver.actions().keyDown(Key.CONTROL).sendKeys("t").keyUp(Key.CONTROL).perform();
      await pause(600);
      await shot(`nameplate-${size}`);
    }
  }
} finally {
  await session.stop();
}
