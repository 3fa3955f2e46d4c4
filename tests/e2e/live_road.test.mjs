// The main road through the real program: a verse taken live from the console with the
// Enter key reaches the projector, the stage view (with the next verse staged by the
// console) and, on its own bus, the overflow window; a long verse sent from the plan goes
// live as its first part with the second staged; a blanked projector is black everywhere; a
// video plays from the loopback media server and seeks in the projector.
// With QV_SHOTS=<folder> the pictures are saved there for review (QV_LOCALE=es for Spanish).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { decodePng, nonBlackPixels } from "./png.mjs";
import { join } from "node:path";
import { test, before, after, startSession, invoke, switchToLabel, waitingFor } from "./harness.mjs";
import { setLocaleAndReload, waitForConsole } from "./console-helpers.mjs";

let session;
before(async () => {
  session = await startSession();
  // No onboarding dialog: keys reach the live actions.
  await switchToLabel(session, "main");
  await setLocaleAndReload(session, process.env.QV_LOCALE ?? "en");
  await waitForConsole(session);
  // A window reads the language when it loads: the stage view takes the one just stored.
  await switchToLabel(session, "stage");
  await session.driver.executeScript("window.__qvOldPage = true; location.reload();");
  await session.driver.wait(async () => session.driver.executeScript(
    "return !window.__qvOldPage && document.readyState === 'complete' && !!window.__bridge;"), 15000,
                            "the stage view never reloaded");
});
after(async () => { await session?.stop(); });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shots = process.env.QV_SHOTS;
async function shot(name) {
  const picture = await session.driver.takeScreenshot();
  if (shots) {
    mkdirSync(shots, { recursive: true });
    writeFileSync(join(shots, `${name}.png`), picture, "base64");
  }
  return Buffer.from(picture, "base64");
}

const verse = (number, text) => ({ book: "John", chapter: 3, verse: number, text, version: "KJV" });
const JOHN_3_16 = verse(16, "For God so loved the world, that he gave his only begotten Son");

async function waitFor(label, script, what, limitMs = 20000, ...args) {
  await switchToLabel(session, label);
  const until = Date.now() + limitMs;
  let last;
  while (Date.now() < until) {
    last = await session.driver.executeScript(script, ...args);
    if (last) return last;
    await sleep(100);
  }
  throw new Error(`${label}: ${what} never happened (last: ${JSON.stringify(last)})`);
}

const textIn = (selector) => `const e = document.querySelector('${selector}'); return e ? e.textContent : '';`;

async function consoleKey(key, { staged } = {}) {
  await switchToLabel(session, "main");
  await waitForConsole(session);
  // The key acts on what the console's store holds: wait until the console shows it.
  if (staged) {
    await waitFor("main", `const e = document.querySelector('[data-testid=stage-label]');
      return !!e && e.textContent.includes(arguments[0]);`, "the staged item in the console", 8000, staged);
  }
  await session.driver.executeScript("window.focus(); document.activeElement && document.activeElement.blur();");
  await session.driver.actions().sendKeys(key).perform();
}

test("a verse taken live with Enter shows in the projector and on the stage with the next verse", async () => {
  await switchToLabel(session, "main");
  assert.ok((await invoke(session, "toggle_stage_window")).ok);
  assert.ok((await invoke(session, "toggle_output_window")).ok);
  // Short verses stay whole; the console then stages what follows from the Bible.
  const settings = await invoke(session, "get_settings");
  assert.ok((await invoke(session, "save_settings", {
    settings: { ...settings.value, verse_split_threshold: 400, slide_transition: "fade" } })).ok);
  assert.ok((await invoke(session, "stage_item", { item: { type: "Verse", data: JOHN_3_16 } })).ok);
  await sleep(300);
  await consoleKey("\uE007", { staged: "John 3:16" }); // Enter: go live

  const shown = await waitFor("output", `${textIn("[data-testid=verse-text]")}`, "the verse on the projector");
  assert.match(shown, /For God so loved the world/);
  await sleep(900);
  await shot("output-verse");

  const now = await waitFor("stage", `const t = document.querySelector('[data-testid=stage-now]')?.textContent ?? '';
    return t.includes('John 3:16') ? t : '';`, "the verse in Now Live");
  assert.match(now, /For God so loved/);
  const next = await waitFor("stage", `const t = document.querySelector('[data-testid=stage-next]')?.textContent ?? '';
    return t.includes('John 3:17') ? t : '';`, "the next verse in Up Next");
  assert.match(next, /John 3:17/);
  await shot("stage-view");
});

