// Recording the program from the console in the real program: with the projector hidden the
// hidden capture window is shown for the recording and hidden after it, the file holds
// h264 and the test tone's aac for the whole span and is listed newest first; an engine
// killed mid-recording shows in the status (how soon is printed) and its file is kept and plays.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { test, before, after, startSession, invoke, switchToLabel, visibleWindowIds, waitingFor, appLog, sessionProcesses }
  from "./harness.mjs";

let session;
before(async () => { session = await startSession(); });
after(async () => {
  await invoke(session, "recording_abort").catch(() => undefined);
  await session?.stop();
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const CAPTURE_TITLE = "Quorvane - Capture";
// Bound of the waits for the window manager and the engine; a busy two-core machine can take
// seconds where an idle one takes milliseconds.
const LIMIT_MS = 30_000;

// Polls `check` every 100 ms until it holds, at most LIMIT_MS; whether it held.
async function eventually(check) {
  const until = Date.now() + LIMIT_MS;
  while (!(await check())) {
    if (Date.now() >= until) return false;
    await sleep(100);
  }
  return true;
}

// The moment the engine opened its sound: the writer then goes on past the first picture. The
// file's picture and sound begin there, however late a busy machine starts the engine.
async function soundOpened() {
  waitingFor("the engine to open its sound");
  const opened = await eventually(async () => (await invoke(session, "recording_status")).value.framesWritten >= 2);
  assert.ok(opened, "the engine did not open its sound");
  return Date.now();
}

function probe(file) {
  const text = execFileSync("ffprobe", ["-v", "error", "-show_entries",
    "stream=codec_name,width,height,sample_rate,channels,duration:format=duration", "-of", "json", file],
    { encoding: "utf8", timeout: 30000 });
  const answer = JSON.parse(text);
  const duration = (stream) => Number(stream?.duration ?? answer.format?.duration ?? 0);
  return {
    video: answer.streams.find((s) => s.codec_name === "h264"),
    audio: answer.streams.find((s) => s.codec_name === "aac"),
    duration,
  };
}

test("a 10 s recording with the test tone follows the projector shown and hidden again", async () => {
  await switchToLabel(session, "main");
  assert.equal(visibleWindowIds(CAPTURE_TITLE).length, 0);
  const started = await invoke(session, "recording_start",
    { width: 1280, height: 720, fps: 30, audioDevice: "Test tone" });
  assert.ok(started.ok, started.error);
  assert.equal(started.value.active, true);
  assert.equal(started.value.audioAttached, true);
  const recordingSince = Date.now();
  waitingFor("the capture window to be mapped during the recording");
  await eventually(() => visibleWindowIds(CAPTURE_TITLE).length > 0);
  assert.equal(visibleWindowIds(CAPTURE_TITLE).length, 1, "the capture window is not shown while recording");

  const again = await invoke(session, "recording_start", { width: 640, height: 360, fps: 30, audioDevice: null });
  assert.deepEqual(again, { ok: false, error: "A recording is already in progress." });

  const soundSince = await soundOpened();
  // Showing the projector moves the recording to it and hides the capture window; hiding it
  // moves the recording back.
  await sleep(3000);
  assert.ok((await invoke(session, "toggle_output_window")).ok);
  waitingFor("the capture window to be unmapped once the projector shows");
  await eventually(() => visibleWindowIds(CAPTURE_TITLE).length === 0);
  assert.equal(visibleWindowIds(CAPTURE_TITLE).length, 0, "the capture window stayed shown beside the projector");
  await sleep(3000);
  assert.ok((await invoke(session, "toggle_output_window")).ok);
  waitingFor("the capture window to be mapped again once the projector hides");
  await eventually(() => visibleWindowIds(CAPTURE_TITLE).length > 0);
  assert.equal(visibleWindowIds(CAPTURE_TITLE).length, 1, "the capture window did not come back");
  await sleep(Math.max(0, 10000 - (Date.now() - soundSince)));
  const status = (await invoke(session, "recording_status")).value;
  assert.equal(status.error, null);
  assert.ok(status.framesWritten > 250, JSON.stringify(status));
  const saved = await invoke(session, "recording_stop_active");
  assert.ok(saved.ok, saved.error);
  waitingFor("the capture window to be unmapped after the recording");
  const recordedMs = Date.now() - recordingSince;
  await eventually(() => visibleWindowIds(CAPTURE_TITLE).length === 0);
  assert.equal(visibleWindowIds(CAPTURE_TITLE).length, 0, "the capture window stayed shown");

  const file = join(session.dataDir, "recordings", saved.value.name);
  const { video, audio, duration } = probe(file);
  assert.ok(video && audio, `streams of ${file}`);
  assert.equal(video.width, 1280);
  assert.equal(video.height, 720);
  assert.equal(audio.sample_rate, "48000");
  assert.equal(audio.channels, 2);
  // The file is as long as the time between the engine's sound and the stop (10 s and the calls
  // around it), never longer than the whole recording.
  assert.ok(Math.abs(duration(video) - duration(audio)) <= 0.5, `${duration(video)} / ${duration(audio)}`);
  // No gap at either move: the file is as long as the time recorded.
  assert.ok(duration(video) >= 9.5 && duration(video) <= recordedMs / 1000 + 1,
    `${duration(video)} s of file for ${recordedMs} ms of recording`);
  assert.match(appLog(session), /Recording capture source: output/);
  const listed = await invoke(session, "recordings_list");
  assert.ok(listed.ok, listed.error);
  assert.equal(listed.value[0].name, saved.value.name);
  assert.equal(listed.value[0].size, saved.value.size);
  const twice = await invoke(session, "recording_stop_active");
  assert.deepEqual(twice, { ok: false, error: "No recording is in progress." });
});

test("a killed engine shows in the status and its file is kept", async () => {
  await switchToLabel(session, "main");
  const started = await invoke(session, "recording_start", { width: 640, height: 360, fps: 30, audioDevice: null });
  assert.ok(started.ok, started.error);
  await soundOpened();
  await sleep(3000);
  // This program's engine only: another test file's program may be recording beside it.
  const engines = sessionProcesses(session.programPid()).filter((p) => /\.recording-tmp\.mp4/.test(p.command));
  assert.ok(engines.length > 0, "the recording engine was not found among the program's processes");
  for (const engine of engines) process.kill(engine.pid, "SIGKILL");
  const killed = Date.now();
  let status;
  waitingFor("recording_status to report the killed engine");
  await eventually(async () => (status = (await invoke(session, "recording_status")).value).error);
  assert.ok(status.error, JSON.stringify(status));
  console.log(`the killed engine showed in the status after ${Date.now() - killed} ms`);
  assert.equal(status.active, true);
  const stopped = await invoke(session, "recording_stop_active");
  assert.equal(stopped.ok, false);
  assert.ok(stopped.error.startsWith("The recording could not be saved ("), stopped.error);
  const kept = /"([^"]+-incomplete\.mp4)"/.exec(stopped.error)?.[1];
  assert.ok(kept, stopped.error);
  const { video, duration } = probe(join(session.dataDir, "recordings", kept));
  assert.ok(video && duration(video) > 1, `the kept file ${kept} does not play`);
});

