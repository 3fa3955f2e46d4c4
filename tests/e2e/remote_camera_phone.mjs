// Test phones offering cameras to `qv-call --serve` (which prints the console's camera
// events): a camera start announced to the console, an offer answered by the console
// and delivered to the owner's sessions only, cameras that outlive one of two sessions
// and go with the second, a burst of ICE candidates relayed whole, and the camera
// permission taken away from a device with two cameras. Prints one JSON line per step;
// remote_camera.test.mjs runs it.
//
//   node remote_camera_phone.mjs QV_CALL WORK_DIR
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { within, startProgram, openPhone } from "./remote_phone_kit.mjs";

const [qvCall, work] = process.argv.slice(2);
const host = "127.0.0.1";
const data = join(work, "data");
const companion = join(work, "companion");
mkdirSync(companion, { recursive: true });
writeFileSync(join(companion, "remote.html"), "<remote>");

const report = (step, value) => console.log(JSON.stringify({ step, value }));
const CAMERA_EVENTS = "phone-cameras-changed,phone-camera-stop,phone-camera-offer,phone-camera-ice,remote-device-event";
let commandNumber = 0;

try {
  const program = startProgram(qvCall, data, { QUORVANE_COMPANION_DIR: companion }, ["--events", CAMERA_EVENTS]);
  const status = await program.call("remote_enable", "remote_enable's status");
  const cert = JSON.parse(readFileSync(join(data, "remote_tls.json"), "utf8")).cert;

  const connect = async (first, what) => {
    const phone = openPhone(host, status.port, cert);
    await phone.opened;
    phone.socket.send(JSON.stringify(first));
    await phone.next((f) => f.kind === "snapshot", `the first snapshot of ${what}`);
    // One command, its answer awaited.
    phone.send = async (type, payload) => {
      const command_id = `c${++commandNumber}`;
      phone.socket.send(JSON.stringify({ command_id, type, payload }));
      return phone.next((f) => f.command_id === command_id, `the answer to ${type} from ${what}`);
    };
    return phone;
  };
  const pair = async (name, code) => {
    const phone = openPhone(host, status.port, cert);
    await phone.opened;
    phone.socket.send(JSON.stringify({ command_id: "p", type: "remote.pair", payload: { pairing_token: code, device_name: name } }));
    const reply = await phone.next((f) => f.command_id === "pair", `the pairing reply of ${name}`);
    phone.socket.close();
    await within(phone.closed, `${name}'s close after pairing`);
    return reply.result;
  };
  const disconnected = (name) =>
    program.event("remote-device-event", `the console to hear ${name} disconnect`,
      (p) => p.event === "disconnected" && p.device_name === name);
  const cameraEvents = () => program.seen.filter((e) => e.qv_event.startsWith("phone-camera")).map((e) => e.qv_event);

  const camera = await pair("Camera phone", status.pairing_code);
  const fresh = await program.call("remote_regenerate_pairing", "a second pairing code");
  const other = await pair("Other phone", fresh.pairing_code);
  for (const id of [camera.device_id, other.device_id]) {
    await program.call(`remote_set_role {"deviceId":"${id}","role":"operator"}`, "remote_set_role");
  }
  await disconnected("Camera phone");
  await disconnected("Other phone");

  const first = await connect({ command_id: "a", type: "remote.authenticate", payload: { device_token: camera.device_token } }, "the camera phone");
  const second = await connect({ command_id: "a", type: "remote.authenticate", payload: { device_token: camera.device_token } }, "its second session");
  const bystander = await connect({ command_id: "a", type: "remote.authenticate", payload: { device_token: other.device_token } }, "the other phone");

  const started = await first.send("camera.start", { device_id: "  cam1 ", device_name: "Back camera", facing_mode: "environment" });
  const changed = await program.event("phone-cameras-changed", "the console to hear of the camera");
  report("started", { result: started.result, cameras: changed.payload.cameras });

  const offered = await first.send("camera.offer", { device_id: "cam1", sdp: "v=0 offer" });
  const offer = await program.event("phone-camera-offer", "the console to hear the offer");
  const revision = offered.revision;
  const answered = await program.call(
    `phone_camera_answer ${JSON.stringify({ deviceId: offer.payload.device_id, sdp: "v=0 answer", target: offer.payload.target })}`,
    "phone_camera_answer");
  const atFirst = await first.next((f) => f.kind === "camera.answer", "the answer at the camera's session");
  const atSecond = await second.next((f) => f.kind === "camera.answer", "the answer at the camera's second session");
  // A change for everyone after the answer: the bystander's frames up to it hold no answer.
  await first.send("remote.request_control", null);
  await bystander.next((f) => f.kind === "controller.changed" && f.payload?.controller_state?.kind === "held", "the bystander to hear of the controller");
  report("answered", {
    offer: offer.payload,
    command: answered,
    first: { payload: atFirst.payload, sameRevision: atFirst.revision === revision, toOwner: atFirst.target_device_id === camera.device_id },
    second: atSecond.payload,
    bystanderAnswers: bystander.frames.filter((f) => f.kind?.startsWith("camera.")).length,
  });
  // Candidates one after another as fast as the answers come, as a phone gathers them:
  // far more than 20 within a second, and none is held back.
  const burst = [];
  for (let n = 0; n < 40; n++) {
    burst.push(await first.send("camera.ice",
      { device_id: "cam1", candidate: `candidate:${n} 1 udp 1 10.0.0.1 ${9000 + n} typ host`, sdp_mid: "0", sdp_m_line_index: 0 }));
  }
  await program.event("phone-camera-ice", "the last candidate at the console", (p) => p.candidate.startsWith("candidate:39 "));
  report("burst", { ok: burst.filter((a) => a.ok).length, relayed: program.seen.filter((e) => e.qv_event === "phone-camera-ice").length });
  const missing = await program.call(`phone_camera_answer {"deviceId":"cam1","sdp":"x","target":"operator"}`, "phone_camera_answer of a bare id");
  report("missing", missing);

  await first.send("camera.start", { device_id: "cam2", device_name: "Front camera" });
  await program.event("phone-cameras-changed", "the second camera");
  const before = cameraEvents().length;
  first.socket.close();
  await within(first.closed, "the first session's close");
  await disconnected("Camera phone");
  const kept = await program.call("list_phone_cameras", "the cameras after the first close");
  const keptEvents = cameraEvents().length - before;
  second.socket.close();
  await within(second.closed, "the second session's close");
  await disconnected("Camera phone");
  const gone = await program.event("phone-cameras-changed", "the cameras to go with the last session");
  await program.event("phone-camera-stop", "the first camera's stop");
  await program.event("phone-camera-stop", "the second camera's stop");
  report("sessions", { kept: kept.map((c) => c.device_id), keptEvents, gone: gone.payload.cameras, after: cameraEvents().slice(before) });

  // The other phone offers two cameras and loses the camera permission.
  for (const id of ["left", "right"]) {
    await bystander.send("camera.start", { device_id: id, device_name: id });
    await program.event("phone-cameras-changed", `the camera ${id}`);
  }
  const mark = cameraEvents().length;
  await program.call(
    `remote_set_permissions {"deviceId":"${other.device_id}","permissions":{"scripture":true,"song":true,"camera":false,"lower_third":true,"presentation":true}}`,
    "remote_set_permissions");
  const ended = await within(bystander.closed, "the other phone's session to end");
  await disconnected("Other phone");
  const left = await program.call("list_phone_cameras", "the cameras after the permission went");
  report("permission", { events: cameraEvents().slice(mark), cameras: left, closed: ended.code });

  await program.call("remote_disable", "remote_disable");
  await program.end();
  process.exit(0);
} catch (error) {
  report("error", String(error.stack ?? error.message ?? error));
  process.exit(1);
}
