// Native capture of the real audience window (WebKitGTK with the RGBA visual): a session
// started from the console on `output` turns active with frames counted, and, with another
// window covering the projector window, a capture session reads the pixels the window shows,
// as FFmpeg's grabber reads them from the same window.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { dirname, join, resolve } from "node:path";
import { test, before, after, startSession, invoke, switchToLabel, visibleWindowIds, waitingFor,
         programPath } from "./harness.mjs";

let session;
before(async () => { session = await startSession(); });
after(async () => { await session?.stop(); });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const OUTPUT_TITLE = "Quorvane - Output";

async function showOutput() {
  await switchToLabel(session, "main");
  const until = Date.now() + 10000;
  waitingFor("the output window to be shown");
  while (visibleWindowIds(OUTPUT_TITLE).length === 0) {
    if (Date.now() > until) throw new Error("the output window never became visible");
    const toggled = await invoke(session, "toggle_output_window");
    assert.ok(toggled.ok, toggled.error);
    await sleep(500);
  }
  const pattern = await invoke(session, "show_output_test_pattern");
  assert.ok(pattern.ok, pattern.error);
  await sleep(1000);
}

test("program_capture_start on output reports frames, and stop leaves no status", async () => {
  await showOutput();
  const started = await invoke(session, "program_capture_start", { windowLabel: "output", fps: 30 });
  assert.ok(started.ok, started.error);
  const id = started.value;
  let status;
  const until = Date.now() + 20000;
  waitingFor("the capture session on output to be active with frames");
  while (Date.now() < until) {
    status = (await invoke(session, "program_capture_status", { sessionId: id })).value;
    if (status?.state === "active" && status.framesCaptured > 0) break;
    await sleep(100);
  }
  assert.equal(status?.state, "active", JSON.stringify(status));
  assert.ok(status.framesCaptured > 0, JSON.stringify(status));
  assert.equal(status.lastError, null);

  const stopped = await invoke(session, "program_capture_stop", { sessionId: id });
  assert.ok(stopped.ok, stopped.error);
  assert.equal(stopped.value, null);
  assert.equal((await invoke(session, "program_capture_status", { sessionId: id })).value, null);

  const refused = await invoke(session, "program_capture_start", { windowLabel: "projector" });
  assert.equal(refused.ok, false);
  assert.equal(refused.error, "No window labelled 'projector'");
});

test("the covered output window is captured with the pixels it shows", async () => {
  await showOutput();
  const [xid] = visibleWindowIds(OUTPUT_TITLE);
  assert.ok(xid, "no output window id");
  const build = resolve(dirname(programPath()), "../..");
  const checker = join(build, "tests/capture/qv-capture-window-check");
  waitingFor("qv-capture-window-check to capture and grab the covered output window");
  // The session's diagnostic lines come first; the figures are the last line.
  const line = execFileSync(checker, [xid], { encoding: "utf8", timeout: 60000 }).trim().split("\n").at(-1);
  console.log(`window capture figures: ${line}`);
  const figures = JSON.parse(line);
  // The picture is the window's own, not the cover's, and agrees with the grabber's.
  assert.ok(figures.meanDifference <= 4, line);
  assert.ok(Math.abs(figures.capturedMean - figures.coverLuma) > 5, line);
  assert.ok(figures.width > 0 && figures.height > 0, line);
});
