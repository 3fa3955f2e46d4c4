// What the test phones share: `qv-call --serve` driven line by line (answers in order,
// console events printed with --events kept apart), and a phone's WebSocket with waits
// for the frames it expects. Every wait has a limit and names what it waited for.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import WebSocket from "ws";

export const LIMIT_MS = 30000;

// The limit's timer is cleared once the wait settles: a pending one keeps Node running until
// it fires, so a phone's run would end up to half a minute after its last step.
export function within(promise, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, fail) => { timer = setTimeout(() => fail(new Error(`gave up waiting for ${what}`)), LIMIT_MS); }),
  ]).finally(() => clearTimeout(timer));
}

// A queue of items with waits for the first that matches.
function inbox() {
  const items = [];
  const waiters = [];
  const put = (item) => {
    const index = waiters.findIndex((w) => w.match(item));
    if (index >= 0) waiters.splice(index, 1)[0].done(item);
    else items.push(item);
  };
  const next = (match, what) => {
    const index = items.findIndex(match);
    if (index >= 0) return Promise.resolve(items.splice(index, 1)[0]);
    return within(new Promise((done) => waiters.push({ match, done })), what);
  };
  return { put, next, items };
}

export function startProgram(qvCall, data, env, extraArgs = []) {
  const child = spawn(qvCall, ["--data-dir", data, "--serve", ...extraArgs], {
    env: { ...process.env, ...env },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const answers = inbox();
  const events = inbox();
  const seen = [];
  createInterface({ input: child.stdout }).on("line", (line) => {
    const value = JSON.parse(line);
    if (value && typeof value === "object" && !Array.isArray(value) && "qv_event" in value) {
      seen.push(value);
      events.put(value);
    } else {
      answers.put(value);
    }
  });
  const call = (command, what) => {
    child.stdin.write(command + "\n");
    return answers.next(() => true, what);
  };
  const exited = new Promise((done) => child.on("exit", done));
  const end = () => {
    child.stdin.end();
    return within(exited, "qv-call to end with its input");
  };
  // A wait for the next console event of a name (that matches), and every one so far.
  const event = (name, what, match = () => true) => events.next((e) => e.qv_event === name && match(e.payload), what);
  return { call, end, event, seen };
}

export function openPhone(host, port, cert) {
  const socket = new WebSocket(`wss://${host}:${port}/ws`, { ca: cert, origin: `https://${host}:${port}` });
  const frames = inbox();
  socket.on("message", (data) => frames.put(JSON.parse(data.toString())));
  const closed = new Promise((done) => socket.on("close", (code, reason) => done({ code, reason: reason.toString() })));
  const opened = within(new Promise((done, fail) => { socket.on("open", done); socket.on("error", fail); }), "the WebSocket to open");
  return { socket, next: frames.next, frames: frames.items, closed, opened };
}
