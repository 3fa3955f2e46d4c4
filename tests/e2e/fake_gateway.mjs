// A fake AI gateway for the transcription tests: one HTTP (or HTTPS) server on
// 127.0.0.1 at a port the system picks, printed alone on the first line of standard
// output. It answers GET /v1/asr/config with the configured provider and takes the
// WebSocket upgrade on /v1/asr, both only with "Authorization: Bearer <token>". It
// counts the binary audio bytes that arrive and releases scripted text messages once
// enough audio has come (32,000 bytes per second of audio); it answers
// {"type":"CloseStream"} with a close, and {"type":"Terminate"} with a "Termination"
// message and a close. Every event is one JSON line in the log file.
//
//   node fake_gateway.mjs CONFIG.json
//
// CONFIG: {
//   "token": "...", "provider": "deepgram" | "assemblyai", "log": "/path/events.log",
//   "tls": {"cert": "server.pem", "key": "server.key"} | null,
//   "script": [{"afterBytes": 3200, "text": "..."} | {"afterSeconds": 1.5, "text": "..."}],
//             (a step with "connection": n is sent only on the upgrade numbered n, from 0)
//   "fault": {"mode": "refuse" | "silent" | "stall" | "drop" | "close", "afterMs": 0, "code": 1011,
//             "reason": "..."} | null,
//   "faults": [{"mode": ... as above or "none", "times": 2}, ...] | null
// }
// "fault" applies to every upgrade; "faults" to the upgrades in turn: each entry to the
// next `times` upgrades (all the rest without `times`), and none after the list.
// SIGUSR1 is the "drop" fault on demand: every open connection ends at once.
import { createHash } from 'node:crypto';
import { appendFileSync, readFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { WebSocketServer } from 'ws';

const BYTES_PER_SECOND = 32000;
// A test's messages are small; anything longer is a fault of the client.
const MAX_MESSAGE_BYTES = 1 << 20;

const config = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const script = (config.script ?? []).map((step) => ({
  afterBytes: step.afterBytes ?? Math.round((step.afterSeconds ?? 0) * BYTES_PER_SECOND),
  text: step.text,
  connection: step.connection,
}));
const faults = config.faults ?? null;
const silentSockets = new Set();
let upgrades = 0;

// The fault of the upgrade numbered `index` (from 0).
function faultOf(index) {
  if (!faults) return config.fault ?? null;
  let first = 0;
  for (const entry of faults) {
    if (entry.times === undefined || index < first + entry.times) return entry.mode === 'none' ? null : entry;
    first += entry.times;
  }
  return null;
}

// Wall-clock milliseconds with a fraction, comparable with the client's own clock.
function now() {
  return performance.timeOrigin + performance.now();
}

function log(event) {
  appendFileSync(config.log, JSON.stringify({ at: now(), ...event }) + '\n');
}

function authorized(request) {
  return request.headers.authorization === `Bearer ${config.token}`;
}

function onRequest(request, response) {
  log({ event: 'request', method: request.method, url: request.url, headers: request.headers });
  if (request.method !== 'GET' || request.url !== '/v1/asr/config') {
    response.writeHead(404, { 'content-type': 'application/json' });
    response.end(JSON.stringify({ error: 'not found' }));
    return;
  }
  if (!authorized(request)) {
    response.writeHead(401, { 'content-type': 'application/json' });
    response.end(JSON.stringify({ error: 'unauthorized' }));
    return;
  }
  response.writeHead(200, { 'content-type': 'application/json' });
  response.end(JSON.stringify({ provider: config.provider }));
}

const sockets = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES });

function refuse(socket, status, text) {
  socket.end(`HTTP/1.1 ${status} ${text}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
}

function onUpgrade(request, socket, head) {
  const fault = faultOf(upgrades);
  upgrades += 1;
  log({ event: 'upgrade', url: request.url, headers: request.headers, fault: fault?.mode ?? null });
  socket.on('error', () => {});
  if (request.url !== '/v1/asr') return refuse(socket, 404, 'Not Found');
  if (!authorized(request)) return refuse(socket, 401, 'Unauthorized');
  if (fault?.mode === 'refuse') return refuse(socket, 403, 'Forbidden');
  if (fault?.mode === 'silent') {
    // Never answered: the client's time-out or stop has to end the attempt.
    silentSockets.add(socket);
    // The client's end of the connection arrives as 'end' (the server keeps its own
    // half open until it ends it).
    socket.on('end', () => {
      silentSockets.delete(socket);
      log({ event: 'silent-closed' });
      socket.destroy();
    });
    return;
  }
  const index = upgrades - 1;
  sockets.handleUpgrade(request, socket, head, (ws) => onOpen(ws, fault, index));
}

function onOpen(ws, fault, index) {
  log({ event: 'open', connection: index });
  const steps = script.filter((step) => step.connection === undefined || step.connection === index);
  let total = 0;
  let released = 0;
  if (fault?.mode === 'stall') {
    // Reads nothing more: the client's writes back up once the socket buffers are full.
    log({ event: 'stalled' });
    ws._socket.pause();
  }
  if (fault?.mode === 'drop') {
    setTimeout(() => {
      log({ event: 'drop' });
      ws.terminate();
    }, fault.afterMs ?? 0);
  }
  if (fault?.mode === 'close') {
    setTimeout(() => {
      log({ event: 'closing', code: fault.code ?? 1011, reason: fault.reason ?? '' });
      ws.close(fault.code ?? 1011, fault.reason ?? '');
    }, fault.afterMs ?? 0);
  }
  ws.on('message', (data, isBinary) => {
    if (isBinary) {
      total += data.length;
      const sha256 = createHash('sha256').update(data).digest('hex');
      log({ event: 'binary', bytes: data.length, total, sha256 });
      while (released < steps.length && steps[released].afterBytes <= total) {
        ws.send(steps[released].text);
        log({ event: 'sent', text: steps[released].text });
        released += 1;
      }
      return;
    }
    const text = data.toString('utf8');
    log({ event: 'text', text });
    let message = null;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    if (message?.type === 'CloseStream') {
      ws.close(1000);
    } else if (message?.type === 'Terminate') {
      const termination = JSON.stringify({ type: 'Termination', audio_duration_seconds: total / BYTES_PER_SECOND });
      ws.send(termination);
      log({ event: 'sent', text: termination });
      ws.close(1000);
    }
  });
  ws.on('close', (code, reason) => log({ event: 'close', code, reason: reason.toString('utf8'), total }));
  ws.on('error', (error) => log({ event: 'error', message: error.message }));
}

const server = config.tls
  ? https.createServer({ cert: readFileSync(config.tls.cert), key: readFileSync(config.tls.key) }, onRequest)
  : http.createServer(onRequest);
server.on('upgrade', onUpgrade);
server.on('tlsClientError', (error) => log({ event: 'tls-error', message: error.message }));
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${server.address().port}\n`);
});

function shutDown() {
  for (const socket of silentSockets) socket.destroy();
  for (const ws of sockets.clients) ws.terminate();
  server.close();
  process.exit(0);
}
process.on('SIGUSR1', () => {
  for (const ws of sockets.clients) {
    log({ event: 'drop' });
    ws.terminate();
  }
});
process.on('SIGTERM', shutDown);
process.on('SIGINT', shutDown);
