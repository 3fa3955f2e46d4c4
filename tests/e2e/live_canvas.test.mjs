// The live canvas in the real program: a verse staged in the console shows in the Preview
// monitor and goes live with Take live; a video on air plays, pauses and seeks in the
// projector from the Program monitor's media transport, and the transport follows what
// the projector reports. With QV_SHOTS=<folder> the canvas is photographed there at
// 1920×1080 and 1280×800 in English, Spanish and French for review.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { test, before, after, invoke, switchToLabel } from "./harness.mjs";
import { forEachSizeAndLocale, screenshotSaver, startConsole, waitForScript } from "./console-helpers.mjs";

let session;
before(async () => {
  session = await startConsole();
});
after(async () => { await session?.stop(); });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shots = process.env.QV_SHOTS;
const shot = (name) => screenshotSaver(session, shots)(name);

const waitFor = (label, script, what, limitMs = 20000, ...args) =>
  waitForScript(session, script, what, { label, limitMs, args });

const VIDEO = "const v = document.querySelector('[data-testid=live-video]');";

/** Clicks a control of the Program monitor's transport with the mouse, as an operator would. */
async function transport(label) {
  await switchToLabel(session, "main");
  const button = await session.driver.findElement(
    By.css(`[data-testid=program-transport] button[aria-label="${label}"]`));
  await button.click();
}

async function seekTo(seconds) {
  await switchToLabel(session, "main");
  // A range input takes a dragged value as an input event; the page's own setter keeps React's view of it.
  await session.driver.executeScript(`
    const slider = document.querySelector('[data-testid=program-transport] [data-testid=transport-seek]');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(slider, String(arguments[0]));
    slider.dispatchEvent(new Event('input', { bubbles: true }));`, seconds);
}

const projectorPaused = () => waitFor("output", `${VIDEO} return v ? String(v.paused) : '';`, "the projector's video");

test("a staged verse shows in the Preview monitor and Take live puts it on air", async () => {
  await switchToLabel(session, "main");
  assert.ok((await invoke(session, "toggle_output_window")).ok);
  const item = { type: "Verse", data: { book: "John", chapter: 3, verse: 16, version: "KJV",
                                        text: "For God so loved the world, that he gave his only begotten Son" } };
  assert.ok((await invoke(session, "stage_item", { item })).ok);
  await waitFor("main", `const e = document.querySelector('[data-testid=stage-label]');
    return e && e.textContent.includes('John 3:16');`, "the staged verse under Take live");
  await waitFor("main", "return document.querySelector('[data-testid=card-verse-text]')?.textContent ?? '';",
                "the verse in the Preview monitor");
  await session.driver.findElement(By.css(".lc-take")).click();
  await waitFor("output", "return document.querySelector('[data-testid=verse-text]')?.textContent ?? '';",
                "the verse on the projector");
  const onAir = await waitFor("main", "return document.querySelector('[data-testid=live-label]')?.textContent ?? '';",
                              "the verse as on air in the canvas");
  assert.match(onAir, /John 3:16/);
  // The Program monitor draws the audience picture itself.
  await waitFor("main", `return document.querySelector('[data-testid=program-surface] [data-testid=verse-text]')
    ?.textContent ?? '';`, "the verse in the Program monitor");
});

test("the Program monitor's transport plays, pauses and seeks the projector's video", async () => {
  const media = join(session.dataDir, "media");
  mkdirSync(media, { recursive: true });
  const clip = join(media, "canvas-clip.webm");
  execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=10:size=320x180:rate=25",
                          "-c:v", "libvpx", "-b:v", "300k", clip]);
  await switchToLabel(session, "main");
  const item = { type: "Media", data: { id: "canvas-clip", name: "Canvas clip", path: clip, media_type: "Video",
                                        fit_mode: "contain", loop_playback: false } };
  assert.ok((await invoke(session, "send_live_item", { item })).ok);
  const duration = await waitFor("output", `${VIDEO} return v && v.readyState >= 1 && Number.isFinite(v.duration)
    ? v.duration : 0;`, "the video's metadata");
  assert.ok(duration > 9 && duration < 11, `duration ${duration}`);
  await waitFor("main", "return !!document.querySelector('[data-testid=program-transport]');",
                "the transport on the Program monitor");
  await shot("canvas-transport");

  // Play / Pause flips the projector's element whichever way autoplay left it.
  const first = await projectorPaused();
  await transport("Play / Pause");
  await waitFor("output", `${VIDEO} return v && String(v.paused) !== arguments[0];`, "the first play / pause", 8000,
                first);
  await transport("Play / Pause");
  await waitFor("output", `${VIDEO} return v && String(v.paused) === arguments[0];`, "the second play / pause", 8000,
                first);
  if ((await projectorPaused()) === "true") await transport("Play / Pause");
  await waitFor("output", `${VIDEO} return v && !v.paused && v.currentTime > 0.3;`, "playback");

  await transport("Play / Pause");
  await waitFor("output", `${VIDEO} return v && v.paused;`, "the pause");
  const held = await waitFor("output", `${VIDEO} return v ? String(v.currentTime) : '';`, "the paused position");
  await sleep(600);
  await waitFor("output", `${VIDEO} return v && String(v.currentTime) === arguments[0];`, "a still position", 2000,
                held);

  await seekTo(6);
  const position = await waitFor("output", `${VIDEO} return v && v.currentTime >= 5.9 ? v.currentTime : 0;`, "the seek");
  assert.ok(position < 6.5, `position ${position}`);
  // The transport follows the projector's reports: its slider ends at the clip's length.
  const max = await waitFor("main", `const s = document.querySelector(
    '[data-testid=program-transport] [data-testid=transport-seek]'); return s && Number(s.max) > 9 ? s.max : '';`,
    "the reported length");
  assert.ok(Number(max) < 11, `max ${max}`);

  await transport("Back 10s");
  await waitFor("output", `${VIDEO} return v && v.currentTime < 0.5;`, "back 10 s to the start");
});

test("the canvas at both sizes in three languages", { skip: !shots }, async () => {
  await switchToLabel(session, "main");
  const saved = await invoke(session, "save_schedule", { schedule: { id: "default", name: "Sunday Service", items: [
    { id: "u1", item: { type: "Verse", data: { book: "Psalms", chapter: 23, verse: 1, text: "The Lord is my shepherd", version: "KJV" } } },
    { id: "u2", item: { type: "Verse", data: { book: "Psalms", chapter: 23, verse: 2,
                                               text: "He maketh me to lie down in green pastures", version: "KJV" } } },
  ] } });
  assert.ok(saved.ok, saved.error);
  // Something staged and something on air, so both monitors show a picture.
  assert.ok((await invoke(session, "send_live_item", { item: { type: "Verse", data: { book: "John", chapter: 3,
    verse: 16, version: "KJV", text: "For God so loved the world, that he gave his only begotten Son" } } })).ok);
  assert.ok((await invoke(session, "stage_item", { item: { type: "Verse", data: { book: "Psalms", chapter: 23,
    verse: 1, version: "KJV", text: "The Lord is my shepherd; I shall not want." } } })).ok);
  await forEachSizeAndLocale(session, [[1920, 1080], [1280, 800]], ["en", "es", "fr"], async (width, height, locale) => {
    await sleep(1200);
    await shot(`canvas-${width}x${height}-${locale}`);
  });
});
