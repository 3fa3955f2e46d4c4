// Time from a phone's "Start camera" to the phone's first picture painted in the console's
// camera preview, split into its steps, over several starts (not run by CI). The phone is
// headless Chromium with its fake camera on the companion page, as in the end-to-end camera
// test; the console is the real program; both meet on a private test LAN (10.200.0.2/24 and
// 10.200.0.3/24 on a veth pair, no default route) in a network namespace of their own.
//
// Before the rounds the phone's camera is started once, sent live in the shown output window
// and stopped; it stays the live item, so each start also brings its picture to the output.
// Each round taps Start camera, waits for the picture in the preview and in the output, then
// taps Stop camera and waits until the console lists no camera; the rounds keep within the
// program's limit of control commands a minute (a start and a stop are two), so long runs
// pause between some.
// Steps, in milliseconds from the tap (one wall clock: the phone and the program run on this
// machine):
//   camera     the phone's getUserMedia answered
//   offer      the phone's offer set (createOffer done)
//   answer     the program's answer reached the phone
//   ice        the phone's ICE connected
//   dtls       the phone's connection connected (DTLS done: media may flow)
//   packet     the phone's first video packet sent (its statistics, looked at every 5 ms)
//   sent       the phone's first whole frame sent
//   keyFrame   the first bytes of the camera's frames reached the console's window
//   decoded    the console's decoder gave its first picture
//   painted    that picture drawn on the feed's canvas
//   early      that picture copied into the preview's first-picture canvas (before its <video>
//              has one)
//   shown      the preview's <video> has a picture (videoWidth > 0; looked at every 10 ms)
//   picture    the first picture in the preview: the earlier of early and shown
//   outPainted the output window's own feed painted its first picture
//   outEarly   that picture copied into the output's first-picture canvas
//   outShown   the output's <video> has a picture (looked at every 10 ms)
//   output     the first picture in the output window: the earlier of outEarly and outShown
// Printed: each round, then p50/p95 of each step and of the whole.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" taskset -c 0-5 node bench/phone_camera/first_picture.mjs [rounds] [load]
// `load`: that many busy processes on cores 0-5 while the rounds run (0 by default). Needs
// root (a network namespace), chromium and chromium-driver, and scripts/setup.sh's build;
// QUORVANE_BIN names another program.
import { spawn, spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const self = fileURLToPath(import.meta.url);
const e2e = join(here, "../../tests/e2e");
const ROUNDS = Number(process.argv[2] ?? 8);
const LOAD = Number(process.argv[3] ?? 0);
const INSIDE = process.argv[4] === "--inside";
const LAN_HOST = "10.200.0.2";
const TEST_LAN =
  "ip link set lo up && ip link add qv0 type veth peer name qv1 && ip addr add 10.200.0.2/24 dev qv0 && " +
  "ip addr add 10.200.0.3/24 dev qv1 && ip link set qv0 up && ip link set qv1 up && ";
const STEPS = ["camera", "offer", "answer", "ice", "dtls", "packet", "sent", "keyFrame", "decoded", "painted", "early",
               "shown", "picture", "outPainted", "outEarly", "outShown", "output"];

if (!INSIDE) {
  // Outside: the load, then this script again inside a network namespace of its own.
  const busy = [];
  for (let index = 0; index < LOAD; index++) {
    busy.push(spawn("taskset", ["-c", "0-5", "sh", "-c", "while :; do :; done"], { stdio: "ignore" }));
  }
  const run = spawnSync("unshare", ["-n", "sh", "-c", TEST_LAN + 'exec "$0" "$@"', process.execPath, self,
                                    String(ROUNDS), String(LOAD), "--inside"],
                        { stdio: "inherit", timeout: 60000 + ROUNDS * 60000 });
  for (const child of busy) child.kill("SIGKILL");
  console.log(`load average after the rounds: ${readFileSync("/proc/loadavg", "utf8").trim()}`);
  process.exit(run.status ?? 1);
}

const { invoke, switchToLabel } = await import(join(e2e, "harness.mjs"));
const { startConsole, waitForScript } = await import(join(e2e, "console-helpers.mjs"));
const { openPhone, until } = await import(join(e2e, "companion-browser.mjs"));

// The phone's marks: prototype wrappers, so they hold whenever the page made its functions.
const PHONE_MARKS = `
  window.__qvMarks = {};
  if (!window.__qvWrapped) {
    window.__qvWrapped = true;
    const mark = (name) => { window.__qvMarks[name] ??= Date.now(); };
    const media = MediaDevices.prototype.getUserMedia;
    MediaDevices.prototype.getUserMedia = async function (...args) {
      const stream = await media.apply(this, args);
      mark("camera");
      return stream;
    };
    const proto = RTCPeerConnection.prototype;
    const setLocal = proto.setLocalDescription;
    proto.setLocalDescription = function (...args) {
      const peer = this;
      peer.addEventListener("iceconnectionstatechange", () => {
        if (peer.iceConnectionState === "connected" || peer.iceConnectionState === "completed") mark("ice");
      });
      peer.addEventListener("connectionstatechange", () => {
        if (peer.connectionState !== "connected") return;
        mark("dtls");
        // What the phone has sent, looked at every 5 ms until its first whole frame is out.
        const look = async () => {
          for (const report of (await peer.getStats()).values()) {
            if (report.type !== "outbound-rtp" || report.kind !== "video") continue;
            if (report.packetsSent > 0) mark("packet");
            if (report.framesSent > 0) {
              // The first frame's width and the encoder's target then: a low start rate
              // shows as a smaller first picture.
              window.__qvMarks.firstWidth ??= report.frameWidth;
              window.__qvMarks.startKbps ??= Math.round((report.targetBitrate ?? 0) / 1000);
              return mark("sent");
            }
          }
          if (peer.connectionState === "connected") setTimeout(look, 5);
        };
        look();
      });
      return setLocal.apply(this, args).then((value) => { mark("offer"); return value; });
    };
    const setRemote = proto.setRemoteDescription;
    proto.setRemoteDescription = function (...args) { mark("answer"); return setRemote.apply(this, args); };
  }`;

// The console's marks: the camera's frames read through fetch, the decoder, the canvas.
const CONSOLE_MARKS = `
  window.__qvMarks = {};
  if (!window.__qvWrapped) {
    window.__qvWrapped = true;
    const mark = (name) => { window.__qvMarks[name] ??= Date.now(); };
    const plainFetch = window.fetch;
    window.fetch = async function (input, init) {
      const response = await plainFetch.call(this, input, init);
      if (!String(input && input.url ? input.url : input).includes("~phone-camera") || !response.body) return response;
      const marked = response.body.pipeThrough(new TransformStream({
        transform(chunk, controller) { if (chunk.byteLength) mark("keyFrame"); controller.enqueue(chunk); },
      }));
      return new Response(marked, { status: response.status, statusText: response.statusText, headers: response.headers });
    };
    const Decoder = window.VideoDecoder;
    window.VideoDecoder = class extends Decoder {
      constructor(init) { super({ ...init, output: (frame) => { mark("decoded"); init.output(frame); } }); }
    };
    const draw = CanvasRenderingContext2D.prototype.drawImage;
    CanvasRenderingContext2D.prototype.drawImage = function (image, ...rest) {
      const result = draw.call(this, image, ...rest);
      if (typeof VideoFrame !== "undefined" && image instanceof VideoFrame) mark("painted");
      else if (image instanceof HTMLCanvasElement && this.canvas.closest("section.camera-panel .camera-preview"))
        mark("early");
      return result;
    };
  }`;

// The output window's marks: its feed's first painting, the copy into the first-picture
// canvas and the first picture of its <video>, looked at every 10 ms by the page itself (one
// driver cannot wait in two windows at once).
const OUTPUT_MARKS = `
  window.__qvMarks = {};
  const mark = (name) => { window.__qvMarks[name] ??= Date.now(); };
  if (!window.__qvWrapped) {
    window.__qvWrapped = true;
    const draw = CanvasRenderingContext2D.prototype.drawImage;
    CanvasRenderingContext2D.prototype.drawImage = function (image, ...rest) {
      const result = draw.call(this, image, ...rest);
      const marks = window.__qvMarks;
      if (typeof VideoFrame !== "undefined" && image instanceof VideoFrame) marks.outPainted ??= Date.now();
      else if (image instanceof HTMLCanvasElement && this.canvas.dataset.testid === "camera-first-picture")
        marks.outEarly ??= Date.now();
      return result;
    };
  }
  const until = Date.now() + 28000;
  const look = () => {
    const video = [...document.querySelectorAll("video[data-testid=camera-video]")]
      .find((v) => v.srcObject && v.srcObject.active && v.videoWidth > 0);
    if (video) return mark("outShown");
    if (Date.now() < until) setTimeout(look, 10);
  };
  look();`;

const percentile = (values, share) => {
  const sorted = values.filter((value) => Number.isFinite(value)).sort((a, b) => a - b);
  if (!sorted.length) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil(share * sorted.length) - 1)];
};

