// A test phone for the remote server: starts `qv-call --serve` on a fresh data folder,
// switches the remote control on, pairs over wss:// trusting only the stored
// certificate, follows a verse taken live, re-authenticates after a restart and is cut
// off by remote_disable. Prints one JSON line per step; remote_server.test.mjs runs it,
// inside a network namespace of its own where it can, since the server binds 0.0.0.0.
//
//   node remote_phone.mjs QV_CALL WORK_DIR
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import https from "node:https";
import WebSocket from "ws";
import { startServe, within } from "./serve-helpers.mjs";

const [qvCall, work] = process.argv.slice(2);
// The address the phone dials; on the test LAN, the server's address there.
const host = process.env.PHONE_HOST ?? "127.0.0.1";
const data = join(work, "data");
const companion = join(work, "companion");
mkdirSync(companion, { recursive: true });
writeFileSync(join(companion, "remote.html"), "<remote>");

const report = (step, value) => console.log(JSON.stringify({ step, value }));
const startProgram = () => startServe(qvCall, ["--data-dir", data], { QUORVANE_COMPANION_DIR: companion });

function openPhone(port, cert) {
  const socket = new WebSocket(`wss://${host}:${port}/ws`, { ca: cert, origin: `https://${host}:${port}` });
  const frames = [];
  const waiters = [];
  socket.on("message", (data) => {
    const frame = JSON.parse(data.toString());
    const index = waiters.findIndex((w) => w.match(frame));
    if (index >= 0) waiters.splice(index, 1)[0].done(frame);
    else frames.push(frame);
  });
  const closed = new Promise((done) => socket.on("close", (code, reason) => done({ code, reason: reason.toString() })));
  const next = (match, what) => {
    const index = frames.findIndex(match);
    if (index >= 0) return Promise.resolve(frames.splice(index, 1)[0]);
    return within(new Promise((done) => waiters.push({ match, done })), what);
  };
  const opened = within(new Promise((done, fail) => { socket.on("open", done); socket.on("error", fail); }), "the WebSocket to open");
  return { socket, next, closed, opened };
}

function health(port, cert) {
  return within(new Promise((done, fail) => {
    https.get({ host, port, path: "/health", ca: cert }, (response) => {
      let body = "";
      response.on("data", (chunk) => (body += chunk));
      response.on("end", () => done(body));
    }).on("error", fail);
  }), "/health");
}

const VERSE = { item: { type: "Verse", data: { book: "John", chapter: 3, verse: 16, text: "For God so loved", version: "KJV" } } };

try {
  let program = startProgram();
  const status = await program.call("remote_enable", "remote_enable's status");
  report("enabled", { enabled: status.enabled, port: status.port, code: status.pairing_code, urls: status.urls });
  const cert = JSON.parse(readFileSync(join(data, "remote_tls.json"), "utf8")).cert;
  report("health", await health(status.port, cert));

  const phone = openPhone(status.port, cert);
  await phone.opened;
  phone.socket.send(JSON.stringify({ command_id: "c1", type: "remote.pair", payload: { pairing_token: status.pairing_code, device_name: "Test phone" } }));
  const reply = await phone.next((f) => f.command_id === "pair", "the pairing reply");
  const snapshot = await phone.next((f) => f.kind === "snapshot", "the first snapshot");
  report("paired", { ok: reply.ok, token: reply.result.device_token, snapshot: snapshot.kind });
  phone.socket.close();
  await within(phone.closed, "the phone's own close");
  await program.end();

  program = startProgram();
  const again = await program.call("remote_enable", "remote_enable after a restart");
  const cert2 = JSON.parse(readFileSync(join(data, "remote_tls.json"), "utf8")).cert;
  report("restarted", { samePort: again.port === status.port, sameCert: cert2 === cert });
  const back = openPhone(again.port, cert2);
  await back.opened;
  back.socket.send(JSON.stringify({ command_id: "a1", type: "remote.authenticate", payload: { device_token: reply.result.device_token } }));
  const first = await back.next(() => true, "the answer to an authentication");
  report("authenticated", first.kind);

  await program.call(`go_live_item ${JSON.stringify(VERSE)}`, "go_live_item's answer");
  const live = await back.next((f) => f.kind === "live.changed", "the verse taken live");
  report("live", live.payload.live_item.data.book);

  const off = await program.call("remote_disable", "remote_disable's status");
  const closed = await within(back.closed, "the session's close after remote_disable");
  report("disabled", { enabled: off.enabled, code: closed.code, reason: closed.reason });
  await program.end();
  process.exit(0);
} catch (error) {
  report("error", String(error.message ?? error));
  process.exit(1);
}
