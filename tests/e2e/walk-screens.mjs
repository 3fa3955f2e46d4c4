// An operator's whole service, keyboard first, for design review (not a test): a church's
// library (10,000 songs, ~100 media files, a 12-slide PowerPoint deck), a plan prepared with
// the keys (a song, John 3:16-18, a video, the deck), saved, the program started again, and
// the plan walked live with the projector and stage windows open. At each step it saves the
// console's and the projector's pictures and notes where the focus is and which texts
// overflow their boxes.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node walk-screens.mjs seed <template-folder>
//   xvfb-run -a -s "-screen 0 1920x1080x24" node walk-screens.mjs walk <template-folder> <lang> <WxH> [out]
// (WALK_SCREEN=1 also saves the whole screen with `import`; WALK_IN_PLACE=1 walks the template itself.)
import { execFileSync } from "node:child_process";
import { cpSync, mkdirSync, readdirSync, rmSync, writeFileSync, readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { startSession, switchToLabel, invoke, appLog } from "./harness.mjs";
import { setLocaleAndReload, waitForConsole, waitForScript } from "./console-helpers.mjs";
import { answerNextCalls, writePptx } from "./studio-fixtures.mjs";

const [mode, template, lang = "en", size = "1920x1080", out = "/work/walk-shots"] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const WORDS = ["Grace", "Glory", "Holy", "Shepherd", "Light", "River", "King", "Mercy", "Praise", "Cross",
               "Hope", "Faithful", "Morning", "Zion", "Spirit", "Jesus", "Living", "Water", "Great", "Love"];
const SAVE_BATCH = `
  const [from, to, words] = [arguments[0], arguments[1], arguments[2]];
  const done = arguments[arguments.length - 1];
  const word = (n) => words[n % words.length];
  const songOf = (i) => ({
    id: '', title: word(i) + ' ' + word(i * 7 + 3) + ' ' + word(i * 13 + 5) + ' ' + i,
    author: 'Author ' + (i % 300), copyright: null, ccli: String(1000000 + i), key: ['G', 'D', 'C', 'A'][i % 4],
    sections: [0, 1, 2, 3, 4].map((s) => ({
      id: 's' + s, label: s === 4 ? 'Chorus' : 'Verse ' + (s + 1),
      lines: [0, 1, 2, 3].map((l) => word(i + s + l) + ' line ' + l + ' of a lyric that runs on ' + word(i * 3 + l)),
    })),
    arrangement: [], arrangement_steps: [{ section_id: 's0' }, { section_id: 's4' }, { section_id: 's1' }, { section_id: 's4' }],
    schema_version: 2, style: i % 3 === 0 ? 'FullSlide' : 'LowerThird', font: null, font_size: null,
    font_weight: null, color: null, background: null, lt_template_id: null,
  });
  const jobs = [];
  for (let i = from; i < to; i++) jobs.push(window.__bridge.invoke('save_song', { song: songOf(i) }));
  Promise.all(jobs).then(() => done(null), (error) => done(String(error && error.message || error)));`;

async function seed() {
  rmSync(template, { recursive: true, force: true });
  mkdirSync(template, { recursive: true });
  const session = await startSession({ dataHome: template });
  const { driver } = session;
  const call = async (name, args = {}) => {
    const answer = await invoke(session, name, args);
    if (!answer.ok) throw new Error(`${name}: ${answer.error}`);
    return answer.value;
  };
  try {
    await switchToLabel(session, "main");
    await setLocaleAndReload(session, "en");
    await waitForConsole(session);
    await driver.manage().setTimeouts({ script: 300000 });
    let at = Date.now();
    for (let from = 0; from < 10000; from += 500) {
      const failed = await driver.executeAsyncScript(SAVE_BATCH, from, from + 500, WORDS);
      if (failed) throw new Error(failed);
    }
    console.log(`10,000 songs saved in ${Date.now() - at} ms`);
    await call("save_song", { song: {
      id: "", title: "How Great Thou Art", author: "Carl Boberg", schema_version: 2, style: "FullSlide",
      sections: [
        { id: "v1", label: "Verse 1", lines: ["O Lord my God, when I in awesome wonder", "Consider all the worlds Thy hands have made"] },
        { id: "c", label: "Chorus", lines: ["Then sings my soul, my Saviour God, to Thee", "How great Thou art, how great Thou art"] },
        { id: "v2", label: "Verse 2", lines: ["When through the woods and forest glades I wander", "And hear the birds sing sweetly in the trees"] },
      ],
      arrangement_steps: [{ section_id: "v1" }, { section_id: "c" }, { section_id: "v2" }, { section_id: "c" }],
    } });
    const media = join(template, "walk-media");
    mkdirSync(media, { recursive: true });
    execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=99:size=640x360:rate=1",
                            join(media, "still-%03d.png")]);
    execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=10:size=1280x720:rate=25",
                            "-f", "lavfi", "-i", "sine=frequency=440:duration=10", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                            "-c:a", "aac", "-shortest", join(media, "Welcome Video.mp4")]);
    at = Date.now();
    for (const name of readdirSync(media).sort()) {
      const path = join(media, name);
      await call(name.endsWith(".mp4") ? "add_media_streaming" : "add_media", { path });
    }
    console.log(`100 media files added in ${Date.now() - at} ms`);
    const pptx = join(media, "Harvest Sunday.pptx");
    writePptx(pptx, 12);
    await driver.actions().sendKeys(Key.F4).perform();
    await waitForScript(session, "return !!document.querySelector('[data-testid=studio-pptx]');", "the decks", { limitMs: 20000 });
    await answerNextCalls(driver, { "plugin:dialog|open": [{ value: pptx }] });
    await driver.executeScript("document.querySelector('[data-testid=studio-pptx]').click();");
    at = Date.now();
    await waitForScript(session,
      "return document.querySelectorAll('[data-testid=studio-details] .qv-studio-slide').length === 12;",
      "the deck's 12 slides", { limitMs: 240000 });
    console.log(`the 12-slide deck imported in ${Date.now() - at} ms`);
  } finally {
    await session.stop();
  }
}

