// A listening session in the real program against the fake gateway: ai_start with the
// engine's test tone and the KJV answers "connecting", the statuses "connecting" and
// "listening" arrive, a scripted final segment naming John 3:16 becomes its transcript
// and then its suggestion with the KJV text, a second start is refused while the first
// keeps streaming, and ai_stop ends the stream with CloseStream and the stopped status;
// the session row holds the transcript and the suggestion.
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { appendFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { test, before, after, startSession, invoke, switchToLabel, waitUntil, repoRoot } from "./harness.mjs";

const TOKEN = "tok-e2e.assistant";
const SAID = "turn with me to John chapter three verse sixteen";
const KJV_JOHN_3_16 = "For God so loved the world, that he gave his only begotten Son, that whosoever believeth " +
  "in him should not perish, but have everlasting life.";

let session;
let gateway;
let gatewayLog;

function startGateway(folder) {
  gatewayLog = join(folder, "gateway-events.log");
  writeFileSync(gatewayLog, "");
  const config = join(folder, "gateway.json");
  const final = JSON.stringify({ type: "Results", is_final: true,
    channel: { alternatives: [{ transcript: SAID, confidence: 0.9 }] } });
  writeFileSync(config, JSON.stringify({ token: TOKEN, provider: "deepgram", log: gatewayLog,
    script: [{ afterBytes: 16000, text: final }] }));
  gateway = spawn("node", [join(repoRoot, "tests/e2e/fake_gateway.mjs"), config],
                  { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the fake gateway printed no port within 10 s")), 10000);
    createInterface({ input: gateway.stdout }).once("line", (line) => { clearTimeout(timer); resolve(line.trim()); });
  });
}

function gatewayEvents(name) {
  return readFileSync(gatewayLog, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line))
    .filter((event) => event.event === name);
}

// The assistant's events as this window receives them.
async function recordEvents() {
  await session.driver.executeScript(`
    window.__aiEvents = [];
    const deliver = window.__qvDeliverEvent;
    window.__qvDeliverEvent = (name, payload, origin) => {
      if (String(name).startsWith("ai-scripture-"))
        window.__aiEvents.push({ name, payload: typeof payload === "string" ? JSON.parse(payload) : payload });
      return deliver(name, payload, origin);
    };`);
}

const eventsNamed = async (name) =>
  (await session.driver.executeScript("return window.__aiEvents;")).filter((event) => event.name === name)
    .map((event) => event.payload);

before(async () => {
  const folder = join(process.env.TMPDIR ?? "/tmp", `qv-e2e-gateway-${process.pid}`);
  mkdirSync(folder, { recursive: true });
  const port = await startGateway(folder);
  session = await startSession({
    env: { QUORVANE_AI_GATEWAY_URL: `http://127.0.0.1:${port}` },
    prepare: (dataHome) => {
      const dataDir = join(dataHome, "io.quorvane.app");
      mkdirSync(dataDir, { recursive: true });
      writeFileSync(join(dataDir, "ai-gateway.json"), JSON.stringify({ accessToken: TOKEN }), { mode: 0o600 });
      return {};
    },
  });
});

after(async () => {
  await invoke(session, "ai_stop").catch(() => undefined);
  await session?.stop();
  gateway?.kill();
});

test("a deepgram session suggests John 3:16 in the KJV and stops with CloseStream", async () => {
  await switchToLabel(session, "main");
  await recordEvents();
  const started = await invoke(session, "ai_start", { audioDevice: "Test tone", version: "KJV", mode: "service" });
  assert.ok(started.ok, started.error);
  assert.equal(started.value.state, "connecting");
  assert.equal(started.value.provider, "deepgram");

  await waitUntil("the listening status", 20000,
    async () => (await eventsNamed("ai-scripture-status")).some((status) => status.state === "listening"));
  const states = (await eventsNamed("ai-scripture-status")).map((status) => status.state);
  assert.deepEqual(states.slice(0, 2), ["connecting", "listening"]);

  const [suggestion] = await waitUntil("the John 3:16 suggestion", 20000,
    async () => { const found = await eventsNamed("ai-scripture-suggestion"); return found.length ? found : null; });
  assert.equal(`${suggestion.verse.book} ${suggestion.verse.chapter}:${suggestion.verse.verse}`, "John 3:16");
  assert.equal(suggestion.verse.text, KJV_JOHN_3_16);
  assert.equal(suggestion.verse.version, "KJV");
  assert.ok(Math.abs(suggestion.confidence - (0.92 + 0.07 * 0.9)) < 1e-4, String(suggestion.confidence));
  const transcripts = await eventsNamed("ai-scripture-transcript");
  assert.equal(transcripts[0].text, SAID);
  assert.ok((await eventsNamed("ai-scripture-audio-level")).length > 0, "no audio level arrived");

  const refused = await invoke(session, "ai_start", { audioDevice: "Another input", version: "KJV", mode: "service" });
  assert.deepEqual(refused, { ok: false, error: "AI Scripture is already listening." });
  const total = () => gatewayEvents("binary").at(-1)?.total ?? 0;
  const before = total();
  await waitUntil("the first session's audio to keep arriving", 10000, async () => total() > before + 16000);

  const stopped = await invoke(session, "ai_stop");
  assert.ok(stopped.ok, stopped.error);
  assert.ok(gatewayEvents("text").some((event) => event.text === '{"type":"CloseStream"}'), "no CloseStream");
  const last = await waitUntil("the stopped status", 10000, async () => {
    const status = (await eventsNamed("ai-scripture-status")).at(-1);
    return status?.state === "stopped" ? status : null;
  });
  assert.equal(last.message, "AI Scripture stopped.");

  const rows = execFileSync("sqlite3", [join(session.dataDir, "quorvane_data.db"),
    "SELECT data FROM ai_scripture_sessions;"], { encoding: "utf8", timeout: 10000 });
  const saved = JSON.parse(rows);
  assert.equal(saved.transcript[0].text, SAID);
  assert.equal(saved.suggestions[0].verse.text, KJV_JOHN_3_16);
});