test("the overflow window draws what its own bus carries", async () => {
  await switchToLabel(session, "main");
  const item = { type: "Verse", data: verse(1, "There was a man of the Pharisees, named Nicodemus") };
  assert.ok((await invoke(session, "output_bus_send_live_item", { busId: "aux-overflow", item })).ok);
  const shown = await waitFor("overflow", textIn("[data-testid=verse-text]"), "the bus verse in overflow");
  assert.match(shown, /Nicodemus/);
  const projector = await waitFor("output", textIn("[data-testid=verse-text]"), "the projector's verse");
  assert.match(projector, /For God so loved/);
});

test("a long verse sent from the plan goes live as part 1 with part 2 staged", async () => {
  const long = verse(5, Array.from({ length: 24 }, (_, i) => `word${i} of a long verse`).join(" "));
  await switchToLabel(session, "main");
  const settings = await invoke(session, "get_settings");
  assert.ok((await invoke(session, "save_settings", {
    settings: { ...settings.value, auto_split_verses: true, verse_split_threshold: 200 } })).ok);
  assert.ok((await invoke(session, "save_schedule", {
    schedule: { id: "default", name: "Sunday Service", items: [{ id: "e1", item: { type: "Verse", data: long } }] } })).ok);
  await session.driver.executeScript("location.reload();");
  await sleep(500);
  await waitForConsole(session);
  await sleep(800);
  await consoleKey("\uE015"); // ArrowDown: the plan's first entry goes live

  const badge = await waitFor("output", textIn(".frame-part"), "the part badge");
  assert.match(badge, /PART 1 \/ \d/);
  await switchToLabel(session, "main");
  const staged = await invoke(session, "presentation_snapshot");
  assert.equal(staged.value.live.data.split_index, 0);
  assert.equal(staged.value.staged?.data?.split_index, 1);
});

test("the test pattern in the projector", async () => {
  await switchToLabel(session, "main");
  assert.ok((await invoke(session, "show_output_test_pattern")).ok);
  await waitFor("output", "return !!document.querySelector('[data-testid=test-pattern]');", "the test pattern");
  await shot("output-test-pattern");
  await switchToLabel(session, "main");
  assert.ok((await invoke(session, "hide_output_test_pattern")).ok);
});

test("a blanked projector is black everywhere and comes back unblanked", async () => {
  await switchToLabel(session, "main");
  // Hiding the test pattern hid the projector; it is shown again for the operator's blank.
  if (!(await invoke(session, "plugin:window|is_visible", { label: "output" })).value) {
    assert.ok((await invoke(session, "toggle_output_window")).ok);
  }
  const settings = await invoke(session, "get_settings");
  assert.ok((await invoke(session, "save_settings", { settings: { ...settings.value, is_blanked: true } })).ok);
  const blank = await waitFor("output", `const r = document.querySelector('[data-testid=frame-blank]');
    return r ? { children: r.children.length, background: getComputedStyle(r).backgroundColor } : null;`, "blanking");
  assert.deepEqual(blank, { children: 0, background: "rgb(0, 0, 0)" });
  // The page is black at once; the window's picture follows with the next painted frame, which
  // a busy machine without a GPU can take a while to draw.
  waitingFor("the blanked projector's picture to turn black");
  const until = Date.now() + 15000;
  let lit;
  do {
    const picture = decodePng(await shot("output-blanked"));
    assert.ok(picture.width > 0 && picture.height > 0);
    lit = nonBlackPixels(picture);
    if (lit > 0) await sleep(250);
  } while (lit > 0 && Date.now() < until);
  assert.equal(lit, 0, "the blanked projector shows something");

  await switchToLabel(session, "main");
  assert.ok((await invoke(session, "save_settings", { settings: { ...settings.value, is_blanked: false } })).ok);
  await waitFor("output", "return !document.querySelector('[data-testid=frame-blank]');", "unblanking");
});

