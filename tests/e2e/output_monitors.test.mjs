// Output windows on two monitors (headless Xorg with the dummy driver and jwm, set up by
// scripts/e2e.sh): showing the projection through its output configuration puts it full
// screen on the free secondary monitor; switching that monitor off re-places it on the one
// that is left. How long each took is printed; the waits are bounded far above it, for a busy
// two-core machine.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { test, before, after, startSession, invoke, switchToLabel, visibleWindowIds } from "./harness.mjs";

let session;
before(async () => { session = await startSession(); });
after(async () => {
  try { execFileSync("xrandr", ["--output", "DUMMY1", "--mode", "1920x1080", "--pos", "1920x0"]); } catch {}
  await session?.stop();
});

const FIRST = { x: 0, y: 0, width: 1920, height: 1080 };
const SECOND = { x: 1920, y: 0, width: 1920, height: 1080 };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Bound of the waits for the window manager and the program's monitor watcher.
const PLACED_MS = 30_000;

function outputWindowOnScreen() {
  const ids = visibleWindowIds("Quorvane - Output");
  if (!ids.length) throw new Error("no visible window has that title yet");
  const info = execFileSync("xwininfo", ["-id", ids[0]], { encoding: "utf8", timeout: 10000 });
  const field = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: field("Absolute upper-left X"), y: field("Absolute upper-left Y"),
           width: field("Width"), height: field("Height") };
}

const covers = (seen, monitor) =>
  seen.x === monitor.x && seen.y === monitor.y && seen.width === monitor.width && seen.height === monitor.height;

async function waitUntilOutputCovers(monitor, limitMs) {
  const started = Date.now();
  let seen;
  while (Date.now() - started < limitMs) {
    try { seen = outputWindowOnScreen(); } catch { seen = undefined; }
    if (seen && covers(seen, monitor)) return Date.now() - started;
    await sleep(25);
  }
  throw new Error(`the output window did not cover ${JSON.stringify(monitor)} within ${limitMs} ms: ` +
                  JSON.stringify(seen));
}

test("an enabled output is shown full screen on the free secondary monitor", async () => {
  await switchToLabel(session, "main");
  const shown = await invoke(session, "outputs_set_visible", { id: "output", visible: true });
  assert.ok(shown.ok, shown.error);
  const ms = await waitUntilOutputCovers(SECOND, PLACED_MS);
  const states = await invoke(session, "outputs_states");
  assert.equal(states.value.find((s) => s.id === "output").visible, true);
  console.log(`projection covered DUMMY1 ${ms} ms after it was shown`);
});

test("switching its monitor off re-places the projection on the monitor that is left", async () => {
  // The watcher's first look happens 2 s after start; let it pass.
  await sleep(2500);
  execFileSync("xrandr", ["--output", "DUMMY1", "--off"]);
  const ms = await waitUntilOutputCovers(FIRST, PLACED_MS);
  console.log(`projection re-placed on DUMMY0 ${ms} ms after DUMMY1 was switched off`);
});
