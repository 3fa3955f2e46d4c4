// The songs workspace with a church's library (10,000 songs) in the real program (not run by
// CI). The songs (five sections of four lines, varied titles and authors) are saved through
// the bridge into a fresh data folder; then, timed inside the console on its own clock:
//   list_songs  the command called from the console, to its answer in the page (parsed)
//   opening     the F2 key (its keydown in the page) to the animation frame after the list
//               shows its first cards, and to a task queued by that frame (with layout and
//               paint), both as the first open after the console loads (the page reloaded,
//               so the workspace's code loads again) and as a re-open from the Bible
//               workspace (F1 then F2)
//   search      each keystroke typed into the workspace's search field, and each Backspace
//               that clears it again, from its input event to the next animation frame (the
//               list filtered by then, its count checked) and to a task queued by that frame
//   floor       the same keystrokes typed into a bare text field laid over the console,
//               which no code of the page answers: what the web view and the machine take
//               for a keystroke's frame, for reading the search's figures on a busy machine
// It also counts the song cards and page previews in the page once the list is open.
// Goals: list_songs within 60 ms; the list painted within 300 ms of opening; the search
// answering within 16 ms a keystroke at p95.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/live/songs_list.mjs [repetitions] [songs]
// (after scripts/setup.sh; QUORVANE_BIN names another program). 10 repetitions and 10,000
// songs unless told.
import { cpus, loadavg } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { summary } from "./figures.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const e2e = join(here, "../../tests/e2e");
const { startSession, switchToLabel } = await import(join(e2e, "harness.mjs"));
const { setLocaleAndReload, waitForConsole } = await import(join(e2e, "console-helpers.mjs"));

