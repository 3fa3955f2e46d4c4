// The diagnostics workspace in the real program: opened from the navigation rail with the
// keyboard, it shows the media engine's state as system_info finds it, and the computer's
// load. With the media engine hidden from the program (a stand-in that does not run), the
// streaming workspace says so and keeps its RTMP destinations from going live.
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { test, invoke, resourceFolderWith } from "./harness.mjs";
import { setLocaleAndReload, startConsole, waitForConsole, waitForScript } from "./console-helpers.mjs";

const SESSION_TEST_MS = 150000;
// system_info waits for the encoder probe that start-up began; on a busy machine it takes a while.
const CHECKS_MS = 60000;
const ENGINE_MISSING = "The built-in media engine is unavailable. Reinstall Quorvane to restore streaming.";
const BROKEN_ENGINE = "#!/bin/sh\n# An engine that does not run, as after a damaged installation.\nexit 1\n";

async function openFromRail(session, label) {
  const { driver } = session;
  await waitForScript(session, "return document.querySelector('.qv-rail-more') !== null;", "the More group");
  const buttons = await driver.findElements(By.css(".qv-rail-button"));
  for (const button of buttons) {
    if (((await button.getAttribute("title")) ?? "").startsWith(label)) {
      await button.sendKeys(Key.ENTER);
      return;
    }
  }
  throw new Error(`no rail button for ${label}`);
}

/** The pill and sentence of one row of the diagnostics workspace. */
const rowScript = `const row = document.querySelector('[data-check="' + arguments[0] + '"]');
  return row ? { state: row.querySelector('.qv-pill-label').textContent,
                 detail: row.querySelector('.qv-diagnostics-row-detail').textContent } : null;`;

async function consoleWithMore(options) {
  const session = await startConsole(options);
  await session.driver.executeScript("localStorage.setItem('pref_navMoreOpen', '1');");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
  return session;
}

test("the diagnostics workspace opens from the keyboard and shows the real engine's state and the load",
     { timeout: SESSION_TEST_MS }, async () => {
  const session = await consoleWithMore();
  try {
    await openFromRail(session, "Diagnostics");
    await waitForScript(session, "return !!document.querySelector('[data-testid=diagnostics-workspace]');",
                        "the diagnostics workspace");
    const engine = await waitForScript(
      session, `const seen = (function () { ${rowScript} }).apply(null, arguments);
                return seen && seen.state !== 'Checking…' ? seen : null;`,
      "the media engine's check", { limitMs: CHECKS_MS, args: ["engine"] });
    const info = await invoke(session, "system_info");
    assert.ok(info.ok, info.error);
    assert.equal(info.value.ffmpeg_available, true);
    assert.deepEqual(engine, {
      state: "Ready",
      detail: `Recordings and streams can start; video is encoded with ${info.value.h264_encoder}.`,
    });
    const capture = await session.driver.executeScript(rowScript, "capture");
    assert.equal(capture.detail, info.value.windows_graphics_capture_supported
      ? "The output window can be captured for recording and streaming."
      : info.value.windows_graphics_capture_reason);
    const recording = await waitForScript(
      session, `const seen = (function () { ${rowScript} }).apply(null, arguments);
                return seen && seen.state !== 'Checking…' ? seen : null;`,
      "the recording's poll", { args: ["recording"], limitMs: 20000 });
    assert.deepEqual(recording, { state: "Idle", detail: "No recording is running." });
    const memory = await waitForScript(
      session, `const meter = document.querySelector('[data-meter="diagnostics.load.memory"] [role=meter]');
                return meter && meter.getAttribute('aria-valuenow');`,
      "the memory figure", { limitMs: 20000 });
    assert.ok(Number(memory) > 0 && Number(memory) <= 100, `memory in use: ${memory}`);
  } finally {
    await session.stop();
  }
});

test("with the media engine hidden from the program, streaming says so and its destinations cannot go live",
     { timeout: SESSION_TEST_MS }, async () => {
  const session = await consoleWithMore({
    prepare: (home) => ({
      QUORVANE_RESOURCE_DIR: resourceFolderWith(home, { "bin/ffmpeg": { text: BROKEN_ENGINE, mode: 0o755 } }),
    }),
  });
  try {
    const listed = await invoke(session, "outputs_list");
    assert.ok(listed.ok, listed.error);
    const configs = listed.value.map((config) => config.id !== "stream-main" ? config : {
      ...config,
      stream_destinations: [{ id: "dest-room", label: "Room", platform: "custom-rtmp", mode: "rtmp",
                              url: "rtmp://127.0.0.1:1935/live", stream_key: "key", enabled: true, audio: true }],
    });
    const updated = await invoke(session, "outputs_update", { configs });
    assert.ok(updated.ok, updated.error);

    await openFromRail(session, "Streaming");
    const line = await waitForScript(
      session, `const line = [...document.querySelectorAll('.qv-streamer .qv-recorder-warning')]
                  .find((p) => p.textContent.startsWith('RTMP destinations are disabled'));
                return line && line.textContent;`,
      "the disabled-destinations line", { limitMs: CHECKS_MS });
    assert.equal(line, `RTMP destinations are disabled: ${ENGINE_MISSING}`);
    const goLive = await session.driver.executeScript(
      `const b = [...document.querySelectorAll('.qv-streamer button')].find((e) => e.textContent.trim() === 'Go Live All');
       return b ? { disabled: b.disabled, title: b.title } : null;`);
    assert.deepEqual(goLive, { disabled: true, title: `RTMP is unavailable: ${ENGINE_MISSING}` });

    const info = await invoke(session, "system_info");
    assert.ok(info.ok, info.error);
    assert.equal(info.value.ffmpeg_available, false);
    assert.equal(info.value.h264_encoder, "unavailable");

    await openFromRail(session, "Diagnostics");
    const engine = await waitForScript(session, rowScript, "the media engine's row", { args: ["engine"] });
    assert.deepEqual(engine, { state: "Unavailable", detail: ENGINE_MISSING });
  } finally {
    await session.stop();
  }
});
