// Screenshots of the Diagnostics workspace for design review (not a test): in English, Spanish
// and French at 1280x800 and 1920x1080, idle and while recording; then, with the media engine
// hidden from the program, the Diagnostics and Streaming workspaces in English.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node diagnostics-screens.mjs [out-folder]
import { startSession, switchToLabel, invoke, resourceFolderWith } from "./harness.mjs";
import { forEachSizeAndLocale, screenshotSaver, setLocaleAndReload, waitForConsole, waitForScript } from "./console-helpers.mjs";

const folder = process.argv[2] ?? "/tmp/qv-diagnostics-shots";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const labels = { en: ["Diagnostics", "Streaming"], es: ["Diagnóstico", "Transmisión"], fr: ["Diagnostic", "Diffusion"] };
const SIZES = [[1280, 800], [1920, 1080]];

async function open(session, locale, which) {
  const label = labels[locale][which];
  await waitForScript(session, `return document.querySelector('.qv-rail-more') !== null;`, "the More group");
  const clicked = await session.driver.executeScript(
    `const b = [...document.querySelectorAll('.qv-rail-button')].find((e) => (e.title || '').startsWith(arguments[0]));
     if (b) b.click();
     return !!b;`, label);
  if (!clicked) throw new Error(`no rail button ${label}`);
}

async function settled(session) {
  await waitForScript(session, `const pills = [...document.querySelectorAll('.qv-diagnostics-row .qv-pill')];
    return pills.length >= 5 && !document.querySelector('.qv-diagnostics-row .pill-neutral .qv-pill-label')?.textContent.endsWith('…');`,
    "the checks", { limitMs: 60000 });
  await sleep(2500);  // a second round of the load, so the processor figure is a real one
}

let session = await startSession();
let shot = screenshotSaver(session, folder);
try {
  await switchToLabel(session, "main");
  await session.driver.executeScript("localStorage.setItem('pref_navMoreOpen', '1');");
  await forEachSizeAndLocale(session, SIZES, ["en", "es", "fr"], async (width, height, locale) => {
    await open(session, locale, 0);
    await settled(session);
    await shot(`${width}x${height}-${locale}-diagnostics`);
  });
  const started = await invoke(session, "recording_start", { width: 1280, height: 720, fps: 30, audioDevice: null });
  if (!started.ok) console.error(`recording_start: ${started.error}`);
  await session.driver.manage().window().setRect({ width: 1280, height: 800, x: 0, y: 0 });
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
  await open(session, "en", 0);
  await settled(session);
  await shot("1280x800-en-diagnostics-recording");
  await invoke(session, "recording_abort").catch(() => undefined);
} finally {
  await session.stop();
}

session = await startSession({
  prepare: (home) => ({
    QUORVANE_RESOURCE_DIR: resourceFolderWith(home, { "bin/ffmpeg": { text: "#!/bin/sh\nexit 1\n", mode: 0o755 } }),
  }),
});
shot = screenshotSaver(session, folder);
try {
  await switchToLabel(session, "main");
  const listed = await invoke(session, "outputs_list");
  const configs = listed.value.map((config) => config.id !== "stream-main" ? config : {
    ...config,
    stream_destinations: [{ id: "dest-room", label: "Room", platform: "custom-rtmp", mode: "rtmp",
                            url: "rtmp://127.0.0.1:1935/live", stream_key: "key", enabled: true, audio: true }],
  });
  await invoke(session, "outputs_update", { configs });
  await session.driver.executeScript("localStorage.setItem('pref_navMoreOpen', '1');");
  await forEachSizeAndLocale(session, [[1280, 800]], ["en", "fr"], async (width, height, locale) => {
    await open(session, locale, 0);
    await settled(session);
    await shot(`${width}x${height}-${locale}-diagnostics-no-engine`);
    await open(session, locale, 1);
    await waitForScript(session, `return document.querySelectorAll('.qv-streamer .qv-recorder-warning').length > 0;`,
                        "the streaming warning", { limitMs: 30000 });
    await sleep(500);
    await shot(`${width}x${height}-${locale}-streaming-no-engine`);
  });
} finally {
  await session.stop();
}
