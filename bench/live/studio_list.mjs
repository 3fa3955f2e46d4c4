// The presentations workspace with 300 decks (or as many as told) in the real program (not run by CI). The
// decks (3 to 10 slides of two text boxes each, varied names) are saved through the bridge
// into a fresh data folder; then, timed inside the console on its own clock:
//   opening   the F4 key (its keydown in the page) to the first animation frame after the
//             deck list holds every deck (the decks in view are in the page, each telling the
//             length of the whole list), both as the first open after the console loads
//             (the page reloaded each time, so the workspace's code loads again) and as a
//             re-open from the Bible workspace (F1 then F4); also to the frame after the
//             first eight thumbnails show, which the workspace reads once the list is up
//   search    each keystroke typed into the workspace's search field, and each Backspace
//             that clears it again (a few queries, three times over), from its input
//             event to the next animation frame (the list filtered by then, its length
//             checked against the decks whose names hold the query); the figures
//             "with layout and paint" run on to a task queued by that frame, which runs
//             once the frame is drawn
// Goals: the list painted within 300 ms of opening; the search answering within 16 ms a
// keystroke.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/live/studio_list.mjs [repetitions] [decks]
// (after scripts/setup.sh; QUORVANE_BIN names another program). 10 repetitions and 300 decks
// unless told (a church's library is 500).
import { randomUUID } from "node:crypto";
import { cpus, loadavg } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { summary } from "./figures.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const e2e = join(here, "../../tests/e2e");
const { startSession, invoke, switchToLabel } = await import(join(e2e, "harness.mjs"));
const { setLocaleAndReload, waitForConsole } = await import(join(e2e, "console-helpers.mjs"));

const REPETITIONS = Number(process.argv[2] ?? 10);
const DECKS = Number(process.argv[3] ?? 300);
const THUMBNAILS = 8;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// WebDriver's key codes (selenium-webdriver lives with the end-to-end tests, not here).
const Key = { F1: "\uE031", F4: "\uE034", BACK_SPACE: "\uE003" };

const THEMES = ["Easter Sunday", "Good Friday", "Advent", "Christmas Eve", "Harvest Festival", "Youth Night",
                "Prayer Meeting", "Communion", "Baptism Service", "Bible Study", "Men's Breakfast",
                "Women's Retreat", "Pentecost", "Wedding", "Memorial"];
const SERIES = ["Grace", "Hope", "Faith", "Light", "Shepherd", "Vine", "Anchor", "Promise", "Kingdom", "Mercy"];
const doc = (text) => ({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text }] }] });
const deckOf = (index) => {
  const name = `${THEMES[index % THEMES.length]} · ${SERIES[Math.floor(index / THEMES.length) % SERIES.length]} · part ${1 + (index % 7)}`;
  const slides = Array.from({ length: 3 + (index % 8) }, (_, n) => ({
    id: `s${index}-${n}`,
    background: { type: "color", value: ["#10243a", "#2a1a3e", "#1d3b2a"][n % 3] },
    elements: [
      { id: `title-${index}-${n}`, kind: "text", x: 10, y: 12, w: 80, h: 20, z_index: 1, content: doc(`${name}, slide ${n + 1}`),
        font_size: 56, font_family: "Arial", color: "#ffffff", align: "center", v_align: "middle" },
      { id: `body-${index}-${n}`, kind: "text", x: 10, y: 40, w: 80, h: 45, z_index: 1,
        content: doc(`Point ${n + 1}: the Lord is my shepherd, I shall not want.`),
        font_size: 36, font_family: "Arial", color: "#e0e0e0", align: "left", v_align: "top" },
    ],
  }));
  return { id: randomUUID(), name, slides, version: 1, theme: null, masters: null };
};

// Typed one key at a time, then cleared with Backspace one key at a time: narrowing,
// several words, a number, and a query nothing matches.
const QUERIES = ["youth", "grace part 3", "pentecost", "zq"];
const SEARCH_ROUNDS = 3;

