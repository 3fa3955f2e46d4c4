// Screenshots of the companion page's camera mode for design review (not a test), at
// phone size (390x844) in English, Spanish and French: the mode before starting, a
// console that refuses the camera, a denied camera permission, and the camera sending
// with the console's guides on and a turn hint. The phone is WebKit's MiniBrowser
// against `qv-call --serve`; it has no WebRTC, so the page's camera and peer
// connection are stand-ins and the console's answer is played back to the page.
//   unshare -n sh -c 'ip link set lo up && exec xvfb-run -a node camera-mode-screens.mjs [out-folder]'
// (LOCPATH=<folder of es_ES.UTF-8 and fr_FR.UTF-8 from localedef> where the system has no such locales.)
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { repoRoot } from "./harness.mjs";
import { openPhone, startServe, until } from "./companion-browser.mjs";

const out = process.argv[2] ?? "/tmp/qv-camera-mode-shots";
const qvCall = process.env.QV_CALL_BIN ?? join(repoRoot, "build/src/tools/qv-call");
const resources = join(repoRoot, "resources");
const LOCALES = { en: "en_US.UTF-8", es: "es_ES.UTF-8", fr: "fr_FR.UTF-8" };

// The page's browser parts, replaced in the page: a canvas picture for the camera
// (with a torch), a peer connection that connects once it has an answer.
const STAND_INS = `
  const canvas = document.createElement('canvas');
  canvas.width = 1280; canvas.height = 720;
  const g = canvas.getContext('2d');
  let frame = 0;
  setInterval(() => {
    const gradient = g.createLinearGradient(0, 0, 1280, 720);
    gradient.addColorStop(0, '#2b4c7e'); gradient.addColorStop(1, '#d9825b');
    g.fillStyle = gradient; g.fillRect(0, 0, 1280, 720);
    g.fillStyle = '#fff'; g.font = 'bold 90px sans-serif'; g.fillText('Pulpit ' + (frame++ % 100), 80, 400);
  }, 100);
  window.__qvCameraMode = 'ok';
  const media = {
    getUserMedia: () => {
      if (window.__qvCameraMode === 'denied') return Promise.reject(Object.assign(new Error('denied'), { name: 'NotAllowedError' }));
      const stream = canvas.captureStream(10);
      const track = stream.getVideoTracks()[0];
      track.getCapabilities = () => ({ torch: true });
      track.applyConstraints = () => Promise.resolve();
      return Promise.resolve(stream);
    },
  };
  Object.defineProperty(navigator, 'mediaDevices', { value: media, configurable: true });
  window.RTCPeerConnection = class {
    constructor() { this.connectionState = 'new'; this.signalingState = 'stable'; this.onicecandidate = null; this.onconnectionstatechange = null; }
    addTransceiver() { return { sender: { replaceTrack: () => Promise.resolve() } }; }
    createOffer() { return Promise.resolve({ type: 'offer', sdp: 'v=0' }); }
    setLocalDescription() { this.signalingState = 'have-local-offer'; setTimeout(() => this.onicecandidate?.({ candidate: { candidate: 'candidate:1 1 udp 1 127.0.0.1 9 typ host', sdpMid: '0', sdpMLineIndex: 0 } }), 0); return Promise.resolve(); }
    setRemoteDescription() { this.signalingState = 'stable'; setTimeout(() => { this.connectionState = 'connected'; this.onconnectionstatechange?.(); }, 50); return Promise.resolve(); }
    addIceCandidate() { return Promise.resolve(); }
    close() {}
  };
`;

// The console's side of the signalling, played in the page: the camera methods
// succeed, and an offer is answered.
const CONSOLE_STAND_IN = `
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (text) {
    const frame = JSON.parse(text);
    if (!String(frame.type).startsWith('camera.')) return send.call(this, text);
    window.__qvSocket = this;
    const reply = (message) => setTimeout(() => this.onmessage?.({ data: JSON.stringify(message) }), 30);
    const result = frame.type === 'camera.start' ? { device_id: 'phone-camera-' + frame.payload.device_id } : null;
    reply({ command_id: frame.command_id, ok: true, revision: 1, result });
    if (frame.type === 'camera.offer') {
      const payload = { device_id: frame.payload.device_id, sdp: 'v=0', target: 'operator' };
      reply({ kind: 'camera.answer', revision: 1, timestamp: 1, payload });
      const presentation = { orientation: 'landscape', guides: true, mirror: false, torch: false, quality: 'balanced', revision: 1 };
      reply({ kind: 'camera.presentation', revision: 1, timestamp: 1, payload: { device_id: frame.payload.device_id, presentation } });
    }
  };
`;

