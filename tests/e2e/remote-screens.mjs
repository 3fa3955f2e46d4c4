// Screenshots of the Remote workspace for design review (not a test), at 1280x800 and
// 1920x1080 in English, Spanish and French: the server off, on with no device, and on
// with 30 paired devices of long names while one of them holds control.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node remote-screens.mjs [out-folder]
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import WebSocket from "ws";
import { startSession, switchToLabel, invoke } from "./harness.mjs";
import { forEachSizeAndLocale, screenshotSaver, setLocaleAndReload, waitForConsole, waitForScript } from "./console-helpers.mjs";

const out = process.argv[2] ?? "/tmp/qv-remote-shots";
const SIZES = [[1280, 800], [1920, 1080]];
const LOCALES = ["en", "es", "fr"];
const LIMIT_MS = 20000;
const hex = (n, width) => n.toString(16).padStart(width, "0");
const HOLDER_TOKEN = hex(7, 32);

function withCompanion(dataHome) {
  const companion = join(dataHome, "companion");
  mkdirSync(companion, { recursive: true });
  writeFileSync(join(companion, "remote.html"), "<remote>");
  return { QUORVANE_COMPANION_DIR: companion };
}

// 30 devices with long names; the first is an operator whose token the phone below knows.
function withDevices(dataHome) {
  const data = join(dataHome, "io.quorvane.app");
  mkdirSync(data, { recursive: true, mode: 0o700 });
  const now = Math.floor(Date.now() / 1000);
  const devices = Array.from({ length: 30 }, (_, n) => ({
    id: hex(0xabc000 + n, 32),
    name: n === 0 ? "Pulpit tablet" : `Welcome team phone ${n + 1} — east gallery, second row by the sound desk`,
    token_hash: createHash("sha256").update(n === 0 ? HOLDER_TOKEN : hex(1000 + n, 32)).digest("hex"),
    role: n === 0 || n % 3 === 1 ? "operator" : n % 3 === 2 ? "admin" : "viewer",
    permissions: n % 3 === 0 && n > 0
      ? { scripture: false, song: false, camera: false, lower_third: false, presentation: false }
      : n % 5 === 4
        ? { scripture: true, song: true, camera: false, lower_third: true, presentation: true }
        : { scripture: true, song: true, camera: true, lower_third: true, presentation: true },
    paired_at: now - 86400 - n * 600,
    last_seen_at: n % 4 === 3 ? null : now - n * 3600,
  }));
  writeFileSync(join(data, "remote_devices.json"), JSON.stringify(devices), { mode: 0o600 });
  return withCompanion(dataHome);
}

const LABELS = { en: "Remote", es: "Remoto", fr: "Télécommande" };

async function openWorkspace(session, locale) {
  const { driver } = session;
  await waitForScript(session, "return document.querySelector('.qv-rail-more') !== null;", "the More group",
                      { limitMs: LIMIT_MS });
  await driver.executeScript(
    `const b = [...document.querySelectorAll('.qv-rail-button')].find((e) => (e.title || '').startsWith(arguments[0]));
     if (b) b.click();`, LABELS[locale]);
  await waitForScript(session, "return document.querySelector('[data-testid=remote-workspace] [data-testid=remote-switch]:not([disabled])') !== null;",
                      "the remote workspace", { limitMs: LIMIT_MS });
  await new Promise((r) => setTimeout(r, 400));
}

async function enable(session) {
  const answer = await invoke(session, "remote_enable");
  if (!answer.ok) throw new Error(`remote_enable: ${answer.error}`);
  return answer.value;
}

// A phone that authenticates with the known token and asks for control.
async function phoneTakesControl(port) {
  const dir = process.env.XDG_DATA_HOME_FOR_SHOTS;
  const cert = JSON.parse(readFileSync(join(dir, "io.quorvane.app", "remote_tls.json"), "utf8")).cert;
  const socket = new WebSocket(`wss://127.0.0.1:${port}/ws`, { ca: cert, origin: `https://127.0.0.1:${port}` });
  const frames = [];
  socket.on("message", (data) => frames.push(JSON.parse(data.toString())));
  await new Promise((done, fail) => { socket.on("open", done); socket.on("error", fail); setTimeout(() => fail(new Error("gave up waiting for the phone's socket")), LIMIT_MS); });
  socket.send(JSON.stringify({ command_id: "a1", type: "remote.authenticate", payload: { device_token: HOLDER_TOKEN } }));
  const until = Date.now() + LIMIT_MS;
  while (!frames.some((f) => f.kind === "snapshot")) {
    if (Date.now() > until) throw new Error(`gave up waiting for the phone's snapshot: ${JSON.stringify(frames)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  socket.send(JSON.stringify({ command_id: "c1", type: "remote.request_control", payload: {} }));
  while (!frames.some((f) => f.command_id === "c1")) {
    if (Date.now() > until) throw new Error(`gave up waiting for the control answer: ${JSON.stringify(frames)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  return socket;
}

async function runSession(prepare, look) {
  // The More group of the rail is opened before the first reload, so every page shows it.
  let dataHome;
  const session = await startSession({ prepare: (home) => { dataHome = home; return prepare(home); } });
  process.env.XDG_DATA_HOME_FOR_SHOTS = dataHome;
  try {
    await switchToLabel(session, "main");
    await session.driver.executeScript("localStorage.setItem('pref_navMoreOpen', '1');");
    await setLocaleAndReload(session, "en");
    await waitForConsole(session);
    await look(session);
  } finally {
    await invoke(session, "remote_disable").catch(() => undefined);
    await session.stop();
  }
}

// Off, then on with no device.
await runSession(withCompanion, async (session) => {
  const shot = screenshotSaver(session, out);
  await forEachSizeAndLocale(session, SIZES, LOCALES, async (width, height, locale) => {
    await invoke(session, "remote_disable");
    await openWorkspace(session, locale);
    await shot(`${width}x${height}-${locale}-remote-off`);
    await enable(session);
    await setLocaleAndReload(session, locale);
    await waitForConsole(session);
    await openWorkspace(session, locale);
    await waitForScript(session, "return document.querySelector('[data-testid=remote-qr]') !== null;", "the QR code", { limitMs: LIMIT_MS });
    await shot(`${width}x${height}-${locale}-remote-on-empty`);
  });
});

// 30 devices, one of them holding control.
await runSession(withDevices, async (session) => {
  const shot = screenshotSaver(session, out);
  const status = await enable(session);
  const phone = await phoneTakesControl(status.port);
  try {
    await forEachSizeAndLocale(session, SIZES, LOCALES, async (width, height, locale) => {
      await openWorkspace(session, locale);
      await waitForScript(session, "return document.querySelectorAll('[data-testid=remote-device]').length === 30 && document.querySelector('[data-testid=remote-take-back]') !== null;",
                          "30 devices and one holding control", { limitMs: LIMIT_MS });
      await shot(`${width}x${height}-${locale}-remote-30-held`);
      await session.driver.executeScript("document.querySelector('[data-testid=remote-device]:nth-child(12)').scrollIntoView({ block: 'center' });");
      await shot(`${width}x${height}-${locale}-remote-30-list`);
    });
  } finally {
    phone.close();
  }
});