// Arms the console for one opening: the F4 keydown, then a frame after the list holds
// `want` decks, and a frame after the first thumbnails show. A mutation observer sees the
// commit that adds them; the frame asked for then is the one that draws them.
const ARM_OPEN = `
  const [want, thumbnails] = arguments;
  window.__qvStudioOpenStop?.();
  const bench = window.__qvStudioOpen = { key: null, list: null, listDrawn: null, thumbs: null };
  let listSeen = false;
  let thumbsSeen = false;
  const onKey = (event) => { if (event.key === 'F4' && bench.key === null) bench.key = performance.now(); };
  window.addEventListener('keydown', onKey, true);
  const count = (selector) => document.querySelectorAll(selector).length;
  // The grid puts only the decks in view into the page; each entry tells the whole list's length.
  const listedDecks = () => Number(document.querySelector('[data-testid=studio-decks] > li')?.getAttribute('aria-setsize') ?? 0);
  const observer = new MutationObserver(() => {
    if (bench.key === null) return;
    if (!listSeen && listedDecks() >= want) {
      listSeen = true;
      requestAnimationFrame(() => {
        bench.list = performance.now();
        setTimeout(() => { bench.listDrawn = performance.now(); }, 0);
      });
    }
    if (!thumbsSeen && count('[data-testid=studio-decks] [data-testid=slide-preview]') >= thumbnails) {
      thumbsSeen = true;
      requestAnimationFrame(() => { bench.thumbs = performance.now(); });
    }
    if (listSeen && thumbsSeen) window.__qvStudioOpenStop();
  });
  observer.observe(document.body, { childList: true, subtree: true });
  // A previous opening whose thumbnails never showed must not keep watching.
  window.__qvStudioOpenStop = () => {
    observer.disconnect();
    window.removeEventListener('keydown', onKey, true);
  };`;

// Every input event of the workspace's search field writes down the time to the next
// frame, the decks listed in that frame and the time to a task queued by that frame.
const ARM_SEARCH = `
  window.__qvSearch = [];
  window.addEventListener('input', (event) => {
    const field = event.target;
    if (!(field instanceof HTMLInputElement) || field.type !== 'search' || !field.closest('[data-testid=studio-tab]')) return;
    const at = performance.now();
    const record = { value: field.value, frame: null, drawn: null, listed: null };
    window.__qvSearch.push(record);
    requestAnimationFrame(() => {
      record.frame = performance.now() - at;
      record.listed = Number(document.querySelector('[data-testid=studio-decks] > li')?.getAttribute('aria-setsize') ?? 0);
      setTimeout(() => { record.drawn = performance.now() - at; }, 0);
    });
  }, true);`;