// What the page shows of itself: where the focus is, which texts overflow their boxes, the
// top bar's plan count, the toast and service error.
const LOOK = `
  const describe = (e) => {
    if (!e || e === document.body) return 'body';
    const bits = [e.tagName.toLowerCase()];
    if (e.dataset.testid) bits.push('[' + e.dataset.testid + ']');
    if (e.getAttribute('aria-label')) bits.push('"' + e.getAttribute('aria-label') + '"');
    else if (e.textContent && e.textContent.trim()) bits.push('"' + e.textContent.trim().slice(0, 40) + '"');
    if (e.className && typeof e.className === 'string') bits.push('.' + e.className.split(' ')[0]);
    return bits.join(' ');
  };
  const overflowing = [];
  for (const e of document.querySelectorAll('body *')) {
    if (overflowing.length >= 25) break;
    const style = getComputedStyle(e);
    if (style.display === 'none' || style.visibility === 'hidden') continue;
    const own = [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
    if (!own) continue;
    if (/(auto|scroll)/.test(style.overflowX) || style.textOverflow === 'ellipsis') continue;
    const rect = e.getBoundingClientRect();
    if (rect.width === 0 || rect.height === 0) continue;
    const wide = e.scrollWidth > e.clientWidth + 1 && e.clientWidth > 0;
    const tall = e.scrollHeight > e.clientHeight + 2 && e.clientHeight > 0 && /(hidden|clip)/.test(style.overflowY);
    const offscreen = rect.right > innerWidth + 1;
    if (wide || tall || offscreen) overflowing.push(describe(e) + ' ' + Math.round(rect.width) + 'px' +
      (wide ? ' wide ' + e.scrollWidth + '>' + e.clientWidth : '') + (tall ? ' tall' : '') + (offscreen ? ' offscreen' : ''));
  }
  const text = (s) => document.querySelector(s)?.textContent?.trim() ?? null;
  return { focus: describe(document.activeElement), overflowing,
           plan: text('.qv-plan-button-count'), toast: text('[role=status].qv-toast, .qv-toast'),
           alert: [...document.querySelectorAll('[role=alert]')].map((e) => e.textContent.trim().slice(0, 160)) };`;

