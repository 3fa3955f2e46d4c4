// Take-live latency in the real program (not run by CI): the Enter key in the console
// takes the staged verse live; the time runs from the console's take mark to the first
// animation frame that shows the new item in `output`. Both windows stamp the epoch
// clock (performance.timeOrigin + now), so the two figures share one clock. The back-end
// share is the round trip of commit_staged from the console. Also the verse auto-fit of
// an 800-character verse, and how long a freshly loaded `output` takes to draw its verse.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/live/take_live.mjs [takes]
// (after scripts/setup.sh; QUORVANE_BIN names another program)
import { createRequire } from "node:module";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const e2e = join(here, "../../tests/e2e");
const { startSession, invoke, switchToLabel } = await import(join(e2e, "harness.mjs"));
const { setLocaleAndReload, waitForConsole } = await import(join(e2e, "console-helpers.mjs"));
createRequire(import.meta.url);

const TAKES = Number(process.argv[2] ?? 200);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pct = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const summary = (name, values) =>
  console.log(`${name}: n=${values.length} p50=${pct(values, 50).toFixed(1)} ms p95=${pct(values, 95).toFixed(1)} ms max=${Math.max(...values).toFixed(1)} ms`);

const session = await startSession();
const { driver } = session;
try {
  await switchToLabel(session, "main");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
  await invoke(session, "toggle_output_window");
  const settings = (await invoke(session, "get_settings")).value;
  await invoke(session, "save_settings", { settings: { ...settings, slide_transition: process.env.QV_TRANSITION ?? "none",
                                                       verse_split_threshold: 2000 } });
  const first = { type: "Verse", data: { book: "Genesis", chapter: 1, verse: 1, version: "KJV",
                                         text: "In the beginning God created the heaven and the earth." } };
  await invoke(session, "stage_item", { item: first });
  await sleep(500);

  const takes = [];
  for (let i = 0; i < TAKES; i++) {
    await switchToLabel(session, "main");
    // Wait until the console holds a staged item (the previous take staged the next verse).
    await driver.wait(async () => driver.executeScript(
      "const e = document.querySelector('[data-testid=stage-label]'); return !!e && e.textContent.trim().length > 0;"), 5000);
    const staged = await driver.executeScript("return document.querySelector('[data-testid=stage-label]').textContent;");
    await driver.executeScript("document.activeElement && document.activeElement.blur();");
    await driver.actions().sendKeys("\uE007").perform();
    const marked = await driver.wait(async () => driver.executeScript(
      `const m = performance.getEntriesByName('qv-take'); return m.length > arguments[0] ? performance.timeOrigin + m[m.length - 1].startTime : null;`, i), 5000);
    await switchToLabel(session, "output");
    const painted = await driver.wait(async () => driver.executeScript(
      `const p = (window.__qvPaints || []).filter((x) => x.at >= arguments[0]); return p.length ? p[0].at : null;`, marked), 5000);
    takes.push(painted - marked);
    void staged;
    await sleep(30);
  }
  summary("take live (key to first painted frame in output)", takes);

  await switchToLabel(session, "main");
  const rounds = [];
  for (let i = 0; i < TAKES; i++) {
    await invoke(session, "stage_item", { item: first });
    const t = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      const start = performance.now();
      window.__bridge.invoke('commit_staged', {}).then(() => done(performance.now() - start), () => done(-1));`);
    rounds.push(t);
  }
  summary("back-end share (commit_staged round trip)", rounds);

  const long = { type: "Verse", data: { book: "Esther", chapter: 8, verse: 9, version: "KJV",
    text: ("Then were the king's scribes called at that time in the third month, that is, the month Sivan, on the three and twentieth day thereof; ").repeat(6).slice(0, 800) } };
  const fits = [];
  for (let i = 0; i < 20; i++) {
    await switchToLabel(session, "main");
    await invoke(session, "send_live_item", { item: { ...long, data: { ...long.data, verse: 9 + (i % 2) } } });
    await sleep(250);
    await switchToLabel(session, "output");
    const last = await driver.executeScript("const m = performance.getEntriesByName('qv-verse-fit'); return m.length ? m[m.length - 1].duration : null;");
    if (last !== null) fits.push(last);
  }
  summary("auto-fit of an 800-character verse", fits);

  // A hidden projector keeps drawing what is live; shown, its first frame holds the verse.
  const shows = [];
  let waitingSeen = 0;
  for (let i = 0; i < 10; i++) {
    await switchToLabel(session, "main");
    await invoke(session, "toggle_output_window"); // hide
    await sleep(300);
    await invoke(session, "send_live_item", { item: { ...first, data: { ...first.data, verse: 2 + i, text: `Shown verse ${i}` } } });
    await sleep(300);
    const asked = await driver.executeScript("return performance.timeOrigin + performance.now();");
    await invoke(session, "toggle_output_window"); // show
    await switchToLabel(session, "output");
    const shown = await driver.wait(async () => driver.executeScript(
      "const p = (window.__qvPaints || []).filter((x) => x.key.startsWith('shown') && x.at >= arguments[0]); return p.length ? p[0] : null;", asked), 5000);
    if (shown.key !== "shown:item") waitingSeen += 1;
    shows.push(shown.at - asked);
  }
  summary("output shown to its first frame", shows);
  console.log(`first frames without the verse: ${waitingSeen} of ${shows.length}`);
} finally {
  await session.stop();
}