const session = await startSession();
const { driver } = session;
const loads = [loadavg()];
try {
  await switchToLabel(session, "main");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);

  const names = [];
  const started = Date.now();
  for (let i = 0; i < DECKS; i++) {
    const deck = deckOf(i);
    const saved = await invoke(session, "save_studio_presentation", { presentation: deck });
    if (!saved.ok) throw new Error(`deck ${i} was refused: ${saved.error}`);
    names.push(deck.name);
  }
  const listed = await invoke(session, "list_studio_presentations");
  if (!listed.ok) throw new Error(`the decks could not be listed: ${listed.error}`);
  const want = listed.value.length;
  const allNames = listed.value.map((deck) => deck.name);
  console.log(`${DECKS} decks saved in ${((Date.now() - started) / 1000).toFixed(1)} s; ${want} listed`);

  const blur = () => driver.executeScript("window.focus(); document.activeElement && document.activeElement.blur();");
  const activeWorkspace = () => driver.executeScript(
    "return document.querySelector('[data-active-workspace]')?.getAttribute('data-active-workspace');");
  // One opening with F4; its times in ms from the key, with null for what never showed.
  const openOnce = async () => {
    await driver.executeScript(ARM_OPEN, want, Math.min(THUMBNAILS, want));
    await blur();
    await driver.actions().sendKeys(Key.F4).perform();
    // Nothing polls the page while it draws (a script run there delays its drawing).
    await sleep(1500);
    const bench = await driver.wait(async () => driver.executeScript(
      "const b = window.__qvStudioOpen; return b && b.listDrawn !== null ? b : null;"), 20000,
      `the presentations workspace never listed its ${want} decks`);
    const withThumbs = bench.thumbs !== null ? bench : await driver.wait(async () => driver.executeScript(
      "const b = window.__qvStudioOpen; return b.thumbs !== null ? b : null;"), 5000).catch(() => bench);
    const since = (at) => (at === null ? null : at - bench.key);
    return { list: since(bench.list), drawn: since(bench.listDrawn), thumbs: since(withThumbs.thumbs) };
  };
  const openings = async (name, prepare) => {
    const list = [];
    const drawn = [];
    const thumbs = [];
    for (let i = 0; i < REPETITIONS; i++) {
      await prepare();
      const times = await openOnce();
      list.push(times.list);
      drawn.push(times.drawn);
      if (times.thumbs !== null) thumbs.push(times.thumbs);
      loads.push(loadavg());
    }
    summary(`${name}: F4 to the frame with the ${want} decks listed`, list);
    summary("  to the end of that frame (with layout and paint)", drawn);
    if (thumbs.length) summary(`  to the frame with the first ${THUMBNAILS} thumbnails`, thumbs);
    if (thumbs.length < list.length) console.log(`  thumbnails not shown within 5 s: ${list.length - thumbs.length} of ${list.length}`);
  };

  // The first open after the console loads: the workspace's code and its first thumbnails
  // load then. The console's data arrive just after it shows; an operator is slower.
  await openings("first open after the console loads", async () => {
    await setLocaleAndReload(session, "en");
    await waitForConsole(session);
    await sleep(2500);
  });
  // Going back to the workspace later in the service.
  await openings("re-open from the Bible workspace", async () => {
    await blur();
    await driver.actions().sendKeys(Key.F1).perform();
    await driver.wait(async () => (await activeWorkspace()) === "bible", 10000, "the Bible workspace never showed");
    await sleep(800);
  });

  // The search field, the workspace open with every deck listed.
  if ((await activeWorkspace()) !== "studio") throw new Error("the presentations workspace is not open");
  await driver.executeScript(ARM_SEARCH);
  const field = await driver.findElement({ css: "[data-testid=studio-tab] input[type=search]" });
  await field.click();
  const expected = (value) => {
    const needle = value.trim().toLocaleLowerCase("en");
    return needle ? allNames.filter((name) => name.toLocaleLowerCase("en").includes(needle)).length : want;
  };
  const typed = { frame: [], drawn: [] };
  const deleted = { frame: [], drawn: [] };
  const whole = [];
  let wrong = 0;
  const keystroke = async (key, into) => {
    const before = await driver.executeScript("return window.__qvSearch.length;");
    await field.sendKeys(key);
    // About an operator's typing pace; the page is left alone meanwhile.
    await sleep(150);
    const record = await driver.wait(async () => driver.executeScript(
      "const r = window.__qvSearch[arguments[0]]; return r && r.drawn !== null ? r : null;", before), 5000,
      "the search field never answered a keystroke");
    into.frame.push(record.frame);
    into.drawn.push(record.drawn);
    if (!record.value.trim()) whole.push(record.frame);
    if (record.listed !== expected(record.value)) wrong += 1;
  };
  for (let round = 0; round < SEARCH_ROUNDS; round++) {
    for (const query of QUERIES) {
      for (const char of query) await keystroke(char, typed);
      for (let i = 0; i < query.length; i++) await keystroke(Key.BACK_SPACE, deleted);
      await sleep(300);
    }
  }
  loads.push(loadavg());
  const both = { frame: [...typed.frame, ...deleted.frame], drawn: [...typed.drawn, ...deleted.drawn] };
  summary(`search, every keystroke (input event to the next frame; queries ${QUERIES.map((q) => `"${q}"`).join(", ")})`, both.frame);
  summary("  typing", typed.frame);
  summary("  Backspace (the list growing back)", deleted.frame);
  if (whole.length) summary(`  of which the last one, back to all ${want} decks`, whole);
  summary("  every keystroke with layout and paint", both.drawn);
  console.log(`frames whose list did not match the query: ${wrong} of ${both.frame.length}`);
  console.log("goals: the list painted within 300 ms of opening; the search answering within 16 ms a keystroke");
  const worst = loads.reduce((high, load) => Math.max(high, load[0]), 0);
  console.log(`machine load (1-minute average): ${loads[0][0].toFixed(2)} at the start, ${worst.toFixed(2)} at most, on ${cpus().length} cores`);
} finally {
  await session.stop();
}
