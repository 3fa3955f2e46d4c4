// A service plan prepared one day and run the next, as an operator would: a song, a verse,
// a video and a whole deck are added to the plan through the workspaces' buttons and the
// P key; the program is ended and started again on the same data; the plan is still there,
// the Output pill says the projector is off until Ctrl+O opens it, and Arrow Down walks the
// plan with each item painted on the projector (Arrow Right walks the deck's slides). After
// Clear all the next Arrow Down starts the plan again from its first item.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { test, before, after, startSession, invoke, switchToLabel } from "./harness.mjs";
import { setLocaleAndReload, waitForConsole, waitForScript } from "./console-helpers.mjs";

let session;
let dataHome;
before(async () => {
  session = await startSession();
  dataHome = session.dataHome;
});
after(async () => {
  await session?.stop();
});

const DECK_ID = "b7c1f0e2-4d35-4a8e-9c1f-2e5a7d9b3c41";
const doc = (text) => ({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text }] }] });
const DECK = {
  id: DECK_ID,
  name: "Announcements",
  version: 1,
  theme: null,
  slides: [1, 2, 3].map((n) => ({
    id: `slide-${n}`,
    background: { type: "color", value: "#10243a" },
    elements: [{ id: `t-${n}`, kind: "text", x: 10, y: 30, w: 80, h: 30, z_index: 1, content: doc(`Notice ${n}`),
                 font_size: 64, font_family: "Arial", color: "#ffffff", align: "center", v_align: "middle" }],
  })),
};

async function call(name, args = {}) {
  await switchToLabel(session, "main");
  const answer = await invoke(session, name, args);
  assert.ok(answer.ok, `${name}: ${answer.error}`);
  return answer.value;
}

const inMain = (script, what, options = {}) => waitForScript(session, script, what, { label: "main", ...options });
const press = (...keys) => session.driver.actions().sendKeys(...keys).perform();
const ctrl = (key) => session.driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
/** A click on the control as the pointer would make it (the element may sit under a hover strip). */
const clickCss = (css) => session.driver.executeScript("document.querySelector(arguments[0]).click();", css);
/** Keys go to the console, not to whatever control was used last. */
const releaseFocus = () => session.driver.executeScript("document.activeElement && document.activeElement.blur();");

async function consoleReady() {
  await switchToLabel(session, "main");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
}

/** The labels of the plan as the service plan workspace lists them. */
async function planLabels() {
  await press(Key.F6);
  await inMain("return !!document.querySelector('[data-testid=service-manager]');", "the service plan workspace");
  return session.driver.executeScript(
    "return [...document.querySelectorAll('.qv-plan-label')].map((e) => e.textContent);");
}

/** Waits until the projector has painted the item whose key starts with `prefix` since `from` paints. */
async function paintedOnProjector(prefix, what) {
  return waitForScript(session,
    "return (window.__qvPaints || []).some((p) => p.key.startsWith(arguments[0]));",
    `${what} painted on the projector`, { label: "output", limitMs: 15000, args: [prefix] });
}

const forgetPaints = async () => {
  await switchToLabel(session, "output");
  await session.driver.executeScript("window.__qvPaints = [];");
};

async function planKey(key, prefix, what) {
  await forgetPaints();
  await switchToLabel(session, "main");
  await releaseFocus();
  await press(key);
  await paintedOnProjector(prefix, what);
}

