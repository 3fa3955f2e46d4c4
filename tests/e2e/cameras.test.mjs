// Cameras in the real program, with WebKit's mock capture devices: the web view lists a
// camera and gives a live track to our own page; the camera panel captures each camera once
// however many of its views show it, and Go Live sends a Camera item with the staging
// defaults. With QV_SHOTS=<folder> the panel's pictures are saved there for review.
import assert from "node:assert/strict";
import { test, before, after, invoke, switchToLabel, waitingFor } from "./harness.mjs";
import { screenshotSaver, startConsole, waitForScript } from "./console-helpers.mjs";

let session;
before(async () => {
  session = await startConsole({ env: { QUORVANE_MOCK_CAPTURE_DEVICES: "1" } });
});
after(async () => { await session?.stop(); });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shot = (name) => screenshotSaver(session, process.env.QV_SHOTS)(name);

const waitFor = (script, what, limitMs = 10000, ...args) => waitForScript(session, script, what, { limitMs, args });

/** Counts every capture the page asks for from here on. The count wraps getUserMedia on
 *  MediaDevices' prototype, which lives as long as the page: a property set on
 *  navigator.mediaDevices itself goes when the engine collects that object (nothing of the
 *  page holds it until the camera panel listens to it), and the next read of
 *  navigator.mediaDevices hands out a fresh one without the count. */
async function countCaptures() {
  await session.driver.executeScript(`
    window.__qvCaptures = [];
    if (window.__qvCountCapture) return;
    const original = MediaDevices.prototype.getUserMedia;
    window.__qvCountCapture = function (constraints) {
      window.__qvCaptures.push(constraints);
      return original.call(this, constraints);
    };
    MediaDevices.prototype.getUserMedia = window.__qvCountCapture;`);
}

/** The captures asked for since `countCaptures`; fails if the count is no longer in place. */
async function capturesAsked() {
  const { counting, asked } = await session.driver.executeScript(`return {
      counting: MediaDevices.prototype.getUserMedia === window.__qvCountCapture
        && navigator.mediaDevices.getUserMedia === window.__qvCountCapture,
      asked: window.__qvCaptures,
    };`);
  assert.ok(counting, "the page's capture count is no longer in place");
  return asked;
}

/** Clicks the camera panel's Go Live; answers what is on air once `arrived(live)` holds, and
 *  fails naming `what` when it never does. */
async function goLiveFromPanel(arrived, what) {
  await session.driver.executeScript(`[...document.querySelectorAll('section.camera-panel button')]
      .find((b) => b.textContent === 'Go Live').click();`);
  waitingFor(what);
  const until = Date.now() + 20000;
  let live = null;
  while (Date.now() < until) {
    const snapshot = await invoke(session, "presentation_snapshot");
    live = snapshot.ok ? snapshot.value.live : null;
    if (arrived(live)) return live;
    await sleep(100);
  }
  throw new Error(`${what} never went live (last on air: ${JSON.stringify(live)})`);
}

