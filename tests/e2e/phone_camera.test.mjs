// A real phone camera in the real program: Chromium's fake camera, sent by the companion
// page's camera mode over WebRTC on a private test LAN, answered by the program and shown
// by the console and the output window (phone_camera_run.mjs does the steps inside a
// network namespace of its own; this file checks what it reports).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { test, waitingFor } from "./harness.mjs";
import { chromium } from "./companion-browser.mjs";
import { canIsolate } from "./remote_phone_run.mjs";

const here = dirname(fileURLToPath(import.meta.url));
// Two addresses on a veth pair and no default route: the phone and the program meet on a
// LAN, and no camera traffic can leave it.
const TEST_LAN =
  "ip link set lo up && ip link add qv0 type veth peer name qv1 && ip addr add 10.200.0.2/24 dev qv0 && " +
  "ip addr add 10.200.0.3/24 dev qv1 && ip link set qv0 up && ip link set qv1 up && ";

test("a phone's camera is answered by the program, listed connected, goes live in the output, and goes when stopped or switched off", {
  timeout: 300000,
  skip: (!canIsolate && "needs root and unshare") || (!chromium && "chromium and chromium-driver are not installed"),
}, () => {
  waitingFor("the phone camera's run in its own network");
  const run = spawnSync("unshare", ["-n", "sh", "-c", TEST_LAN + 'exec "$0" "$@"', process.execPath,
                                    resolve(here, "phone_camera_run.mjs")],
                        { encoding: "utf8", timeout: 280000, cwd: here, env: process.env });
  const steps = Object.fromEntries((run.stdout ?? "").trim().split("\n").filter((line) => line.startsWith("{"))
    .map((line) => JSON.parse(line)).map((r) => [r.step, r.value]));
  assert.equal(steps.error, undefined, `${steps.error}\n${run.stderr ?? ""}`);
  assert.equal(run.status, 0, run.stderr);

  // A connected phone is "Live" among the sources, and only then may go live.
  assert.match(steps.listed.source, /Live/, steps.listed.text);
  assert.match(steps.listed.figures, /\d+ fps/);
  console.log(`camera start to picture in the console's preview: ${steps.listed.startToPreviewMs} ms`);
  console.log(`output video frames over two seconds: ${steps.live.videoFrames.join(" -> ")}`);

  assert.match(steps.live.cameraId, /^phone-camera-/);
  for (const lit of steps.live.lit) assert.ok(lit > 0.2, `the output is mostly black: ${steps.live.lit}`);
  assert.ok(steps.live.changed > 0.001, `the output did not change between two pictures: ${steps.live.changed}`);

  console.log(`camera stop to the output without its stream: ${steps.stopped.ms} ms`);
  assert.deepEqual(steps.disabled, { ok: true, cameras: [] });
});
