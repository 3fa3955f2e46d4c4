// Screenshots of the Streaming workspace for design review (not a test): in English and
// French at 1280x800, with two destinations on local receivers, idle and live.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node streamer-screens.mjs [out-folder]
import { spawn } from "node:child_process";
import { startSession, switchToLabel, invoke } from "./harness.mjs";
import { screenshotSaver, setLocaleAndReload, waitForConsole, waitForScript } from "./console-helpers.mjs";

const receivers = [19361, 19362].map((port, i) =>
  spawn("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-listen", "1", "-i",
                   `rtmp://127.0.0.1:${port}/live/key-${i}`, "-c", "copy", "-f", "null", "-"], { stdio: "ignore" }));
const session = await startSession();
const { driver } = session;
const shot = screenshotSaver(session, process.argv[2] ?? "/tmp/qv-streamer-shots");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const labels = { en: ["Streaming", "Go Live All", "Stop All"], fr: ["Diffusion", "Tout diffuser", "Tout arrêter"] };
const clickText = (text) =>
  driver.executeScript(
    `const b = [...document.querySelectorAll('.qv-streamer button')].find((e) => e.textContent.trim() === arguments[0]);
     if (b) b.click();
     return !!b;`, text);
try {
  await switchToLabel(session, "main");
  const listed = await invoke(session, "outputs_list");
  if (!listed.ok) throw new Error(`outputs_list: ${listed.error}`);
  const configs = listed.value;
  for (const config of configs) {
    if (config.id !== "stream-main") continue;
    config.stream_destinations = [0, 1].map((i) => ({
      id: `dest-${i}`, label: `Room ${i + 1}`, platform: "custom-rtmp", mode: "rtmp",
      url: `rtmp://127.0.0.1:${19361 + i}/live`, stream_key: `key-${i}`, enabled: true, audio: true }));
  }
  const updated = await invoke(session, "outputs_update", { configs });
  if (!updated.ok) throw new Error(`outputs_update: ${updated.error}`);
  await driver.manage().window().setRect({ width: 1280, height: 800, x: 0, y: 0 });
  for (const locale of ["en", "fr"]) {
    const [workspace, goLive, stop] = labels[locale];
    await driver.executeScript("localStorage.setItem('pref_navMoreOpen', '1');");
    await setLocaleAndReload(session, locale);
    await waitForConsole(session);
    await waitForScript(session, `return document.querySelector('.qv-rail-more') !== null;`, "the More group");
    await driver.executeScript(
      `const b = [...document.querySelectorAll('.qv-rail-button')].find((e) => (e.title || '').startsWith(arguments[0]));
       if (b) b.click();`, workspace);
    await waitForScript(session, `return document.querySelectorAll('.qv-streamer-card').length === 2;`, "two cards");
    await sleep(500);
    await shot(`1280x800-${locale}-streamer-idle`);
    await clickText(goLive);
    await waitForScript(session, `return document.querySelector('.qv-streamer-card .qv-streamer-pill-live') !== null;`,
                        "a Live pill", { limitMs: 20000 });
    await sleep(2000);
    await shot(`1280x800-${locale}-streamer-live`);
    await clickText(stop);
    await waitForScript(session, `return document.querySelector('.qv-streamer-pill-live') === null;`, "the stop",
                        { limitMs: 20000 });
  }
} finally {
  await invoke(session, "stream_rtmp_stop").catch(() => undefined);
  await session.stop();
  for (const receiver of receivers) receiver.kill();
}
