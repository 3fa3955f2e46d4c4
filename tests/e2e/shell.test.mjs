// The real program under WebKitWebDriver: commands answer, back-end events reach the
// audience window, the output window shows, hides and survives its close button, and
// closing the console ends the program with status 0.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, symlinkSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { test, before, after, startSession, invoke, switchToLabel, readExitStatus, appLog, closeWindowByTitle, waitingFor } from "./harness.mjs";
import { openPath } from "./native-dialogs.mjs";

let session;

before(async () => { session = await startSession(); });
after(async () => { await session?.stop(); });

async function outputVisible() {
  await switchToLabel(session, "main");
  const answer = await invoke(session, "plugin:window|is_visible", { label: "output" });
  assert.ok(answer.ok, answer.error);
  return answer.value;
}

test("a command invoked from the console answers", async () => {
  await switchToLabel(session, "main");
  const monitors = await invoke(session, "get_available_monitors");
  assert.ok(monitors.ok, monitors.error);
  assert.equal(monitors.value.length, 1);
  assert.equal(monitors.value[0].is_primary, true);
  assert.equal(monitors.value[0].width, 1920);

  const unknown = await invoke(session, "no_such_command");
  assert.equal(unknown.ok, false);
  assert.match(unknown.error, /no_such_command/);
});

test("an event emitted by the back end reaches the output window", async () => {
  await switchToLabel(session, "main");
  const shown = await invoke(session, "show_output_test_pattern");
  assert.ok(shown.ok, shown.error);
  await switchToLabel(session, "output");
  await session.driver.wait(
    async () => session.driver.executeScript(
      "return (window.__qvEventLog || []).some((e) => e.name === 'monitor-test' && e.payload.active === true);"),
    10000, "monitor-test never reached the output window");
  await switchToLabel(session, "main");
  const hidden = await invoke(session, "hide_output_test_pattern");
  assert.ok(hidden.ok, hidden.error);
});

test("toggle_output_window shows and hides the output window", async () => {
  assert.equal(await outputVisible(), false);
  assert.ok((await invoke(session, "toggle_output_window")).ok);
  assert.equal(await outputVisible(), true);
  assert.ok((await invoke(session, "toggle_output_window")).ok);
  assert.equal(await outputVisible(), false);
});

test("closing the output window hides it and it can be shown again", async () => {
  assert.ok((await invoke(session, "toggle_output_window")).ok);
  assert.equal(await outputVisible(), true);
  closeWindowByTitle("Quorvane - Output");
  await session.driver.wait(async () => (await outputVisible()) === false, 20000, "the output window stayed visible");
  await switchToLabel(session, "output");  // still there, not destroyed
  await switchToLabel(session, "main");
  assert.ok((await invoke(session, "toggle_output_window")).ok);
  assert.equal(await outputVisible(), true);
});

test("shell commands refuse what the calling window may not do", async () => {
  const cases = [
    { window: "main", cmd: "plugin:shell|open", args: { path: "file:///etc/passwd" },
      error: 'The link "file:///etc/passwd" cannot be opened from Quorvane.' },
    { window: "main", cmd: "plugin:fs|read_text_file", args: { path: "/etc/hostname" },
      error: 'The file "/etc/hostname" was not picked in a dialog, so the page may not use it.' },
    { window: "main", cmd: "plugin:fs|write_file", args: { contents: "x" },
      error: "The file command needs a `path` text." },
    { window: "main", cmd: "plugin:window|show", args: { label: "nowhere" },
      error: 'There is no window "nowhere".' },
    { window: "main", cmd: "plugin:event|emit", args: { event: "bad name!", payload: 1 },
      error: 'The event name "bad name!" is not valid.' },
    { window: "output", cmd: "plugin:dialog|open", args: {},
      error: "The window 'output' may not use plugin:dialog|open." },
    { window: "design", cmd: "plugin:event|emit", args: { event: "x", payload: 1 },
      error: "The window 'design' may not use plugin:event|emit." },
  ];
  for (const c of cases) {
    await switchToLabel(session, c.window);
    const answer = await invoke(session, c.cmd, c.args);
    assert.deepEqual(answer, { ok: false, error: c.error }, `${c.window} ${c.cmd}`);
  }
  await switchToLabel(session, "main");
});