test("the folder commands take plain media names only, and pages cannot open file addresses", async () => {
  await switchToLabel(session, "main");
  const saved = await invoke(session, "recording_save", { fileName: "  ../../clip.mp4  ", dataBase64: "aGVsbG8=" });
  assert.ok(saved.ok, saved.error);
  assert.equal(saved.value.name, "clip.mp4");
  assert.equal(saved.value.size, 5);
  const empty = await invoke(session, "recording_save", { fileName: "   ", dataBase64: "aGVsbG8=" });
  assert.deepEqual(empty, { ok: false, error: "Recording name is empty" });
  const bad = await invoke(session, "recording_save", { fileName: "x.mp4", dataBase64: "!!" });
  assert.equal(bad.ok, false);
  assert.ok(bad.error.startsWith("Invalid recording data: "), bad.error);
  assert.deepEqual(await invoke(session, "recording_delete", { fileName: "clip.mp4" }), { ok: true, value: null });
  assert.deepEqual(await invoke(session, "recording_delete", { fileName: "clip.mp4" }), { ok: true, value: null });
  const folder = join(session.dataDir, "recordings");
  const refused = await invoke(session, "plugin:shell|open", { path: `file://${folder}` });
  assert.deepEqual(refused, { ok: false, error: `The link "file://${folder}" cannot be opened from Quorvane.` });
});
