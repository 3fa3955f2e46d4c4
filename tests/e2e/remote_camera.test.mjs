// Phone cameras seen by test phones (remote_camera_phone.mjs) over the remote server:
// the console hears a camera start, answers an offer that reaches only the owning
// device's sessions, keeps cameras while one of their device's sessions is open, and
// stops them when the device loses the camera permission.
import assert from "node:assert/strict";
import { test } from "./harness.mjs";
import { runPhoneScript } from "./remote_phone_run.mjs";

test("phone cameras: start, answer to the owner only, two sessions, permission taken away", { timeout: 180000 }, () => {
  const steps = runPhoneScript("remote_camera_phone.mjs");
  assert.equal(steps.error, undefined);

  assert.deepEqual(steps.started.result, { device_id: "phone-camera-cam1" });
  assert.deepEqual(steps.started.cameras, [{ device_id: "phone-camera-cam1", device_name: "Back camera", orientation: null }]);

  assert.deepEqual(steps.answered.offer, { device_id: "phone-camera-cam1", sdp: "v=0 offer", target: "operator" });
  assert.equal(steps.answered.command, null);
  assert.deepEqual(steps.answered.first.payload, { device_id: "cam1", sdp: "v=0 answer", target: "operator" });
  assert.equal(steps.answered.first.sameRevision, true, "the revision is unchanged");
  assert.equal(steps.answered.first.toOwner, true, "addressed to the owning device");
  assert.deepEqual(steps.answered.second, steps.answered.first.payload, "every session of the owner");
  assert.equal(steps.answered.bystanderAnswers, 0, "no other device");
  assert.deepEqual(steps.burst, { ok: 40, relayed: 40 }, "forty candidates at once are all relayed");
  assert.deepEqual(steps.missing, { error: "No active phone camera cam1" });

  assert.deepEqual(steps.sessions.kept, ["phone-camera-cam1", "phone-camera-cam2"]);
  assert.equal(steps.sessions.keptEvents, 0, "the first close stops nothing");
  assert.deepEqual(steps.sessions.gone, []);
  assert.deepEqual(steps.sessions.after, ["phone-cameras-changed", "phone-camera-stop", "phone-camera-stop"]);

  assert.deepEqual(steps.permission.events, ["phone-cameras-changed", "phone-camera-stop", "phone-camera-stop"]);
  assert.deepEqual(steps.permission.cameras, []);
});
