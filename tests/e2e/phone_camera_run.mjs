// A phone camera end to end, run by phone_camera.test.mjs inside a network namespace of its
// own that holds a private test LAN (10.200.0.2/24 and 10.200.0.3/24 on a veth pair, no
// default route), so nothing can leave it. The console is the real program on the test
// display; the phone is headless Chromium with its fake camera, trusting only the remote
// server's certificate. The phone pairs from the QR link, is made an operator (which gives
// it the camera), and starts the companion page's camera mode; the program answers its
// offer and streams the frames to the windows. Prints one JSON line per step; a step that
// gives up says what it waited for.
//
//   node phone_camera_run.mjs      (QUORVANE_BIN names the program, as for every e2e test)
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { appLog, invoke, switchToLabel, waitingFor } from "./harness.mjs";
import { startConsole, waitForScript } from "./console-helpers.mjs";
import { openPhone, until } from "./companion-browser.mjs";
import { decodePng, nonBlackPixels } from "./png.mjs";

const LAN_HOST = "10.200.0.2";
const report = (step, value) => console.log(JSON.stringify({ step, value }));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let session;
let phone;
try {
  session = await startConsole();
  const console_ = { label: "main", limitMs: 30000 };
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
  waitingFor("the phone to pair");
  await phone.driver.get(`https://${LAN_HOST}:${port}/remote#pair=${code}`);
  await until("the live card after pairing", () => phone.text("[data-testid='live-item']").then(() => true));
  const status = await invoke(session, "remote_status");
  const device = status.value.devices[0];
  const role = await invoke(session, "remote_set_role", { deviceId: device.id, role: "operator" });
  if (!role.ok) throw new Error(`remote_set_role: ${role.error}`);
  report("paired", { devices: status.value.devices.length });

  // The role change ends the phone's session; the page comes back with its token and,
  // with the camera permission, a Camera tab.
  const cameraTab = await until("the phone's Camera tab", async () => {
    const tabs = await phone.driver.findElements(By.css("[role=tab]"));
    for (const tab of tabs) if ((await tab.getText()) === "Camera") return tab;
    return null;
  });
  await cameraTab.click();
  const start = await until("the Start camera button", async () => {
    const buttons = await phone.driver.findElements(By.css("button"));
    for (const button of buttons) if ((await button.getText()) === "Start camera") return button;
    return null;
  });
  // The console's camera panel is open on its sources before the phone starts, so the time
  // from the tap to the first picture in the preview is the program's and the pages' alone.
  await switchToLabel(session, "main");
  await session.driver.executeScript("window.focus(); document.activeElement && document.activeElement.blur();");
  await session.driver.actions().keyDown("\uE009").sendKeys("t").keyUp("\uE009").perform();
  await waitForScript(session, "return !!document.getElementById('qv-dock-tab-camera');",
                      "the Live Tools dock opened by Ctrl+T", console_);
  await session.driver.executeScript("document.getElementById('qv-dock-tab-camera').click();");
  await waitForScript(session, "return !!document.querySelector('section.camera-panel');", "the camera panel", console_);
  await session.driver.executeScript(`[...document.querySelectorAll('section.camera-panel [role=tab]')]
      .find((b) => b.textContent === 'Sources').click();`);
  await session.driver.manage().setTimeouts({ script: 30000 });
  waitingFor("the phone's first picture in the console's preview");
  const firstPicture = session.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    const until = Date.now() + 28000;
    const look = () => {
      const row = [...document.querySelectorAll('section.camera-panel .camera-source')]
        .find((b) => /phone/i.test(b.textContent) && !b.classList.contains('is-selected'));
      if (row && !row.dataset.qvClicked) { row.dataset.qvClicked = '1'; row.click(); }
      const video = document.querySelector('section.camera-panel .camera-preview video[data-testid=camera-video]');
      if (video && video.srcObject && video.videoWidth > 0) return done(Date.now());
      if (Date.now() > until) return done(null);
      setTimeout(look, 10);
    };
    look();`);
  const startedAt = Date.now();
  await start.click();
  const pictureAt = await firstPicture;
  if (!pictureAt) throw new Error("the phone's picture never showed in the console's preview");
  const phoneStatus = await phone.shows("[data-testid='camera-status']", "The console receives this camera.",
                                        "the phone to say the console receives its camera");
  const phoneName = (await invoke(session, "list_phone_cameras")).value?.[0]?.device_name;
  if (!phoneName) throw new Error("the console lists no phone camera after the phone started it");
  const listed = await waitForScript(session, `
    const panel = document.querySelector('section.camera-panel');
    const figures = panel.querySelector('.camera-figures');
    const live = [...panel.querySelectorAll('button')].some((b) => b.textContent === 'Go Live' && !b.disabled);
    const text = panel.textContent;
    const row = [...panel.querySelectorAll('.camera-source')].find((b) => b.textContent.includes(arguments[0]));
    return live && row && figures && /[1-9]\\d* fps/.test(figures.textContent)
      ? { figures: figures.textContent, source: row.textContent, text: text.slice(0, 400) } : null;`,
    "the phone connected, with its figures, ready to go live", { ...console_, args: [phoneName] });
  report("listed", { ...listed, phoneStatus, startToPreviewMs: pictureAt - startedAt });

  // Go Live: the output window (shown) has frames of the phone that change and are not black.
  const shown = await invoke(session, "toggle_output_window");
  if (!shown.ok) throw new Error(`toggle_output_window: ${shown.error}`);
  await session.driver.executeScript(`[...document.querySelectorAll('section.camera-panel button')]
      .find((b) => b.textContent === 'Go Live').click();`);
  const cameraId = await until("the phone camera on air", async () => {
    const snapshot = await invoke(session, "presentation_snapshot");
    const live = snapshot.ok ? snapshot.value.live : null;
    return live?.type === "Camera" && String(live.data?.deviceId).startsWith("phone-camera-") && live.data.deviceId;
  });
  await switchToLabel(session, "output");
  await waitForScript(session, `return [...document.querySelectorAll('video')].some((v) => v.srcObject && v.videoWidth > 0);`,
                      "the phone's picture in the output window", { label: "output", limitMs: 30000 });
  const frames = () => session.driver.executeScript(`const v = [...document.querySelectorAll('video')].find((v) => v.srcObject);
    return v && v.getVideoPlaybackQuality ? v.getVideoPlaybackQuality().totalVideoFrames : null;`);
  const framesBefore = await frames();
  const pictures = [];
  for (let index = 0; index < 4; index++) {
    if (index) await sleep(500);
    const shot = Buffer.from(await session.driver.takeScreenshot(), "base64");
    if (process.env.QV_SHOTS) writeFileSync(join(process.env.QV_SHOTS, `phone-camera-output-${index}.png`), shot);
    pictures.push(decodePng(shot));
  }
  const changes = pictures.slice(1).map((picture, index) =>
    picture.pixels.reduce((count, value, at) => count + (value !== pictures[index].pixels[at] ? 1 : 0), 0) / picture.pixels.length);
  report("live", {
    cameraId,
    lit: pictures.map((picture) => nonBlackPixels(picture) / (picture.width * picture.height)),
    changed: Math.max(...changes),
    changes,
    videoFrames: [framesBefore, await frames()],
  });

  // camera.stop (the phone's Stop): the output loses the stream within a second.
  const stop = await until("the Stop camera button", async () => {
    const buttons = await phone.driver.findElements(By.css("button"));
    for (const button of buttons) if ((await button.getText()) === "Stop camera") return button;
    return null;
  });
  await stop.click();
  const stoppedAt = Date.now();
  await waitForScript(session, `return ![...document.querySelectorAll('video')].some((v) => v.srcObject && v.srcObject.active &&
      v.srcObject.getVideoTracks().some((t) => t.readyState === 'live'));`,
                      "the output to drop the phone's stream", { label: "output", limitMs: 10000 });
  report("stopped", { ms: Date.now() - stoppedAt });

  // Started again, then the remote control switched off: every camera goes.
  await (await until("the Start camera button again", async () => {
    const buttons = await phone.driver.findElements(By.css("button"));
    for (const button of buttons) if ((await button.getText()) === "Start camera") return button;
    return null;
  })).click();
  await switchToLabel(session, "main");
  try {
    await until("the camera listed again", async () => ((await invoke(session, "list_phone_cameras")).value ?? []).length > 0);
  } catch (error) {
    report("diag", { status: await phone.text("[data-testid='camera-status']").catch(() => null),
                     error: await phone.text("[data-testid='camera-error']").catch(() => null),
                     buttons: await Promise.all((await phone.driver.findElements(By.css("button"))).map((b) => b.getText())) });
    throw error;
  }
  await switchToLabel(session, "main");
  const disabled = await invoke(session, "remote_disable");
  const cameras = await invoke(session, "list_phone_cameras");
  report("disabled", { ok: disabled.ok, cameras: cameras.value });
} catch (error) {
  report("error", String(error?.stack ?? error));
} finally {
  if (session && process.env.QV_SHOTS) writeFileSync(join(process.env.QV_SHOTS, "phone-camera-app.log"), appLog(session));
  await phone?.close().catch(() => undefined);
  await session?.stop().catch(() => undefined);
}
