// A listening session in the real program against the fake gateway: ai_start with the
// engine's test tone and the KJV answers "connecting", the statuses "connecting" and
// "listening" arrive, a scripted final segment naming John 3:16 becomes its transcript
// and then its suggestion with the KJV text, a second start is refused while the first
// keeps streaming, and ai_stop ends the stream with CloseStream and the stopped status;
// the session row holds the transcript and the suggestion. Then the same from the Scripture
// workspace's assistant section: Start without an input opens the settings, the input is
// chosen there (a sine source of a PulseAudio server of the test's own, listed as any
// microphone is), and Start, the card, the automatic stage, Go live and Stop follow.
// Last, a connection the gateway drops shows in the section while it reconnects, and
// then that it reconnected.
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { appendFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { Key } from "selenium-webdriver";
import { test, before, after, startSession, invoke, switchToLabel, waitingFor, waitUntil, repoRoot } from "./harness.mjs";
import { screenshotSaver, setLocaleAndReload, waitForConsole, waitForScript } from "./console-helpers.mjs";
import { SINE_INPUT, startPulse } from "./test-pulse.mjs";

const TOKEN = "tok-e2e.assistant";
const SAID = "turn with me to John chapter three verse sixteen";
const KJV_JOHN_3_16 = "For God so loved the world, that he gave his only begotten Son, that whosoever believeth " +
  "in him should not perish, but have everlasting life.";

let session;
let gateway;
let gatewayLog;
let pulse;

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
  pulse = await startPulse(folder);
  session = await startSession({
    env: { QUORVANE_AI_GATEWAY_URL: `http://127.0.0.1:${port}`, PULSE_SERVER: pulse.server },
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
  pulse?.stop();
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
  // The stop answers once the close message is queued; the service reads it a moment later.
  await waitUntil("the CloseStream message at the service", 10000,
    async () => gatewayEvents("text").some((event) => event.text === '{"type":"CloseStream"}'));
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

async function clickButtonTitled(title) {
  await waitForScript(session,
    "const b = document.querySelector(`button[title=\"${arguments[0]}\"]`); if (b) b.click(); return !!b;",
    `the button "${title}"`, { limitMs: 10000, args: [title] });
}

test("from the assistant section John 3:16 becomes a card, is auto-staged, goes live and Stop saves the summary", async () => {
  const { driver } = session;
  await switchToLabel(session, "main");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
  await driver.executeScript(`
    window.__aiToasts = [];
    new MutationObserver(() => {
      const text = document.querySelector('.qv-toast')?.textContent;
      if (text && window.__aiToasts.at(-1) !== text) window.__aiToasts.push(text);
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
    document.activeElement && document.activeElement.blur();`);
  await driver.actions().sendKeys(Key.F1).perform();
  await waitForScript(session, "const b = document.querySelector('.qv-bible-collapse'); if (b) b.click(); return !!b;",
    "the assistant section's header", { limitMs: 15000 });
  await waitForScript(session, "return document.querySelector('[data-testid=assistant-badge]')?.textContent === 'Idle';",
    "the Idle badge before the start", { limitMs: 10000 });
  await clickButtonTitled("Start AI Scripture listening");
  await waitForScript(session, "return window.__aiToasts.includes(" +
    "'Choose an AI Scripture microphone in Settings before listening.') && !!document.querySelector('.qv-settings');",
  "the settings opened by Start without an input", { limitMs: 10000 });
  await waitForScript(session, `const c = [...document.querySelectorAll('.qv-settings-category')]
      .find((b) => b.textContent === 'AI Scripture'); if (c) c.click(); return !!c;`,
  "the AI Scripture category", { limitMs: 10000 });
  await waitForScript(session, `return [...document.querySelectorAll('select[aria-label="AI Scripture microphone"] option')]
      .some((o) => o.textContent === arguments[0]);`, "the sine input in the microphone list",
  { limitMs: 20000, args: [SINE_INPUT] });
  await driver.findElement({ css: `select[aria-label="AI Scripture microphone"] option[value="${SINE_INPUT}"]` }).click();
  await waitForScript(session, "return localStorage.getItem('pref_programAudioDevice') === arguments[0];",
    "the chosen input kept", { args: [SINE_INPUT] });
  await driver.executeScript("document.activeElement && document.activeElement.blur();");
  await driver.actions().sendKeys(Key.F1).perform();
  await waitForScript(session, "const b = document.querySelector('.qv-bible-collapse'); if (b) b.click(); return !!b;",
    "the assistant section's header again", { limitMs: 15000 });
  await waitForScript(session, "return document.querySelector('.qv-assistant-device')?.textContent === arguments[0];",
    "the chosen input in the section's header", { args: [SINE_INPUT] });
  await clickButtonTitled("Start AI Scripture listening");
  await waitForScript(session, "return document.querySelector('[data-testid=assistant-badge]')?.textContent === 'Live';",
    "the Live badge", { limitMs: 20000 });
  await waitForScript(session,
    "return [...document.querySelectorAll('[data-testid=assistant-card]')].some((c) => c.textContent.includes('John 3:16'));",
    "the John 3:16 card", { limitMs: 30000 });
  await waitForScript(session, "return window.__aiToasts.some((t) => /^John 3:16 auto-staged at \\d+% confidence/.test(t));",
    "the auto-staged toast", { limitMs: 10000 });

  await screenshotSaver(session, process.env.QV_SHOTS)("assistant-listening");
  await driver.executeScript(`
    const card = [...document.querySelectorAll('[data-testid=assistant-card]')].find((c) => c.textContent.includes('John 3:16'));
    [...card.querySelectorAll('button')].find((b) => b.textContent === 'Go live').click();`);
  await waitForScript(session, "return document.querySelector('[data-testid=verse-text]')?.textContent ?? '';",
    "John 3:16 on the output window", { label: "output", limitMs: 15000 })
    .then((text) => assert.match(text, /For God so loved the world/));

  await switchToLabel(session, "main");
  await clickButtonTitled("Stop AI Scripture listening");
  await waitForScript(session, "return document.querySelector('[data-testid=assistant-badge]')?.textContent === 'Idle';",
    "the Idle badge", { limitMs: 15000 });
  const rows = execFileSync("sqlite3", [join(session.dataDir, "quorvane_data.db"),
    "SELECT json_extract(data, '$.performance') FROM ai_scripture_sessions " +
    "WHERE json_extract(data, '$.performance') IS NOT NULL;"], { encoding: "utf8", timeout: 10000 });
  const summaries = rows.split("\n").filter(Boolean).map((row) => JSON.parse(row));
  assert.equal(summaries.length, 1, rows);
  assert.ok(summaries[0].suggestions >= 1 && summaries[0].autoStaged >= 1, JSON.stringify(summaries[0]));
  assert.ok(summaries[0].live >= 1, JSON.stringify(summaries[0]));
});

test("a dropped connection shows in the assistant section while it reconnects, then that it reconnected", async () => {
  const { driver } = session;
  await switchToLabel(session, "main");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
  await driver.executeScript("document.activeElement && document.activeElement.blur();");
  await driver.actions().sendKeys(Key.F1).perform();
  await waitForScript(session, `if (document.querySelector('[data-testid=assistant-badge]')) return true;
      document.querySelector('.qv-bible-collapse')?.click(); return false;`,
  "the assistant section", { limitMs: 15000 });
  // Every state the section shows, as it shows it.
  await driver.executeScript(`
    window.__aiShown = [];
    const note = () => {
      const badge = document.querySelector('[data-testid=assistant-badge]')?.textContent ?? '';
      const line = document.querySelector('[data-testid=assistant-connection]')?.textContent ?? '';
      const shown = badge + ' | ' + line;
      if (window.__aiShown.at(-1) !== shown) window.__aiShown.push(shown);
    };
    new MutationObserver(note).observe(document.body, { childList: true, subtree: true, characterData: true });`);
  const started = await invoke(session, "ai_start", { audioDevice: "Test tone", version: "KJV", mode: "service" });
  assert.ok(started.ok, started.error);
  await waitForScript(session, "return document.querySelector('[data-testid=assistant-badge]')?.textContent === 'Live';",
    "the Live badge", { limitMs: 20000 });
  const drops = gatewayEvents("drop").length;
  gateway.kill("SIGUSR1");
  await waitUntil("the gateway's drop", 10000, async () => gatewayEvents("drop").length > drops);
  const shown = await waitForScript(session, `return window.__aiShown.some((s) => s.startsWith('Live | Transcription reconnected.'))
      ? window.__aiShown : null;`, "the reconnected line", { limitMs: 30000 });
  const lost = shown.findIndex((s) => s === "Connecting\u2026 | Transcription connection lost; reconnecting (1/12)\u2026");
  assert.ok(lost >= 0, JSON.stringify(shown));
  assert.ok(shown.findIndex((s) => s === "Live | Transcription reconnected.") > lost, JSON.stringify(shown));
  const stopped = await invoke(session, "ai_stop");
  assert.ok(stopped.ok, stopped.error);
});