test("each window runs only the program commands its view needs", async () => {
  const cases = [
    { window: "output", cmd: "get_startup_status", ok: true },
    { window: "output", cmd: "toggle_output_window", error: "The window 'output' may not run the command toggle_output_window." },
    { window: "stage", cmd: "get_settings", ok: true },
    { window: "stage", cmd: "system_info", error: "The window 'stage' may not run the command system_info." },
    { window: "output", cmd: "program_capture_status",
      error: "The window 'output' may not run the command program_capture_status." },
    { window: "design", cmd: "get_settings", error: "The window 'design' may not run the command get_settings." },
    { window: "main", cmd: "get_startup_status", ok: true },
  ];
  for (const c of cases) {
    await switchToLabel(session, c.window);
    const answer = await invoke(session, c.cmd);
    if (c.ok) assert.ok(answer.ok, `${c.window} ${c.cmd}: ${answer.error}`);
    else assert.deepEqual(answer, { ok: false, error: c.error }, `${c.window} ${c.cmd}`);
  }
  await switchToLabel(session, "main");
});

test("a file picked in the open dialog can be read and written while the windows answer", async () => {
  const picked = join(session.dataHome, "deck.json");
  writeFileSync(picked, '{"slides": []}');
  await switchToLabel(session, "main");
  assert.ok((await invoke(session, "plugin:window|hide", { label: "output" })).ok);  // it stays on top
  // While the dialog waits for the operator, the page asks the core something; the answer
  // comes before the dialog's (the loop never waits for the dialog).
  await session.driver.executeScript(`
    window.__qvDialog = window.__bridge.invoke("plugin:dialog|open", { title: "Pick a deck" })
      .then((value) => ({ ok: true, value, at: performance.now() }), (error) => ({ ok: false, error: String(error.message) }));
    window.__qvMeanwhile = new Promise((done) => setTimeout(() => window.__bridge.invoke("get_available_monitors")
      .then((value) => done({ count: value.length, at: performance.now() }), (error) => done({ error: String(error) })), 300));
    return true;`);
  // The core answers while the dialog is still open, before anything is typed into it.
  waitingFor("the core's answer while the dialog is open");
  const meanwhile = await session.driver.executeAsyncScript(
    "const done = arguments[arguments.length - 1]; window.__qvMeanwhile.then(done);");
  await openPath("Pick a deck", picked);
  const answer = await session.driver.executeAsyncScript(
    "const done = arguments[arguments.length - 1]; window.__qvDialog.then(done);");
  assert.deepEqual({ ok: answer.ok, value: answer.value }, { ok: true, value: picked });
  assert.equal(meanwhile.count, 1, JSON.stringify(meanwhile));
  assert.ok(meanwhile.at < answer.at, "the core's answer waited for the dialog");

  const read = await invoke(session, "plugin:fs|read_text_file", { path: picked });
  assert.deepEqual(read, { ok: true, value: '{"slides": []}' });
  const written = await invoke(session, "plugin:fs|write_file", { path: picked, contents: "[1]" });
  assert.ok(written.ok, written.error);
  assert.equal(readFileSync(picked, "utf8"), "[1]");
});

test("malformed bridge messages are refused with a sentence", async () => {
  await switchToLabel(session, "main");
  const answers = await session.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const post = (message) => window.webkit.messageHandlers.bridge.postMessage(message)
      .then((value) => "ok " + value, (error) => String(error && error.message || error));
    Promise.all([post("text"), post({ id: 1, args: "{}" }), post({ id: 2, cmd: "bible_fts_status", args: "{" })]).then(done);`);
  assert.equal(answers[0], "The bridge message is not an object.");
  assert.equal(answers[1], "The bridge message names no command.");
  assert.match(answers[2], /EOF while parsing/);
});

test("a key given twice in a command's arguments is refused, not the last one taken", async () => {
  await switchToLabel(session, "main");
  const answer = await session.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.bridge.postMessage({ id: 1, cmd: "load_workspace", args: '{"key":"a","key":"b"}' })
      .then((value) => done("ok " + value), (error) => done(String(error && error.message || error)));`);
  assert.equal(answer, "duplicate field `key` at line 1 column 16");
});