const buttonNamed = (phone, name) => until(`the ${name} button`, async () => {
  const found = await phone.driver.executeScript(
    `return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === arguments[0]);`, name);
  return found;
});
// The program lets a device send 30 control commands (camera.start and camera.stop among them)
// a minute and refuses the rest: every tap waits, outside the timed steps, until one more fits.
const RATE_LIMIT = { commands: 28, windowMs: 61000 };
const commandsSent = [];
const pace = async () => {
  for (;;) {
    while (commandsSent.length && Date.now() - commandsSent[0] > RATE_LIMIT.windowMs) commandsSent.shift();
    if (commandsSent.length < RATE_LIMIT.commands) break;
    await new Promise((done) => setTimeout(done, commandsSent[0] + RATE_LIMIT.windowMs - Date.now() + 10));
  }
  commandsSent.push(Date.now());
};
const tap = (phone, name) => phone.driver.executeScript(
  `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]).click();`, name);

let session;
let phone;
let status = 0;
try {
  session = await startConsole();
  const enabled = await invoke(session, "remote_enable");
  if (!enabled.ok) throw new Error(`remote_enable: ${enabled.error}`);
  const { port, pairing_code: code } = enabled.value;
  const cert = JSON.parse(readFileSync(join(session.dataDir, "remote_tls.json"), "utf8")).cert;
  phone = await openPhone("the camera phone", {
    width: 640,
    height: 900,
    trust: cert,
    args: ["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"],
  });
  await phone.driver.get(`https://${LAN_HOST}:${port}/remote#pair=${code}`);
  await until("the live card after pairing", () => phone.text("[data-testid='live-item']").then(() => true));
  const device = (await invoke(session, "remote_status")).value.devices[0];
  const role = await invoke(session, "remote_set_role", { deviceId: device.id, role: "operator" });
  if (!role.ok) throw new Error(`remote_set_role: ${role.error}`);
  await until("the phone's Camera tab", () => phone.driver.executeScript(`
    const tab = [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.trim() === 'Camera');
    if (tab) tab.click();
    return !!tab;`));
  await buttonNamed(phone, "Start camera");

  // The console's camera panel, open on its sources, as the operator has it.
  await switchToLabel(session, "main");
  const console_ = { label: "main", limitMs: 30000 };
  await session.driver.executeScript("window.focus(); document.activeElement && document.activeElement.blur();");
  await session.driver.actions().keyDown("\uE009").sendKeys("t").keyUp("\uE009").perform();
  await waitForScript(session, "return !!document.getElementById('qv-dock-tab-camera');", "the Live Tools dock", console_);
  await session.driver.executeScript("document.getElementById('qv-dock-tab-camera').click();");
  await waitForScript(session, "return !!document.querySelector('section.camera-panel');", "the camera panel", console_);
  await session.driver.executeScript(`[...document.querySelectorAll('section.camera-panel [role=tab]')]
      .find((b) => b.textContent === 'Sources').click();`);
  await session.driver.manage().setTimeouts({ script: 30000 });

  // The phone's camera live in the shown output window, then stopped: the item stays live.
  await pace();
  await tap(phone, "Start camera");
  await waitForScript(session, `
    const row = [...document.querySelectorAll('section.camera-panel .camera-source')].find((b) => /phone/i.test(b.textContent));
    if (row && !row.classList.contains('is-selected')) row.click();
    const live = [...document.querySelectorAll('section.camera-panel button')]
      .find((b) => b.textContent === 'Go Live' && !b.disabled);
    return !!row && !!live;`, "the phone's camera ready to go live", console_);
  const output = await invoke(session, "toggle_output_window");
  if (!output.ok) throw new Error(`toggle_output_window: ${output.error}`);
  await session.driver.executeScript(`[...document.querySelectorAll('section.camera-panel button')]
      .find((b) => b.textContent === 'Go Live').click();`);
  await until("the phone camera on air", async () => {
    const live = (await invoke(session, "presentation_snapshot")).value?.live;
    return live?.type === "Camera" && String(live.data?.deviceId).startsWith("phone-camera-");
  });
  await waitForScript(session, "return [...document.querySelectorAll('video')].some((v) => v.srcObject && v.videoWidth > 0);",
                      "the phone's picture in the output window", { label: "output", limitMs: 30000 });
  await switchToLabel(session, "main");
  await buttonNamed(phone, "Stop camera");
  await pace();
  await tap(phone, "Stop camera");
  await until("the console without the camera",
              async () => ((await invoke(session, "list_phone_cameras")).value ?? []).length === 0);
  await buttonNamed(phone, "Start camera");

  const rounds = [];
  for (let round = 0; round < ROUNDS; round++) {
    await pace();
    await switchToLabel(session, "output");
    await waitForScript(session, `return ![...document.querySelectorAll('video')].some((v) => v.srcObject && v.srcObject.active);`,
                        "the output without the last round's stream", { label: "output", limitMs: 10000 });
    await session.driver.executeScript(OUTPUT_MARKS);
    await switchToLabel(session, "main");
    await session.driver.executeScript(CONSOLE_MARKS);
    await phone.driver.executeScript(PHONE_MARKS);
    const shown = session.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      const until = Date.now() + 28000;
      const look = () => {
        const row = [...document.querySelectorAll('section.camera-panel .camera-source')]
          .find((b) => /phone/i.test(b.textContent) && !b.classList.contains('is-selected'));
        if (row && row.dataset.qvClicked !== String(${round})) { row.dataset.qvClicked = String(${round}); row.click(); }
        const video = document.querySelector('section.camera-panel .camera-preview video[data-testid=camera-video]');
        // The picture of this round's feed, not a stream the last round left.
        if (window.__qvMarks.painted && video && video.srcObject && video.srcObject.active && video.videoWidth > 0)
          return done(Date.now());
        if (Date.now() > until) return done(null);
        setTimeout(look, 10);
      };
      look();`);
    const tappedAt = Date.now();
    await tap(phone, "Start camera");
    const shownAt = await shown;
    if (!shownAt) {
      // How far the picture came, and what the preview held, say where it stopped.
      const phoneMarks = await phone.driver.executeScript("return window.__qvMarks;");
      const consoleMarks = await session.driver.executeScript(`return { ...window.__qvMarks, preview: (() => {
          const video = document.querySelector('section.camera-panel .camera-preview video[data-testid=camera-video]');
          return video ? { active: !!video.srcObject?.active, width: video.videoWidth, ready: video.readyState } : null;
        })() };`);
      const reached = { ...phoneMarks, ...consoleMarks };
      for (const step of STEPS) if (typeof reached[step] === "number") reached[step] -= tappedAt;
      throw new Error(`round ${round + 1}: the phone's picture never showed in the console's preview: ${JSON.stringify(reached)}`);
    }
    const phoneMarks = await phone.driver.executeScript("return window.__qvMarks;");
    const consoleMarks = await session.driver.executeScript("return window.__qvMarks;");
    await switchToLabel(session, "output");
    const outputMarks = await waitForScript(session, "return window.__qvMarks.outShown ? window.__qvMarks : null;",
                                            "the phone's picture in the output window", { label: "output", limitMs: 30000 });
    await switchToLabel(session, "main");
    const marks = { ...phoneMarks, ...consoleMarks, ...outputMarks, shown: shownAt };
    marks.picture = Math.min(marks.early ?? Infinity, shownAt);
    marks.output = Math.min(marks.outEarly ?? Infinity, marks.outShown);
    const steps = Object.fromEntries(STEPS.map((step) => [step, marks[step] ? marks[step] - tappedAt : NaN]));
    rounds.push(steps);
    console.log(`round ${round + 1}: ${STEPS.map((step) => `${step} ${steps[step]}`).join(", ")}` +
                ` (first frame ${marks.firstWidth} px wide, encoder target ${marks.startKbps} kbit/s)`);

    await buttonNamed(phone, "Stop camera");
    await pace();
    await tap(phone, "Stop camera");
    await until("the console without the camera",
                async () => ((await invoke(session, "list_phone_cameras")).value ?? []).length === 0);
    await waitForScript(session, `return !document.querySelector(
        'section.camera-panel .camera-preview video[data-testid=camera-video]')?.srcObject?.active;`,
                        "the preview without the phone's stream", console_);
    await buttonNamed(phone, "Start camera");
  }

  console.log(`\nphone camera, Start camera to the first picture in the console and the output (${ROUNDS} rounds, ` +
              `${LOAD} busy processes on cores 0-5), ms from the tap:`);
  console.log("step       p50    p95");
  for (const step of STEPS) {
    const values = rounds.map((r) => r[step]);
    console.log(`${step.padEnd(9)} ${String(percentile(values, 0.5)).padStart(5)}  ${String(percentile(values, 0.95)).padStart(5)}`);
  }
} catch (error) {
  console.error(String(error?.stack ?? error));
  status = 1;
} finally {
  await phone?.close().catch(() => undefined);
  await session?.stop().catch(() => undefined);
}
process.exit(status);