async function walk() {
  const [width, height] = size.split("x").map(Number);
  // WALK_IN_PLACE walks on the seeded folder itself (its plans emptied first), where the disk
  // has no room for a copy of the library.
  const inPlace = Boolean(process.env.WALK_IN_PLACE);
  const dataHome = inPlace ? template : `/tmp/qv-walk-${lang}-${size}`;
  if (!inPlace) {
    rmSync(dataHome, { recursive: true, force: true });
    cpSync(template, dataHome, { recursive: true });
  }
  for (const stale of ["exit-status", "program-pid"]) rmSync(join(dataHome, stale), { force: true });
  mkdirSync(out, { recursive: true });
  const prefix = `${lang}-${size === "1920x1080" ? "1920" : "1280"}`;
  const notes = [];
  let step = 0;
  let session = await startSession({ dataHome });
  let driver = session.driver;

  const press = async (...keys) => driver.actions().sendKeys(...keys).perform();
  const chord = async (modifiers, key) => {
    let actions = driver.actions();
    for (const m of modifiers) actions = actions.keyDown(m);
    actions = actions.sendKeys(key);
    for (const m of [...modifiers].reverse()) actions = actions.keyUp(m);
    await actions.perform();
  };
  const look = async () => driver.executeScript(LOOK);
  const screen = (file) => {
    try {
      execFileSync("import", ["-window", "root", file], { timeout: 20000 });
    } catch (error) {
      console.error(`import failed: ${error.message}`);
    }
  };
  // One step: a picture of the console (the driver's), of the whole screen (the projector and
  // stage windows with it), and a note of the focus and overflows.
  const shot = async (what, { projector = false } = {}) => {
    step += 1;
    const name = `${prefix}-${String(step).padStart(2, "0")}-${what}`;
    await sleep(600);
    await switchToLabel(session, "main");
    const seen = await look();
    writeFileSync(join(out, `${name}.png`), await driver.takeScreenshot(), "base64");
    if (projector) {
      try {
        await switchToLabel(session, "output", 3000);
        writeFileSync(join(out, `${name}-projector.png`), await driver.takeScreenshot(), "base64");
      } catch (error) {
        seen.projector = `no projector window: ${error.message.split("\n")[0]}`;
      }
      await switchToLabel(session, "main");
    }
    if (process.env.WALK_SCREEN) screen(join(out, `${name}-screen.png`));
    notes.push({ step: name, ...seen });
    console.log(JSON.stringify({ step: name, ...seen }));
    return seen;
  };
  const tabTo = async (test, what, limit = 60) => {
    for (let tabs = 1; tabs <= limit; tabs += 1) {
      await press(Key.TAB);
      if (await driver.executeScript(`const e = document.activeElement; return !!(e && (${test}));`)) {
        notes.push({ step: `tab to ${what}`, tabs });
        return tabs;
      }
    }
    notes.push({ step: `tab to ${what}`, tabs: `not reached in ${limit}` });
    return null;
  };
  const openConsole = async () => {
    await switchToLabel(session, "main");
    await driver.manage().window().setRect({ width, height, x: 0, y: 0 });
    await setLocaleAndReload(session, lang);
    await waitForConsole(session);
    await sleep(1500);
  };

  try {
    if (inPlace) {
      await switchToLabel(session, "main");
      for (const service of (await invoke(session, "list_services")).value ?? []) {
        const stored = (await invoke(session, "load_service", { id: service.id })).value;
        await invoke(session, "save_service", { schedule: { ...stored, items: [] } });
      }
      await invoke(session, "clear_all");
    }
    await openConsole();
    await shot("console");

    // The song, by its search and its card's Add to plan button.
    await press(Key.F2);
    await sleep(1500);
    await shot("songs-open");
    await press("How Great Thou");
    await sleep(1200);
    await shot("songs-search");
    await tabTo("e.closest('[data-testid=song-card]') && /plan|plan/i.test(e.textContent + (e.getAttribute('aria-label') ?? '')) && e.closest('[data-testid=song-card]').textContent.includes('How Great')",
      "the song's Add to plan");
    await shot("song-add-focused");
    await press(Key.ENTER);
    await shot("song-added");

    // The verse range by the quick picker, then the add-to-plan key.
    await press(Key.F1);
    await sleep(1200);
    await shot("scripture-open");
    const book = { en: "John", es: "Juan", fr: "Jean" }[lang];
    await press(book);
    await sleep(400);
    await press(Key.ENTER);
    await press("3:16-18");
    await shot("verse-typed");
    await press(Key.ENTER);
    await sleep(1500);
    let seen = await shot("verse-submitted", { projector: false });
    if (lang !== "en" && !/16/.test(JSON.stringify(await driver.executeScript("return document.querySelector('.qv-canvas, main')?.textContent?.slice(0, 400)")))) {
      notes.push({ step: "localised book name", note: `"${book} 3:16-18" may have been refused` });
    }
    // The verse staged: the focus leaves the field so the one-letter key adds it.
    if (/input|textarea/.test(seen.focus)) {
      await driver.executeScript("document.activeElement.blur();");
      notes.push({ step: "verse", note: "focus stayed in a text field after Enter; blurred by script" });
    }
    await press("p");
    await shot("verse-added");

    // The video, by the media search and its card.
    await press(Key.F3);
    await sleep(1500);
    await shot("media-open");
    await tabTo("e.closest('[data-testid=media-card]') && (e.closest('[data-testid=media-card]').textContent.includes('Welcome') || e.closest('[data-testid=media-card]').getAttribute('aria-label')?.includes('Welcome'))",
      "the video's card", 250);
    await shot("media-video-focused");
    await tabTo("e.closest('[data-testid=media-card]') && /plan/i.test((e.getAttribute('aria-label') ?? '') + e.textContent)",
      "the video's Add to plan", 6);
    await press(Key.ENTER);
    await shot("video-added");

    // The deck: the presentations list, its entry, the add-to-plan key.
    await press(Key.F4);
    await sleep(1500);
    await shot("decks-open");
    await tabTo("e.closest('.qv-studio-deck-open, [data-testid=studio-deck]') || e.classList.contains('qv-studio-deck-open')", "the deck", 40);
    await press(Key.ENTER);
    await sleep(1000);
    seen = await shot("deck-selected");
    if (/input|textarea/.test(seen.focus)) await driver.executeScript("document.activeElement.blur();");
    await press("p");
    await shot("deck-added");

    // The plan, then Save by its button (no key saves the plan).
    await press(Key.F6);
    await sleep(1200);
    await shot("plan");
    await driver.executeScript("document.activeElement && document.activeElement.blur();");
    await tabTo("e.matches('[aria-label]') && /Save service plan|plan de servicio|plan du service|Guardar|Enregistrer/i.test(e.getAttribute('aria-label'))", "Save", 40);
    await press(Key.ENTER);
    await sleep(1500);
    await shot("saved");
    const services = await invoke(session, "list_services");
    notes.push({ step: "saved services", value: services.value });

    // A restart.
    await session.stop();
    for (const stale of ["exit-status", "program-pid"]) rmSync(join(dataHome, stale), { force: true });
    session = await startSession({ dataHome });
    driver = session.driver;
    await switchToLabel(session, "main");
    await driver.manage().window().setRect({ width, height, x: 0, y: 0 });
    await waitForConsole(session);
    await sleep(2500);
    await shot("restarted");

    // The service: the projector, then the plan walked with the arrows.
    await chord([Key.CONTROL], "o");
    await sleep(2500);
    await shot("output-opened", { projector: true });
    await switchToLabel(session, "main");
    await press(Key.F6);
    await sleep(800);
    await driver.executeScript("document.activeElement && document.activeElement.blur();");
    await press(Key.ARROW_DOWN);
    await shot("live-1-song", { projector: true });
    await press(Key.ARROW_RIGHT);
    await shot("live-1-song-next", { projector: true });
    await chord([Key.CONTROL], " ");
    await shot("song-lower-third", { projector: true });
    await chord([Key.CONTROL], " ");
    await press(Key.ARROW_DOWN);
    await shot("live-2-verse", { projector: true });
    await press(Key.ARROW_RIGHT);
    await shot("live-2-verse-next", { projector: true });
    await press(Key.ARROW_DOWN);
    await sleep(2000);
    await shot("live-3-video", { projector: true });
    await press("k");
    await shot("video-paused", { projector: true });
    await press(Key.ARROW_DOWN);
    await sleep(1000);
    await shot("live-4-deck", { projector: true });
    await press(Key.ARROW_RIGHT);
    await shot("live-4-deck-next", { projector: true });
    await chord([Key.CONTROL], "b");
    await shot("blackout", { projector: true });
    await chord([Key.CONTROL], "b");
    await shot("blackout-off", { projector: true });
    await press(Key.ESCAPE);
    await shot("cleared", { projector: true });
    await chord([Key.CONTROL], "t");
    await shot("live-tools", { projector: false });
    await chord([Key.CONTROL], "t");
    const stage = await invoke(session, "toggle_stage_window");
    notes.push({ step: "stage window", value: stage });
    await sleep(2500);
    await press(Key.ARROW_UP);
    await press(Key.ARROW_UP);
    await press(Key.ARROW_UP);
    await shot("stage-with-song", { projector: true });
    try {
      await switchToLabel(session, "stage", 5000);
      writeFileSync(join(out, `${prefix}-${String(step).padStart(2, "0")}-stage-window.png`), await driver.takeScreenshot(), "base64");
    } catch (error) {
      notes.push({ step: "stage window shot", note: error.message.split("\n")[0] });
    }
    await switchToLabel(session, "main");
    await press("?");
    await shot("shortcuts");
    await press(Key.ESCAPE);
    await chord([Key.CONTROL, Key.SHIFT], "x");
    await shot("clear-all", { projector: true });
  } catch (error) {
    notes.push({ step: "failed", note: error.stack });
    console.error(error);
    try { await shot("failure"); } catch { /* the program may be gone */ }
  } finally {
    try {
      writeFileSync(join(out, `${prefix}-app.log`), appLog(session));
    } catch (error) {
      notes.push({ step: "app.log", note: error.message });
    }
    writeFileSync(join(out, `${prefix}-notes.json`), JSON.stringify(notes, null, 1));
    await session.stop();
    if (!inPlace) rmSync(dataHome, { recursive: true, force: true });
  }
}

if (mode === "seed") await seed();
else if (mode === "walk") await walk();
else throw new Error("usage: walk-screens.mjs seed|walk <template> [lang] [WxH] [out]");