// A pasted book must not hold the console while it is read: the argument text is
// measured before it is parsed, and the console answers the next call at once.
test("an argument text past 1 MiB is refused with a sentence and the console still answers", async () => {
  await switchToLabel(session, "main");
  const answer = await session.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const text = "x".repeat(2 * 1024 * 1024);
    const item = { type: "Verse", data: { book: "John", chapter: 3, verse: 16, text, version: "KJV" } };
    window.webkit.messageHandlers.bridge.postMessage({ id: 1, cmd: "stage_item", args: JSON.stringify({ item }) })
      .then((value) => done("ok " + value), (error) => done(String(error && error.message || error)));`);
  assert.match(answer,
               /^The command stage_item was sent \d+ KiB of arguments; at most 1024 KiB fit in one call\. Shorten the text or split it\.$/);
  const staged = await invoke(session, "get_staged_item");
  assert.ok(staged.ok, staged.error);
  assert.notEqual(staged.value?.data?.text?.length, 2 * 1024 * 1024);
});

// A page that could emit the core's events could put anything on the projection: a forged
// live item from the capture window once showed while the core still held the real verse.
test("an audience window cannot send the core's events, only window signals", async () => {
  await switchToLabel(session, "main");
  const before = await invoke(session, "get_current_item");
  assert.ok(before.ok, before.error);
  const forged = { detected_item: { type: "Verse", data: { book: "John", chapter: 3, verse: 16, text: "SPOOFED", version: "KJV" } } };
  for (const window of ["output", "overflow", "capture"]) {
    await switchToLabel(session, window);
    for (const event of ["live-item-update", "output-config-changed", "settings-changed"]) {
      const answer = await invoke(session, "plugin:event|emit", { event, payload: forged });
      assert.deepEqual(answer, { ok: false, error: `The event "${event}" is sent by Quorvane itself; a window may not send it.` },
        `${window} ${event}`);
    }
  }
  // The signal an audience view sends still reaches every window, marked with its sender.
  const state = { playing: false, currentTime: 0, duration: 0, volume: 1, muted: false, rate: 1 };
  assert.ok((await invoke(session, "plugin:event|emit", { event: "media-state", payload: state })).ok);
  await switchToLabel(session, "output");
  await session.driver.wait(async () => session.driver.executeScript(
    "return (window.__qvEventLog || []).some((e) => e.name === 'media-state' && e.origin === 'capture');"),
  10000, "the capture window's media state never reached the output window");
  const seen = await session.driver.executeScript(
    "return JSON.stringify(window.__qvEventLog || []).includes('SPOOFED') || document.body.innerText.includes('SPOOFED');");
  assert.equal(seen, false, "the forged verse reached the output window");
  await switchToLabel(session, "main");
  assert.deepEqual(await invoke(session, "get_current_item"), before);
});

// A song list or a warning from an audience window once reached the console: a spoofed
// song the operator could take live, a fake service-issue banner. Only the console sends them.
test("an audience window cannot send the console's library or a warning", async () => {
  const song = { id: "spoof", title: "SPOOFED SONG", sections: [] };
  const warning = { level: "warn", message: "SPOOFED WARNING", timestamp: 1 };
  for (const window of ["output", "overflow", "capture"]) {
    await switchToLabel(session, window);
    for (const [event, payload] of [["songs-sync", [song]], ["operator-warning", warning]]) {
      const answer = await invoke(session, "plugin:event|emit", { event, payload });
      assert.deepEqual(answer, { ok: false, error: `The window '${window}' may not send the signal "${event}".` },
        `${window} ${event}`);
    }
  }
  await switchToLabel(session, "main");
  // The console's own signal still goes round (nothing plays, so it changes nothing); a
  // refused one would have arrived before it.
  assert.ok((await invoke(session, "plugin:event|emit", { event: "media-control", payload: { action: "video-play-pause" } })).ok);
  await session.driver.wait(async () => session.driver.executeScript(
    "return (window.__qvEventLog || []).some((e) => e.name === 'media-control' && e.origin === 'main');"),
  10000, "the console's own signal never came back to it");
  const reached = await session.driver.executeScript(
    "return JSON.stringify((window.__qvEventLog || []).filter((e) => e.origin !== 'core'));");
  assert.doesNotMatch(reached, /SPOOFED/);
  const shown = await session.driver.executeScript("return document.body.innerText;");
  assert.doesNotMatch(shown, /SPOOFED/);
});

test("the asset scheme serves the library folders and nothing else", async () => {
  const media = join(session.dataDir, "media");
  mkdirSync(media, { recursive: true });
  writeFileSync(join(media, "note one.txt"), "from the data folder");
  writeFileSync(join(session.dataHome, "outside.txt"), "secret");
  symlinkSync(join(session.dataHome, "outside.txt"), join(media, "link.txt"));
  await switchToLabel(session, "main");
  const read = (path) => session.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    fetch("asset://localhost/" + encodeURIComponent(arguments[0]))
      .then((response) => response.ok ? response.text() : "refused " + response.status, () => "refused")
      .then(done);`, path);
  assert.equal(await read(join(media, "note one.txt")), "from the data folder");
  assert.match(await read(join(session.dataHome, "outside.txt")), /^refused/);
  assert.match(await read(join(media, "link.txt")), /^refused/);
  assert.match(await read(join(media, "..", "..", "outside.txt")), /^refused/);
  // The program's own files beside the library folders: the database, the log, settings.
  for (const own of ["quorvane_data.db", join("logs", "app.log"), "outputs.json"]) {
    assert.match(await read(join(session.dataDir, own)), /^refused/, own);
  }
});