test("our page lists the mock camera and gets a live video track from it", async () => {
  await switchToLabel(session, "main");
  const result = await session.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    (async () => {
      const stream = await navigator.mediaDevices.getUserMedia({ video: true });
      const track = stream.getVideoTracks()[0];
      const state = track ? track.readyState : 'none';
      stream.getTracks().forEach((t) => t.stop());
      const inputs = (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === 'videoinput');
      return { state, inputs: inputs.map((d) => ({ id: d.deviceId, label: d.label })) };
    })().then(done, (error) => done({ error: String(error && error.name) + ': ' + String(error && error.message) }));`);
  assert.equal(result.error, undefined, result.error);
  assert.equal(result.state, "live");
  assert.ok(result.inputs.length >= 1, "no video input listed");
  assert.ok(result.inputs.every((input) => input.id && input.label), JSON.stringify(result.inputs));
});

test("one camera serves the preview and its A/B tile with one capture, and Go Live sends the defaults", async () => {
  await switchToLabel(session, "main");
  await countCaptures();
  await session.driver.executeScript("window.focus(); document.activeElement && document.activeElement.blur();");
  await session.driver.actions().keyDown("\uE009").sendKeys("t").keyUp("\uE009").perform();
  await waitFor("return !!document.getElementById('qv-dock-tab-camera');", "the Live Tools dock opened by Ctrl+T");
  await session.driver.executeScript("document.getElementById('qv-dock-tab-camera').click();");
  await waitFor("return !!document.querySelector('section.camera-panel');", "the camera panel in the dock");
  const selected = await waitFor(
    "const s = document.querySelector('select[aria-label=\"Selected camera\"]'); return s && s.value;",
    "a selected camera");
  // The Go Live button turns on once the preview's feed is connected.
  await waitFor(`return [...document.querySelectorAll('section.camera-panel button')]
      .some((b) => b.textContent === 'Go Live' && !b.disabled);`, "a connected preview");
  // Open the A/B tab: slot A holds the selected camera too.
  await session.driver.executeScript(`[...document.querySelectorAll('section.camera-panel [role=tab]')]
      .find((b) => b.textContent === 'A/B').click();`);
  const views = await waitFor(`
    const videos = [...document.querySelectorAll('section.camera-panel video[data-testid=camera-video]')]
      .filter((v) => v.srcObject);
    const ids = videos.map((v) => v.srcObject.id);
    return ids.length >= 2 ? ids : null;`, "two views with a stream");
  const asked = await capturesAsked();
  const captures = asked.map((c) => c && c.video && c.video.deviceId && c.video.deviceId.exact).filter(Boolean);
  assert.equal(captures.filter((id) => id === selected).length, 1,
               `captures of ${selected}: ${JSON.stringify(asked)}`);
  assert.equal(new Set(captures).size, captures.length, `a camera was opened twice: ${JSON.stringify(captures)}`);
  assert.ok(views.filter((id) => id === views[0]).length >= 2, `views do not share the stream: ${views}`);
  await shot("camera-panel-ab");

  const live = await goLiveFromPanel((onAir) => !!onAir, "the selected camera");
  assert.deepEqual(live, {
    type: "Camera",
    data: { deviceId: selected, opacity: 1, objectFit: "cover", mirrored: false, transition: "fade", transitionDuration: 0.4 },
  });
});

test("a phone camera's stream (a canvas standing in) plugs in like a local one and goes live unopened", async () => {
  await switchToLabel(session, "main");
  await waitFor("return !!document.querySelector('section.camera-panel');", "the camera panel left open by the test before");
  await session.driver.executeScript(`
    const canvas = document.createElement('canvas');
    canvas.width = 640; canvas.height = 360;
    const paint = canvas.getContext('2d');
    let frame = 0;
    window.__qvPhonePainter = setInterval(() => {
      paint.fillStyle = frame++ % 2 ? '#2f6fed' : '#35c98b';
      paint.fillRect(0, 0, 640, 360);
    }, 33);
    const stream = canvas.captureStream(30);
    window.__qvPhoneCameras.announce([{ device_id: 'phone-camera-e2e', device_name: 'Test phone', orientation: 'landscape' }]);
    window.__qvPhoneCameras.provide('phone-camera-e2e', stream);
    window.__qvPhoneCameras.state('phone-camera-e2e', 'connected');`);
  await countCaptures();
  await session.driver.executeScript(`[...document.querySelectorAll('section.camera-panel [role=tab]')]
      .find((b) => b.textContent === 'Sources').click();`);
  await waitFor(`const row = [...document.querySelectorAll('section.camera-panel .camera-source')]
      .find((b) => b.textContent.includes('Test phone'));
    if (row) row.click();
    return !!row;`, "the phone in the sources");
  await waitFor(`return [...document.querySelectorAll('section.camera-panel button')]
      .some((b) => b.textContent === 'Go Live' && !b.disabled);`, "the phone ready to go live");
  const shown = await session.driver.executeScript(`
    const video = document.querySelector('section.camera-panel .camera-preview video[data-testid=camera-video]');
    return video && video.srcObject ? video.srcObject.getVideoTracks().length : 0;`);
  assert.equal(shown, 1);
  await shot("camera-panel-phone");
  const live = await goLiveFromPanel((onAir) => onAir?.data?.deviceId === "phone-camera-e2e", "the phone camera");
  assert.equal(live?.data?.deviceId, "phone-camera-e2e");
  const captures = await capturesAsked();
  assert.equal(captures.length, 0, `a phone camera went through getUserMedia: ${JSON.stringify(captures)}`);
  await session.driver.executeScript("clearInterval(window.__qvPhonePainter);");
});

test("the panel's Snapshot stores a picture that the media library lists", async () => {
  await switchToLabel(session, "main");
  await waitFor(`return [...document.querySelectorAll('section.camera-panel button')]
      .some((b) => b.textContent === 'Snapshot' && !b.disabled);`, "the Snapshot button of the panel left open");
  await session.driver.executeScript(`[...document.querySelectorAll('section.camera-panel button')]
      .find((b) => b.textContent === 'Snapshot').click();`);
  waitingFor("the snapshot in list_media");
  const until = Date.now() + 20000;
  let listed = [];
  while (Date.now() < until) {
    const answer = await invoke(session, "list_media");
    assert.ok(answer.ok, answer.error);
    listed = answer.value;
    if (listed.some((item) => /^quorvane-snapshot-\d+\.png$/.test(item.name))) break;
    await sleep(100);
  }
  const snapshot = listed.find((item) => /^quorvane-snapshot-\d+\.png$/.test(item.name));
  assert.ok(snapshot, `no snapshot listed: ${JSON.stringify(listed)}`);
  assert.equal(snapshot.media_type, "Image");
  assert.ok(snapshot.path.startsWith(session.dataDir), snapshot.path);
});
