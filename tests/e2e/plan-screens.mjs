// Screenshots of the service plan for design review (not a test), keyboard first: two saved
// services, the open one with a song, a verse and a deck; the plan workspace (F6) with its
// service manager, the top bar, the Scripture workspace's Add to plan and the deck's details,
// in English and Spanish at 1280x800 and 1920x1080.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node plan-screens.mjs [out-folder]
import { Key } from "selenium-webdriver";
import { startSession, switchToLabel, invoke } from "./harness.mjs";
import { forEachSizeAndLocale, screenshotSaver, waitForConsole, waitForScript } from "./console-helpers.mjs";

const session = await startSession();
const { driver } = session;
const shot = screenshotSaver(session, process.argv[2] ?? "/tmp/qv-plan-shots");
const settle = () => new Promise((r) => setTimeout(r, 500));
const press = (...keys) => driver.actions().sendKeys(...keys).perform();
const call = async (name, args = {}) => {
  const answer = await invoke(session, name, args);
  if (!answer.ok) throw new Error(`${name}: ${answer.error}`);
  return answer.value;
};
const doc = (text) => ({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text }] }] });
try {
  await switchToLabel(session, "main");
  const song = await call("save_song", { song: {
    id: "", title: "Great Is Thy Faithfulness", author: "T. O. Chisholm", schema_version: 2, style: "FullSlide",
    sections: [{ id: "v1", label: "Verse 1", lines: ["Great is Thy faithfulness", "O God my Father"] }],
    arrangement_steps: [{ section_id: "v1" }],
  } });
  const deck = { id: "6f1d2c3b-4a59-4e6d-8c7b-9a0b1c2d3e4f", name: "Announcements", version: 1, theme: null,
    slides: [1, 2, 3].map((n) => ({ id: `s${n}`, background: { type: "color", value: "#10243a" },
      elements: [{ id: `t${n}`, kind: "text", x: 10, y: 30, w: 80, h: 30, z_index: 1, content: doc(`Notice ${n}`),
                   font_size: 64, font_family: "Arial", color: "#ffffff", align: "center", v_align: "middle" }] })) };
  await call("save_studio_presentation", { presentation: deck });
  const songItem = { type: "Song", data: { song_id: song.id, title: song.title, author: song.author,
    section_label: "Verse 1", section_id: "v1", lines: ["Great is Thy faithfulness", "O God my Father"], slide_index: 0,
    total_slides: 1, line_start: 0, style: "FullSlide" } };
  const verse = { type: "Verse", data: { book: "John", chapter: 3, verse: 16, version: "KJV",
    text: "For God so loved the world, that he gave his only begotten Son" } };
  await call("save_service", { schedule: { id: "sunday", name: "Sunday Morning Worship", items: [
    { id: "e1", item: songItem }, { id: "e2", item: verse } ] } });
  await call("save_service", { schedule: { id: "evening", name: "Evening Prayer", items: [] } });
  await driver.executeScript("localStorage.setItem('activeServiceId', 'sunday');");

  await forEachSizeAndLocale(session, [[1280, 800], [1920, 1080]], ["en", "es"], async (width, height, locale) => {
    const name = (what) => `${width}x${height}-${locale}-${what}`;
    await waitForConsole(session);
    await press(Key.F6);
    await waitForScript(session, "return !!document.querySelector('[data-testid=service-manager]');", "the plan");
    await press(Key.ARROW_DOWN);
    await settle();
    await shot(name("plan"));
    await press(Key.F1);
    await waitForScript(session, "return !!document.querySelector('[data-testid=bible-add-to-plan]');", "Scripture");
    await settle();
    await shot(name("scripture"));
    await press(Key.F4);
    await waitForScript(session, "return !!document.querySelector('.qv-studio-deck-open');", "the decks");
    await driver.executeScript("document.querySelector('.qv-studio-deck-open').click();");
    await waitForScript(session, "return !!document.querySelector('[data-testid=studio-add-deck]');", "the deck");
    await settle();
    await shot(name("deck"));
    await press("?");
    await settle();
    await shot(name("shortcuts"));
    await press(Key.ESCAPE);
    await driver.executeScript("document.activeElement && document.activeElement.blur();");
    await driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys("x").keyUp(Key.SHIFT).keyUp(Key.CONTROL)
      .perform();
  });
} finally {
  await session.stop();
}