test("a song page and a custom slide sent live draw in the projector", async () => {
  await switchToLabel(session, "main");
  const page = { song_id: "grace", title: "Amazing Grace", author: "John Newton", section_label: "Verse 1",
                 section_id: "v1", lines: ["Amazing grace how sweet the sound", "That saved a wretch like me"],
                 slide_index: 0, total_slides: 1, line_start: 0, style: "FullSlide", font: null, font_size: null,
                 font_weight: null, color: null, background: null, lt_template_id: null };
  assert.ok((await invoke(session, "send_live_item", { item: { type: "Song", data: page } })).ok);
  const lines = await waitFor("output", `const p = document.querySelector('[data-testid=song-page]');
    return p ? p.textContent : '';`, "the song page");
  assert.match(lines, /Amazing grace how sweet the sound/);
  assert.match(lines, /— John Newton/);
  await shot("output-song-page");

  const element = { id: "t1", kind: "text", x: 10, y: 30, w: 80, h: 30, z_index: 1, content: "Welcome to worship",
                    font_size: 64, align: "center", v_align: "middle" };
  const slide = { presentation_id: "deck", presentation_name: "Welcome", slide_index: 0, slide_count: 1,
                  background: { type: "color", value: "#1a1a2e" }, elements: [element], theme: null };
  await switchToLabel(session, "main");
  const sent = await invoke(session, "send_live_item", { item: { type: "CustomSlide", data: slide } });
  assert.ok(sent.ok, JSON.stringify(sent));
  const text = await waitFor("output", `const s = document.querySelector('[data-testid=slide-view]');
    return s ? s.textContent : '';`, "the custom slide");
  assert.match(text, /Welcome to worship/);
  await sleep(600);
  await shot("output-custom-slide");
});

test("a video plays and seeks in the projector", async () => {
  const media = join(session.dataDir, "media");
  mkdirSync(media, { recursive: true });
  const clip = join(media, "clip.webm");
  execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=8:size=320x180:rate=25",
                          "-c:v", "libvpx", "-b:v", "300k", clip]);
  await switchToLabel(session, "main");
  const item = { type: "Media", data: { id: "clip", name: "Clip", path: clip, media_type: "Video", fit_mode: "contain",
                                        loop_playback: false } };
  assert.ok((await invoke(session, "send_live_item", { item })).ok);
  const duration = await waitFor("output", `const v = document.querySelector('[data-testid=live-video]');
    return v && v.readyState >= 1 && Number.isFinite(v.duration) ? v.duration : 0;`, "the video's metadata");
  assert.ok(duration > 7 && duration < 9, `duration ${duration}`);
  // Autoplay with sound may be refused on a machine without sound; the console's play key plays it.
  await switchToLabel(session, "output");
  if (await session.driver.executeScript("return document.querySelector('[data-testid=live-video]').paused;")) {
    await switchToLabel(session, "main");
    await invoke(session, "plugin:event|emit", { event: "media-control", payload: { action: "video-play-pause" } });
  }
  await waitFor("output", `const v = document.querySelector('[data-testid=live-video]'); return v && v.currentTime > 0.2;`,
                "playback");
  await switchToLabel(session, "main");
  assert.ok((await invoke(session, "plugin:event|emit", { event: "media-control",
                                                          payload: { action: "video-seek", currentTime: 6 } })).ok);
  const position = await waitFor("output", `const v = document.querySelector('[data-testid=live-video]');
    return v && v.currentTime >= 5.9 ? v.currentTime : 0;`, "the seek");
  assert.ok(position < 8.5, `position ${position}`);

  // It plays from the loopback media server, which says it serves parts, so the element may seek
  // anywhere in the clip without having read up to there.
  const played = await session.driver.executeScript(`const v = document.querySelector('[data-testid=live-video]');
    return { src: v.currentSrc, seekable: v.seekable.length ? v.seekable.end(v.seekable.length - 1) : 0 };`);
  const address = played.src.match(/^http:\/\/127\.0\.0\.1:\d+\/([0-9a-f]{64})\/(.+)$/);
  assert.ok(address, `played from ${played.src}`);
  assert.ok(played.seekable > 7, `seekable to ${played.seekable}`);
  const size = statSync(clip).size;
  const part = await fetch(played.src, { headers: { Range: "bytes=100-199" } });
  assert.equal(part.status, 206);
  assert.equal(part.headers.get("content-range"), `bytes 100-199/${size}`);
  assert.deepEqual(Buffer.from(await part.arrayBuffer()), readFileSync(clip).subarray(100, 200));
  const past = await fetch(played.src, { headers: { Range: `bytes=${size}-` } });
  assert.equal(past.status, 416);
  await past.arrayBuffer();
  const withoutToken = await fetch(played.src.replace(`/${address[1]}/`, "/"));
  assert.equal(withoutToken.status, 404);
  await withoutToken.arrayBuffer();
});