mkdirSync(out, { recursive: true });
try {
  const only = process.env.QV_SHOT_LANGUAGES?.split(",");
  for (const [language, locale] of Object.entries(LOCALES).filter(([l]) => !only || only.includes(l))) {
    // A fresh program per language, so each phone pairs from a new code.
    const program = startServe(qvCall, mkdtempSync(join(tmpdir(), "qv-camera-shots-")), join(resources, "companion-dist"), resources);
    const call = program.call;
    let phone;
    try {
      const status = await call("remote_enable", "remote_enable's status");
      // The page speaks the browser's language, which WebKit takes from the locale (LOCPATH may name
      // a folder of locales built with localedef where the system has none).
      phone = await openPhone("the phone", { env: { LANG: locale, LC_ALL: locale } });
      const { driver } = phone;
      const shot = async (name) => writeFileSync(join(out, `${language}-${name}.png`), await driver.takeScreenshot(), "base64");
      const click = async (css) => (await driver.findElement(By.css(css))).click();

      await driver.get(`https://127.0.0.1:${status.port}/remote#pair=${status.pairing_code}`);
      await until("the live card after pairing", async () => (await driver.findElements(By.css("[data-testid='live-item']"))).length > 0);
      const devices = (await call("remote_status", "the status after pairing")).devices;
      const device = devices.find((d) => d.connected);
      const permissions = { scripture: true, song: false, camera: true, lower_third: false, presentation: false };
      await call(`remote_set_permissions ${JSON.stringify({ deviceId: device.id, permissions })}`, "remote_set_permissions");
      await until("the camera tab", async () => (await driver.findElements(By.css("[role='tab']"))).length === 3);
      await driver.executeScript(STAND_INS);
      await click("[role='tab']:nth-child(3)");
      await until("the camera mode", async () => (await driver.findElements(By.css(".qr-camera"))).length > 0);
      await shot("1-idle");

      await click(".qr-camera .qr-primary");
      await until("the console's refusal", async () => (await driver.findElements(By.css("[data-testid='camera-error']"))).length > 0);
      await shot("2-refused");
      const refused = await driver.findElement(By.css("[data-testid='camera-error']")).getText();

      await driver.executeScript("window.__qvCameraMode = 'denied'");
      await click(".qr-camera .qr-primary");
      await until("the denied sentence", async () => {
        const shown = await driver.findElement(By.css("[data-testid='camera-error']")).getText();
        return shown !== refused;
      });
      await shot("3-denied");

      await driver.executeScript(`window.__qvCameraMode = 'ok'; ${CONSOLE_STAND_IN}`);
      await click(".qr-camera .qr-primary");
      await until("the camera sending", async () => (await driver.findElements(By.css(".qr-camera-preview[data-sending='true']"))).length > 0);
      await until("a picture in the preview", () => driver.executeScript("return document.querySelector('.qr-camera video').videoWidth > 0"));
      await until("the guides", async () => (await driver.findElements(By.css(".qr-camera-guides"))).length > 0);
      await shot("4-live");
      console.log(`${language}: the page speaks ${await driver.executeScript("return document.documentElement.lang")}`);
    } catch (error) {
      // What the page showed when a step gave up.
      if (phone) writeFileSync(join(out, `${language}-gave-up.png`), await phone.driver.takeScreenshot(), "base64");
      throw error;
    } finally {
      await phone?.close();
      await program.stop();
    }
  }
  console.log(`screenshots in ${out}`);
} catch (error) {
  console.error(String(error.stack ?? error));
  process.exitCode = 1;
}
