// The Remote workspace in the real program with a test phone (ws): switched on from the
// workspace, its QR code read back from a screenshot by zbarimg equals the status link
// with "#pair=" and the code; the phone pairs with the code read from the picture, shows
// as connected in the list and in the top bar's pill, and is cut off when revoked.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import WebSocket from "ws";
import { test, before, after, invoke, waitingFor } from "./harness.mjs";
import { setLocaleAndReload, startConsole, waitForConsole, waitForScript } from "./console-helpers.mjs";

const LIMIT_MS = 20000;
let session;
let dataHome;

before(async () => {
  session = await startConsole({
    prepare: (home) => {
      dataHome = home;
      const companion = join(home, "companion");
      mkdirSync(companion, { recursive: true });
      writeFileSync(join(companion, "remote.html"), "<remote>");
      return { QUORVANE_COMPANION_DIR: companion };
    },
  });
  await session.driver.executeScript("localStorage.setItem('pref_navMoreOpen', '1');");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
});

after(async () => {
  if (!session) return;
  await invoke(session, "remote_disable").catch(() => undefined);
  await session.stop();
});

function within(promise, what) {
  waitingFor(what);
  let timer;
  return Promise.race([
    promise,
    new Promise((_, fail) => (timer = setTimeout(() => fail(new Error(`gave up waiting for ${what}`)), LIMIT_MS))),
  ]).finally(() => clearTimeout(timer));
}

// A phone that pairs with a code; answers its socket and when it closed.
async function pairPhone(link) {
  const { origin } = new URL(link);
  const code = new URL(link).hash.replace(/^#pair=/, "");
  const cert = JSON.parse(readFileSync(join(dataHome, "io.quorvane.app", "remote_tls.json"), "utf8")).cert;
  const socket = new WebSocket(`${origin.replace(/^https/, "wss")}/ws`, { ca: cert, origin });
  const frames = [];
  let heard = () => undefined;
  socket.on("message", (data) => {
    frames.push(JSON.parse(data.toString()));
    heard();
  });
  const closed = new Promise((done) => socket.on("close", (status) => done(status)));
  await within(new Promise((done, fail) => { socket.on("open", done); socket.on("error", fail); }), "the phone's socket to open");
  socket.send(JSON.stringify({ command_id: "p1", type: "remote.pair", payload: { pairing_token: code, device_name: "Test phone" } }));
  // The answer to a pairing carries the command id "pair".
  const reply = await within(new Promise((done) => {
    heard = () => { const found = frames.find((f) => f.command_id === "pair"); if (found) done(found); };
    heard();
  }), "the pairing answer");
  return { socket, closed, reply };
}

test("switched on from the workspace, its QR code pairs a phone that shows as connected and is cut off when revoked", async () => {
  const { driver } = session;
  await driver.executeScript(
    `const b = [...document.querySelectorAll('.qv-rail-button')].find((e) => (e.title || '').startsWith('Remote'));
     if (b) b.click();`);
  await waitForScript(session, "return document.querySelector('[data-testid=remote-switch]:not([disabled])') !== null;",
                      "the remote workspace's switch", { limitMs: LIMIT_MS });
  await driver.findElement(By.css("[data-testid=remote-switch]")).click();
  await waitForScript(session, "return document.querySelector('[data-testid=remote-qr]') !== null;", "the QR code",
                      { limitMs: LIMIT_MS });

  const picture = join(dataHome, "qr.png");
  // The whole window: WebKit draws an element's own screenshot of an SVG black.
  await driver.executeScript("document.querySelector('[data-testid=remote-qr]').scrollIntoView({ block: 'center' });");
  writeFileSync(picture, await driver.takeScreenshot(), "base64");
  waitingFor("zbarimg to read the QR code");
  const decoded = execFileSync("zbarimg", ["--raw", "-q", picture], { encoding: "utf8", timeout: 30000 }).trim();
  const status = await invoke(session, "remote_status");
  assert.ok(status.ok, status.error);
  assert.equal(decoded, `${status.value.urls[0]}#pair=${status.value.pairing_code}`);

  const phone = await pairPhone(decoded);
  assert.equal(phone.reply.ok, true, JSON.stringify(phone.reply));
  // The device event refreshes the list at once; the 4-s poll would catch it too.
  await waitForScript(session, "return document.querySelector('[data-testid=remote-device] .qv-remote-dot.is-connected') !== null;",
                      "the phone to show as connected", { limitMs: 6000 });
  await waitForScript(session, "const p = document.querySelector('.qv-remote-pill'); return p && p.textContent.includes('1');",
                      "the top bar's pill to count one connected device", { limitMs: 6000 });

  await driver.findElement(By.css("[data-testid=remote-revoke]")).click();
  await waitForScript(session, "return document.querySelector('[role=alertdialog]') !== null;", "the revoke confirmation");
  await driver.executeScript(
    `const b = [...document.querySelectorAll('[role=alertdialog] button')].find((e) => e.textContent.trim() === 'Revoke');
     b.click();`);
  await within(phone.closed, "the revoked phone's session to end");
  await waitForScript(session, "return document.querySelectorAll('[data-testid=remote-device]').length === 0;",
                      "the revoked phone to leave the list", { limitMs: 6000 });
});
