// A phone's take is the console's take: a song whose style is the lower third, sent live
// from a phone (a WebSocket paired with the console's code, given the song permission
// and control), shows its first lines as the lyric lower third in the output window.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test, before, after, invoke, switchToLabel, waitUntil } from "./harness.mjs";
import { startConsole, waitForConsole } from "./console-helpers.mjs";
import { openPhone } from "./remote_phone_kit.mjs";

const LIMIT_MS = 30000;
const SONG = {
  id: "",
  title: "Amazing Grace",
  style: "LowerThird",
  sections: [{ id: "v1", label: "Verse 1", lines: ["Amazing grace how sweet the sound", "That saved a wretch like me"] }],
};
let session;
let dataHome;
let phone;

before(async () => {
  session = await startConsole({ prepare: (home) => void (dataHome = home) });
  await waitForConsole(session);
});

after(async () => {
  phone?.socket.close();
  if (!session) return;
  await invoke(session, "remote_disable").catch(() => undefined);
  await session.stop();
});

async function ok(name, args) {
  const answer = await invoke(session, name, args);
  assert.ok(answer.ok, `${name}: ${answer.error}`);
  return answer.value;
}

test("a lower-third song sent live from a phone shows its lyrics on the output", { timeout: 200000 }, async () => {
  await switchToLabel(session, "main");
  const status = await ok("remote_enable");
  const song = await ok("save_song", { song: SONG });

  const cert = JSON.parse(readFileSync(join(dataHome, "io.quorvane.app", "remote_tls.json"), "utf8")).cert;
  // Paired, the phone comes back with its token, as a phone does after pairing.
  const pairing = openPhone("127.0.0.1", status.port, cert);
  await pairing.opened;
  pairing.socket.send(JSON.stringify({
    command_id: "p1", type: "remote.pair", payload: { pairing_token: status.pairing_code, device_name: "Test phone" } }));
  const paired = await pairing.next((f) => f.command_id === "pair", "the pairing reply");
  assert.ok(paired.ok, JSON.stringify(paired));
  pairing.socket.close();

  const devices = (await ok("remote_status")).devices;
  const permissions = { scripture: false, song: true, camera: false, lower_third: false, presentation: false };
  await ok("remote_set_permissions", { deviceId: devices[0].id, permissions });

  phone = openPhone("127.0.0.1", status.port, cert);
  await phone.opened;
  const send = (id, type, payload) => phone.socket.send(JSON.stringify({ command_id: id, type, payload }));
  send("a1", "remote.authenticate", { device_token: paired.result.device_token });
  await phone.next((f) => f.kind === "snapshot", "the snapshot after authenticating");
  send("c1", "remote.request_control", {});
  const control = await phone.next((f) => f.command_id === "c1", "the control answer");
  assert.ok(control.ok, JSON.stringify(control));

  send("g1", "song.go_live", { song_id: song.id, section_index: 0 });
  const answer = await phone.next((f) => f.command_id === "g1", "song.go_live's answer");
  assert.ok(answer.ok, JSON.stringify(answer));

  await switchToLabel(session, "output");
  await waitUntil("the lyric lower third in the output window", LIMIT_MS, async () =>
    session.driver.executeScript("return document.body.textContent.includes('Amazing grace how sweet the sound');"),
  ).catch(async (error) => {
    const seen = await session.driver.executeScript(
      `return JSON.stringify((window.__qvEventLog || []).filter((e) => e.name === "lower-third-update").slice(-2))
         + " | " + document.body.textContent.slice(0, 300);`);
    throw new Error(`${error.message}; the output window had ${seen}`);
  });
});