test("every response of the app scheme names its content type", async () => {
  await switchToLabel(session, "main");
  const script = await session.driver.executeScript(
    "return [...document.scripts].map((s) => s.src).find((src) => src.startsWith('app://')) || null;");
  const typeOf = (url) => session.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    fetch(arguments[0]).then((r) => done(r.status + " " + r.headers.get("content-type")), (e) => done("failed " + e));`, url);
  assert.match(await typeOf("app://localhost/index.html"), /^200 text\/html/);
  assert.match(await typeOf("app://localhost/"), /^200 text\/html/);
  if (script) assert.match(await typeOf(script), /^200 text\/javascript/);
  assert.match(await typeOf("app://localhost/assets/missing-file.js"), /^404 text\/plain/);
});

test("the windows carry the program's icon", async () => {
  const ids = execFileSync("xdotool", ["search", "--name", "^Quorvane - Church Production Suite$"], { encoding: "utf8" })
    .trim().split(/\s+/);
  const icons = ids.map((id) => execFileSync("xprop", ["-id", id, "_NET_WM_ICON"], { encoding: "utf8" }));
  assert.ok(icons.some((text) => /Icon \(32 x 32\)/.test(text)), icons.join("\n").slice(0, 300));
});

test("the capture window lets the mouse through", async () => {
  await switchToLabel(session, "main");
  assert.ok((await invoke(session, "plugin:window|show", { label: "capture" })).ok);
  await switchToLabel(session, "capture");
  await session.driver.executeScript(`
    window.__qvPointer = [];
    for (const kind of ["mousedown", "mouseup", "click", "mousemove"]) {
      window.addEventListener(kind, () => window.__qvPointer.push(kind), true);
    }`);
  // The capture window covers the screen below the others; the console leaves the bottom
  // right corner free.
  const id = execFileSync("xdotool", ["search", "--name", "^Quorvane - Capture$"], { encoding: "utf8" }).trim().split(/\s+/)[0];
  const geometry = execFileSync("xdotool", ["getwindowgeometry", "--shell", id], { encoding: "utf8" });
  const value = (key) => Number(geometry.match(new RegExp(`${key}=(\\d+)`))[1]);
  const [x, y] = [value("X") + value("WIDTH") - 20, value("Y") + value("HEIGHT") - 20];
  execFileSync("xdotool", ["mousemove", String(x), String(y), "click", "1"]);
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual(await session.driver.executeScript("return window.__qvPointer;"), []);
  await switchToLabel(session, "main");
  assert.ok((await invoke(session, "plugin:window|hide", { label: "capture" })).ok);
});

test("closing the console ends the program with status 0", async () => {
  await switchToLabel(session, "main");
  assert.match(appLog(session), /App state managed\. Ready\./);
  closeWindowByTitle("Quorvane - Church Production Suite");
  assert.equal(await readExitStatus(session), 0);
});