const REPETITIONS = Number(process.argv[2] ?? 10);
const SONGS = Number(process.argv[3] ?? 10000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// WebDriver's key codes (selenium-webdriver lives with the end-to-end tests, not here).
const Key = { F1: "\uE031", F2: "\uE032", BACK_SPACE: "\uE003" };

const WORDS = ["Grace", "Glory", "Holy", "Shepherd", "Light", "River", "King", "Mercy", "Praise", "Cross",
               "Hope", "Faithful", "Morning", "Zion", "Spirit", "Jesus", "Living", "Water", "Great", "Love"];
const QUERIES = ["grace", "holy ri", "shepherd", "zq"];
const SEARCH_ROUNDS = 3;

// Saves songs from inside the page, a batch at a time, so 10,000 saves do not each cross
// WebDriver.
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

const TIME_LIST = `
  const done = arguments[arguments.length - 1];
  const at = performance.now();
  window.__bridge.invoke('list_songs').then(
    (songs) => done({ ms: performance.now() - at, count: songs.length }),
    (error) => done({ error: String(error && error.message || error) }));`;

// Arms the console for one opening: the F2 keydown, then a frame after the list shows its
// cards. A mutation observer sees the commit that adds them; the frame asked for then is
// the one that draws them.
const ARM_OPEN = `
  window.__qvSongsOpenStop?.();
  const bench = window.__qvSongsOpen = { key: null, list: null, listDrawn: null };
  const onKey = (event) => { if (event.key === 'F2' && bench.key === null) bench.key = performance.now(); };
  window.addEventListener('keydown', onKey, true);
  const observer = new MutationObserver(() => {
    if (bench.key === null) return;
    if (document.querySelectorAll('[data-testid=song-list] [data-testid=song-card]').length > 0) {
      window.__qvSongsOpenStop();
      requestAnimationFrame(() => {
        bench.list = performance.now();
        setTimeout(() => { bench.listDrawn = performance.now(); }, 0);
      });
    }
  });
  observer.observe(document.body, { childList: true, subtree: true });
  window.__qvSongsOpenStop = () => {
    observer.disconnect();
    window.removeEventListener('keydown', onKey, true);
  };`;

// Every input event of the workspace's search field writes down the time to the next
// frame, the count the list heading shows then and the time to a task queued by that frame.
const ARM_SEARCH = `
  window.__qvSearch = [];
  const within = arguments[0];
  window.addEventListener('input', (event) => {
    const field = event.target;
    if (!(field instanceof HTMLInputElement) || !field.closest(within)) return;
    const at = performance.now();
    const record = { value: field.value, frame: null, drawn: null, listed: null };
    window.__qvSearch.push(record);
    requestAnimationFrame(() => {
      record.frame = performance.now() - at;
      const list = document.querySelector('[data-testid=song-list] li');
      record.listed = list ? Number(list.getAttribute('aria-setsize'))
        : document.querySelectorAll('[data-testid=song-list] [data-testid=song-card]').length;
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
  await driver.manage().setTimeouts({ script: 120000 });

  const started = Date.now();
  for (let from = 0; from < SONGS; from += 250) {
    const failed = await driver.executeAsyncScript(SAVE_BATCH, from, Math.min(SONGS, from + 250), WORDS);
    if (failed) throw new Error(`songs from ${from} were refused: ${failed}`);
  }
  console.log(`${SONGS} songs saved in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  loads.push(loadavg());

  const listTimes = [];
  let listed = 0;
  for (let i = 0; i < REPETITIONS; i++) {
    const answer = await driver.executeAsyncScript(TIME_LIST);
    if (answer.error) throw new Error(`list_songs failed: ${answer.error}`);
    listTimes.push(answer.ms);
    listed = answer.count;
  }
  summary(`list_songs from the console (${listed} songs, answer parsed in the page)`, listTimes);

  const blur = () => driver.executeScript("window.focus(); document.activeElement && document.activeElement.blur();");
  const activeWorkspace = () => driver.executeScript(
    "return document.querySelector('[data-active-workspace]')?.getAttribute('data-active-workspace');");
  const openOnce = async () => {
    await driver.executeScript(ARM_OPEN);
    await blur();
    await driver.actions().sendKeys(Key.F2).perform();
    // Nothing polls the page while it draws (a script run there delays its drawing).
    await sleep(1500);
    const bench = await driver.wait(async () => driver.executeScript(
      "const b = window.__qvSongsOpen; return b && b.listDrawn !== null ? b : null;"), 120000,
      "the songs workspace never showed its list");
    return { list: bench.list - bench.key, drawn: bench.listDrawn - bench.key };
  };
  const openings = async (name, prepare) => {
    const list = [];
    const drawn = [];
    for (let i = 0; i < REPETITIONS; i++) {
      await prepare();
      const times = await openOnce();
      list.push(times.list);
      drawn.push(times.drawn);
      loads.push(loadavg());
    }
    summary(`${name}: F2 to the frame with the song list`, list);
    summary("  to the end of that frame (with layout and paint)", drawn);
  };
  await openings("first open after the console loads", async () => {
    await setLocaleAndReload(session, "en");
    await waitForConsole(session);
    // The console's data arrive just after it shows; an operator is slower.
    await sleep(2500);
  });
  await openings("re-open from the Bible workspace", async () => {
    await blur();
    await driver.actions().sendKeys(Key.F1).perform();
    await driver.wait(async () => (await activeWorkspace()) === "bible", 10000, "the Bible workspace never showed");
    await sleep(800);
  });

  if ((await activeWorkspace()) !== "songs") throw new Error("the songs workspace is not open");
  const drawnCards = await driver.executeScript(
    "return [document.querySelectorAll('[data-testid=song-card]').length, document.querySelectorAll('[data-testid=song-card] .qv-song-thumb > *').length];");
  console.log(`in the page with the list open: ${drawnCards[0]} song cards, ${drawnCards[1]} page previews`);

  await driver.executeScript(ARM_SEARCH, "[data-testid=songs-tab]");
  let field = await driver.findElement({ css: "[data-testid=songs-tab] input" });
  await field.click();
  const typed = { frame: [], drawn: [] };
  const deleted = { frame: [], drawn: [] };
  const keystroke = async (key, into) => {
    const before = await driver.executeScript("return window.__qvSearch.length;");
    await field.sendKeys(key);
    // About an operator's typing pace; the page is left alone meanwhile.
    await sleep(150);
    const record = await driver.wait(async () => driver.executeScript(
      "const r = window.__qvSearch[arguments[0]]; return r && r.drawn !== null ? r : null;", before), 30000,
      "the search field never answered a keystroke");
    into.frame.push(record.frame);
    into.drawn.push(record.drawn);
  };
  const typeQueries = async (into) => {
    for (let round = 0; round < SEARCH_ROUNDS; round++) {
      for (const query of QUERIES) {
        for (const char of query) await keystroke(char, into);
        for (let i = 0; i < query.length; i++) await keystroke(Key.BACK_SPACE, into);
        await sleep(300);
      }
    }
  };
  for (let round = 0; round < SEARCH_ROUNDS; round++) {
    for (const query of QUERIES) {
      for (const char of query) await keystroke(char, typed);
      for (let i = 0; i < query.length; i++) await keystroke(Key.BACK_SPACE, deleted);
      await sleep(300);
    }
  }
  loads.push(loadavg());
  // The floor: a bare field over the console, typed into as the search was.
  await driver.executeScript(`
    const bare = document.createElement('input');
    bare.id = 'qv-bench-floor';
    bare.style.cssText = 'position: fixed; top: 4px; left: 400px; z-index: 99999; width: 200px';
    document.body.appendChild(bare);`);
  await driver.executeScript(ARM_SEARCH, "#qv-bench-floor");
  field = await driver.findElement({ css: "#qv-bench-floor" });
  await field.click();
  const floor = { frame: [], drawn: [] };
  await typeQueries(floor);
  loads.push(loadavg());
  const both = { frame: [...typed.frame, ...deleted.frame], drawn: [...typed.drawn, ...deleted.drawn] };
  summary(`search, every keystroke (input event to the next frame; queries ${QUERIES.map((q) => `"${q}"`).join(", ")})`, both.frame);
  summary("  typing", typed.frame);
  summary("  Backspace (the list growing back)", deleted.frame);
  summary("  every keystroke with layout and paint", both.drawn);
  summary("floor: the same keys in a bare field over the console, to the next frame", floor.frame);
  summary("  with layout and paint", floor.drawn);
  console.log("goals: list_songs within 60 ms; the list painted within 300 ms of opening; a keystroke painted within 16 ms at p95");
  const worst = loads.reduce((high, load) => Math.max(high, load[0]), 0);
  console.log(`machine load (1-minute average): ${loads[0][0].toFixed(2)} at the start, ${worst.toFixed(2)} at most, on ${cpus().length} cores`);
} finally {
  await session.stop();
}
