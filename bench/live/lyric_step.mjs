// Lyric step latency in the real program (not run by CI): from the console's
// show_lower_third call of a lyric page to the first animation frame in `output` whose
// lower third holds the new line. Both windows stamp on the epoch clock
// (performance.timeOrigin + now); `output` notes the frame with a mutation observer and
// one requestAnimationFrame, and nothing polls it while a step runs.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/live/lyric_step.mjs [steps]
// (after scripts/setup.sh; QUORVANE_BIN names another program).
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { summary } from "./figures.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const e2e = join(here, "../../tests/e2e");
const { startSession, invoke, switchToLabel } = await import(join(e2e, "harness.mjs"));
const { setLocaleAndReload, waitForConsole } = await import(join(e2e, "console-helpers.mjs"));

const STEPS = Number(process.argv[2] ?? 100);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const session = await startSession();
const { driver } = session;
const template = { id: "bench", name: "Bench", variant: "classic" };
const lyric = (i) => ({ kind: "Lyrics", data: { line1: `Amazing grace, step ${i}`, line2: "how sweet the sound", section_label: "Verse 1" } });
try {
  await switchToLabel(session, "main");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
  await invoke(session, "toggle_output_window");
  await invoke(session, "show_lower_third", { data: lyric(-1), template });
  await sleep(1500);

  await switchToLabel(session, "output");
  await driver.executeScript(`
    window.__qvLyricFrames = [];
    new MutationObserver(() => {
      // A new lyric line enters while the old one leaves: every box counts.
      for (const box of document.querySelectorAll('[data-testid=lower-third] .lt-box')) {
        const match = /step (\\d+)/.exec(box.textContent);
        if (!match || window.__qvLyricFrames.some((f) => f.step === Number(match[1]))) continue;
        const step = Number(match[1]);
          window.__qvLyricFrames.push({ step, at: null, seen: performance.timeOrigin + performance.now() });
        requestAnimationFrame(() => {
          const frame = window.__qvLyricFrames.find((f) => f.step === step);
          frame.at = performance.timeOrigin + performance.now();
        });
      }
    }).observe(document.body, { subtree: true, childList: true, characterData: true });`);

  const started = [];
  const answered = [];
  await switchToLabel(session, "main");
  for (let i = 0; i < STEPS; i++) {
    const at = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      const at = performance.timeOrigin + performance.now();
      window.__bridge.invoke('show_lower_third', { data: arguments[0], template: arguments[1] })
        .then(() => done([at, performance.timeOrigin + performance.now()]), () => done(null));`, lyric(i), template);
    started.push(at ? at[0] : null);
    answered.push(at ? at[1] - at[0] : null);
    await sleep(250);
  }
  await sleep(500);
  await switchToLabel(session, "output");
  const frames = await driver.executeScript("return window.__qvLyricFrames;");
  const steps = [];
  const toDom = [];
  const domToFrame = [];
  for (const frame of frames) {
    if (frame.step < 0 || !started[frame.step] || !frame.at) continue;
    steps.push(frame.at - started[frame.step]);
    toDom.push(frame.seen - started[frame.step]);
    domToFrame.push(frame.at - frame.seen);
  }
  console.log(`frames seen: ${steps.length} of ${STEPS}`);
  summary("lyric step (show_lower_third from the console to the first frame in output)", steps);
  summary("  show_lower_third answered in the console", answered.filter((value) => value !== null));
  summary("  call to the new line in the output's page", toDom);
  summary("  new line in the page to its first frame", domToFrame);
} finally {
  await session.stop();
}