test("a plan built one day is walked with the keyboard after a restart", { timeout: 420_000 }, async () => {
  // What the church prepared: a song, a video and a deck in the library.
  const song = await call("save_song", { song: {
    id: "", title: "Great Is Thy Faithfulness", author: "T. O. Chisholm", schema_version: 2, style: "FullSlide",
    sections: [{ id: "v1", label: "Verse 1", lines: ["Great is Thy faithfulness", "O God my Father"] }],
    arrangement_steps: [{ section_id: "v1" }],
  } });
  const media = join(session.dataDir, "media");
  mkdirSync(media, { recursive: true });
  const clip = join(media, "welcome.webm");
  execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=10:size=320x180:rate=25",
                          "-c:v", "libvpx", "-b:v", "300k", clip]);
  const video = await call("add_media_streaming", { path: clip });
  await call("save_studio_presentation", { presentation: DECK });
  await consoleReady();

  // The song and the video by their buttons.
  await press(Key.F2);
  await inMain("return !!document.querySelector('[data-testid=song-card]');", "the song listed");
  await session.driver.executeScript(`[...document.querySelectorAll('[data-testid=song-card] button')]
    .find((button) => button.textContent.trim() === 'Add to plan').click();`);
  await inMain("return document.querySelectorAll('.qv-plan-button-count')[0]?.textContent.includes('1 item');",
    "the top bar counting the song");

  // The verse by the Scripture workspace's button.
  await press(Key.F1);
  await inMain("return !!document.querySelector('[data-testid=manual-book] option[value=John]');", "John listed");
  await session.driver.executeScript(`
    const choose = (id, value) => {
      const select = document.querySelector('[data-testid=' + id + ']');
      select.value = value;
      select.dispatchEvent(new Event('change', { bubbles: true }));
    };
    choose('manual-book', 'John');`);
  await inMain("return !!document.querySelector('[data-testid=manual-chapter] option[value=\"3\"]');", "John's chapters");
  await session.driver.executeScript(`
    const select = document.querySelector('[data-testid=manual-chapter]');
    select.value = '3';
    select.dispatchEvent(new Event('change', { bubbles: true }));`);
  await inMain("return !!document.querySelector('[data-testid=manual-verse] option[value=\"16\"]');", "John 3's verses");
  await session.driver.executeScript(`
    const select = document.querySelector('[data-testid=manual-verse]');
    select.value = '16';
    select.dispatchEvent(new Event('change', { bubbles: true }));`);
  await clickCss("[data-testid=bible-add-to-plan]");
  await inMain("return document.querySelector('.qv-plan-button-count')?.textContent.includes('2 items');",
    "the top bar counting the verse");

  await press(Key.F3);
  await inMain("return !!document.querySelector('[data-testid=media-card]');", "the video listed");
  await clickCss("[data-testid=media-card] button[aria-label='Add to plan']");
  await inMain("return document.querySelector('.qv-plan-button-count')?.textContent.includes('3 items');",
    "the top bar counting the video");

  // The whole deck by the P key, with the deck selected.
  await press(Key.F4);
  await inMain("return !!document.querySelector('[data-testid=studio-decks] .qv-studio-deck-open');", "the deck listed");
  await clickCss("[data-testid=studio-decks] .qv-studio-deck-open");
  await inMain("return !!document.querySelector('[data-testid=studio-add-deck]:not([disabled])');", "the deck's details");
  await press("p");
  await inMain("return document.querySelector('.qv-plan-button-count')?.textContent.includes('4 items');",
    "the top bar counting the deck");
  const planned = await planLabels();
  assert.equal(planned.length, 4, JSON.stringify(planned));
  await ctrl("o");
  await inMain("return document.querySelector('.qv-output-toggle')?.getAttribute('aria-pressed') === 'true';",
    "the projector shown before the restart");

  // The next day: the program starts again on the same data.
  await session.stop();
  session = await startSession({ dataHome });
  await consoleReady();
  await inMain("return document.querySelector('.qv-plan-button-count')?.textContent.includes('4 items');",
    "the plan's four items in the top bar after the restart");
  assert.deepEqual(await planLabels(), planned, "the same plan, in the same order");
  assert.equal(await session.driver.executeScript(
    "return document.querySelector('.qv-output-toggle').getAttribute('aria-pressed');"), "false",
  "the Output pill says off while the projector window is closed");
  await releaseFocus();
  await ctrl("o");
  await inMain("return document.querySelector('.qv-output-toggle')?.getAttribute('aria-pressed') === 'true';",
    "Ctrl+O showing the projector");

  await planKey(Key.ARROW_DOWN, `song-${song.id}-0`, "the song's first page");
  await planKey(Key.ARROW_DOWN, "verse-John-3-16-", "John 3:16");
  await planKey(Key.ARROW_DOWN, `media-${video.id}`, "the video");
  await waitForScript(session, "return !!document.querySelector('[data-testid=live-video]');", "the video element",
    { label: "output" });
  await planKey(Key.ARROW_DOWN, `custom-${DECK_ID}-0`, "the deck's first slide");
  await planKey(Key.ARROW_RIGHT, `custom-${DECK_ID}-1`, "the deck's second slide");
  await waitForScript(session,
    "return (document.querySelector('[data-testid=frame-root] [data-testid=slide-view]')?.textContent ?? '').includes('Notice 2');",
    "the second notice on the projector", { label: "output" });

  // That was the rehearsal: Clear all, and the service starts from its first item.
  await switchToLabel(session, "main");
  await releaseFocus();
  await session.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys("x").keyUp(Key.SHIFT)
    .keyUp(Key.CONTROL).perform();
  await waitForScript(session, "return !document.querySelector('[data-testid=frame-root] [data-testid=slide-view]');",
    "the projector cleared", { label: "output" });
  await planKey(Key.ARROW_DOWN, `song-${song.id}-0`, "the song again, first after Clear all");
});
