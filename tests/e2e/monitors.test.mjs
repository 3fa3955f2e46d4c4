// Two monitors (headless Xorg with the dummy driver, set up by scripts/e2e.sh): the console
// lists both by connector name, and switching the second off and on again is noticed by the
// monitor watcher once per change, within 2.5 seconds.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { startSession, invoke, switchToLabel, appLog } from "./harness.mjs";

let session;
before(async () => { session = await startSession(); });
after(async () => { await session?.stop(); });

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

test("switching a monitor off and on is noticed once per change", async () => {
  await waitForLayoutLines(1, 5000);
  const before = layoutLines().length;
  execFileSync("xrandr", ["--output", "DUMMY1", "--off"]);
  const offMs = await waitForLayoutLines(before + 1, 2500);
  assert.match(layoutLines().at(-1), /Monitor layout: DUMMY0:1920x1080@0,0$/);
  execFileSync("xrandr", ["--output", "DUMMY1", "--mode", "1920x1080", "--pos", "1920x0"]);
  const onMs = await waitForLayoutLines(before + 2, 2500);
  assert.match(layoutLines().at(-1), /DUMMY1:1920x1080@1920,0$/);
  await new Promise((r) => setTimeout(r, 2500));
  assert.equal(layoutLines().length, before + 2, "one line per change");
  console.log(`monitor off noticed after ${offMs} ms, on after ${onMs} ms`);
});
