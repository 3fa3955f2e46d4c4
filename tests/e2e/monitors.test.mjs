// Two monitors (headless Xorg with the dummy driver and jwm, set up by scripts/e2e.sh): the
// console lists both by connector name; an output window placed on the second covers it
// exactly, as seen from outside the program; switching that monitor off and on again is
// logged once per change and puts the window back on it. How long each step took is printed;
// the waits are bounded far above it, for a busy two-core machine.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { test, before, after, startSession, invoke, switchToLabel, appLog, visibleWindowIds } from "./harness.mjs";

let session;
before(async () => { session = await startSession(); });
after(async () => { await session?.stop(); });

const SECOND_MONITOR = { x: 1920, y: 0, width: 1920, height: 1080 };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Bounds of the waits for the window manager and the program's monitor watcher.
const PLACED_MS = 30_000;

// The output window as the X server and the window manager see it: where its own (client)
// window is on the screen, and the frame the window manager draws around it.
function outputWindowOnScreen() {
  const ids = visibleWindowIds("Quorvane - Output");
  assert.equal(ids.length, 1, `one visible output window, saw ${ids.join(" ")}`);
  if (!ids.length) throw new Error("no visible window has that title yet");
  const info = execFileSync("xwininfo", ["-id", ids[0]], { encoding: "utf8", timeout: 10000 });
  const field = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  const extents = execFileSync("xprop", ["-id", ids[0], "_NET_FRAME_EXTENTS"], { encoding: "utf8" });
  const frame = /=\s*([\d, ]+)/.exec(extents);
  return {
    x: field("Absolute upper-left X"),
    y: field("Absolute upper-left Y"),
    width: field("Width"),
    height: field("Height"),
    frame: frame ? frame[1].split(",").map(Number) : [0, 0, 0, 0],
  };
}

const covers = (seen, monitor) =>
  seen.x === monitor.x && seen.y === monitor.y && seen.width === monitor.width && seen.height === monitor.height &&
  seen.frame.every((side) => side === 0);

async function waitUntilOutputCovers(monitor, limitMs) {
  const started = Date.now();
  let seen;
  while (Date.now() - started < limitMs) {
    seen = outputWindowOnScreen();
    if (covers(seen, monitor)) return Date.now() - started;
    await sleep(25);
  }
  throw new Error(`the output window did not cover ${JSON.stringify(monitor)} within ${limitMs} ms: ` +
                  JSON.stringify(seen));
}

const layoutLines = () => appLog(session).split("\n").filter((line) => line.includes("Monitor layout: "));

async function waitForLayoutLines(count, limitMs) {
  const started = Date.now();
  while (Date.now() - started < limitMs) {
    if (layoutLines().length >= count) return Date.now() - started;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`expected ${count} layout lines, saw ${layoutLines().length}: ${layoutLines().join(" / ")}`);
}

test("the console lists both monitors by connector", async () => {
  await switchToLabel(session, "main");
  const answer = await invoke(session, "get_available_monitors");
  assert.ok(answer.ok, answer.error);
  assert.deepEqual(answer.value.map((m) => [m.name, m.x, m.y, m.width, m.height, m.is_primary]), [
    ["DUMMY0", 0, 0, 1920, 1080, true],
    ["DUMMY1", 1920, 0, 1920, 1080, false],
  ]);
});

test("an output window placed on the second monitor covers it exactly", async () => {
  await switchToLabel(session, "main");
  const placed = await invoke(session, "__test|place_window", { label: "output", monitor: "DUMMY1" });
  assert.ok(placed.ok, placed.error);
  await waitUntilOutputCovers(SECOND_MONITOR, PLACED_MS);
  // Still there a moment later: the window manager does not move it after the first map.
  await sleep(500);
  assert.ok(covers(outputWindowOnScreen(), SECOND_MONITOR), JSON.stringify(outputWindowOnScreen()));

  const unknown = await invoke(session, "__test|place_window", { label: "output", monitor: "DUMMY9" });
  assert.deepEqual(unknown, { ok: false, error: 'There is no monitor "DUMMY9".' });
});

test("switching the monitor off and on re-places the window, logged once per change", async () => {
  // The watcher's first look (2 s after start) is not logged; wait until it has happened.
  await sleep(2500);
  const before = layoutLines().length;
  execFileSync("xrandr", ["--output", "DUMMY1", "--off"]);
  const offMs = await waitForLayoutLines(before + 1, PLACED_MS);
  assert.match(layoutLines().at(-1), /Monitor layout: DUMMY0:1920x1080@0,0$/);
  // The window manager moves the window off the vanished monitor (in about a second).
  const leftBy = Date.now() + PLACED_MS;
  while (covers(outputWindowOnScreen(), SECOND_MONITOR) && Date.now() < leftBy) await sleep(50);
  assert.ok(!covers(outputWindowOnScreen(), SECOND_MONITOR), "the window left the switched-off monitor");

  execFileSync("xrandr", ["--output", "DUMMY1", "--mode", "1920x1080", "--pos", "1920x0"]);
  const [replacedMs, onMs] = await Promise.all([
    waitUntilOutputCovers(SECOND_MONITOR, PLACED_MS),
    waitForLayoutLines(before + 2, PLACED_MS),
  ]);
  assert.match(layoutLines().at(-1), /Monitor layout: DUMMY0:1920x1080@0,0\|DUMMY1:1920x1080@1920,0$/);
  await sleep(2500);
  assert.equal(layoutLines().length, before + 2, "one line per change");
  assert.ok(covers(outputWindowOnScreen(), SECOND_MONITOR), JSON.stringify(outputWindowOnScreen()));
  console.log(`monitor off logged after ${offMs} ms, on logged after ${onMs} ms; ` +
              `output window back on DUMMY1 ${replacedMs} ms after it was switched on`);
});
