// Screenshots of the Live Scripture Assistant section and the AI Scripture settings for
// design review (not a test): both sizes, three languages; the section idle, then while
// listening with a transcript and five cards of every kind; the settings idle, and with
// Auto Live on while listening. The assistant's events are handed to the console as the
// core would send them.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node assistant-screens.mjs [out-folder]
import { Key } from "selenium-webdriver";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { invoke, startSession, switchToLabel } from "./harness.mjs";
import { forEachSizeAndLocale, screenshotSaver, waitForScript } from "./console-helpers.mjs";
import { SINE_INPUT, startPulse } from "./test-pulse.mjs";

const verse = (book, chapter, number, text) => ({ book, chapter, verse: number, version: "KJV", text });
const now = Date.now();
const SUGGESTIONS = [
  { id: "s1", detection: "reference", confidence: 0.93, evidence: "john chapter three verse sixteen",
    verse: verse("John", 3, 16, "For God so loved the world, that he gave his only begotten Son, that whosoever " +
      "believeth in him should not perish, but have everlasting life."),
    timestamp: now - 60000, sourceTranscriptTimestamp: now - 60300 },
  { id: "s2", detection: "quote", confidence: 0.91, evidence: "all things work together for good",
    verse: verse("Romans", 8, 28, "And we know that all things work together for good to them that love God, to " +
      "them who are the called according to his purpose."),
    timestamp: now - 45000, quoteSupport: "anchored", matchingVersion: "KJV", rareWordCount: 4,
    citationConflict: "Romans 8:29 was cited, but the words match Romans 8:28." },
  { id: "s3", detection: "quote", confidence: 0.78, evidence: "the lord is my shepherd i shall not want",
    verse: verse("Psalms", 23, 1, "The LORD is my shepherd; I shall not want."),
    timestamp: now - 30000, quoteSupport: "loose", passageStart: 1, passageEnd: 3 },
  { id: "s4", detection: "paraphrase", confidence: 0.72, evidence: "saved by grace and not by what we do",
    verse: verse("Ephesians", 2, 8, "For by grace are ye saved through faith; and that not of yourselves: it is " +
      "the gift of God:"),
    timestamp: now - 15000, sourceTranscriptTimestamp: now - 16500, groupId: "g1", rank: 1, passageStart: 8,
    passageEnd: 9, similarity: 0.81, margin: 0.06 },
  { id: "s5", detection: "command", confidence: 0.99, evidence: "next verse please",
    verse: verse("John", 3, 17, "For God sent not his Son into the world to condemn the world; but that the " +
      "world through him might be saved."),
    timestamp: now - 5000, sourceTranscriptTimestamp: now - 5200 },
];
const SAID = [
  "Good morning church, open your Bibles with me to John chapter three verse sixteen.",
  "And we know that all things work together for good, as Paul writes to the Romans.",
  "The Lord is my shepherd, I shall not want, he makes me lie down in green pastures.",
  "We are saved by grace and not by what we do, it is the gift of God.",
];

const folder = mkdtempSync(join(tmpdir(), "qv-assistant-screens-"));
const pulse = await startPulse(folder);
const session = await startSession({ env: { PULSE_SERVER: pulse.server } });
const { driver } = session;
const shot = screenshotSaver(session, process.argv[2] ?? "/tmp/qv-assistant-shots");
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const deliver = (name, payload) =>
  driver.executeScript("window.__qvDeliverEvent(arguments[0], arguments[1], 'core');", name, payload);
const listening = (startedAt) => ({ state: "listening", provider: "deepgram", audioDevice: SINE_INPUT,
  version: "KJV", message: "AI Scripture is listening.", startedAt });

// Through the rail's entry, found by its key: a native list that was just used may still hold
// the keyboard.
const openWorkspace = (fkey) => waitForScript(session, `const b = [...document.querySelectorAll('.qv-rail-button')]
  .find((e) => e.querySelector('.qv-rail-key')?.textContent === arguments[0]); if (b) b.click(); return !!b;`,
`the rail's ${fkey} entry`, { args: [fkey] });

async function openSection() {
  await openWorkspace("F1");
  await waitForScript(session, "const b = document.querySelector('.qv-bible-collapse'); if (b) b.click(); return !!b;",
    "the assistant section's header", { limitMs: 15000 });
  await waitForScript(session, `const s = document.querySelector('[data-testid=assistant-section]');
    if (s) s.scrollIntoView({ block: 'end' }); return !!s;`, "the assistant section");
}

async function openCategory(name) {
  await driver.executeScript("document.activeElement && document.activeElement.blur();");
  await driver.actions().sendKeys(Key.F9).perform();
  await waitForScript(session, `const c = [...document.querySelectorAll('.qv-settings-category')]
      .find((b) => b.textContent === arguments[0]); if (c) c.click();
    return !!document.querySelector('[data-testid=section-ai-scripture]');`, "the AI Scripture category", { args: [name] });
}

try {
  await switchToLabel(session, "main");
  const sizes = process.env.QV_SMALL_ONLY ? [[1280, 800]] : [[1280, 800], [1920, 1080]];
  const locales = (process.env.QV_LOCALES ?? "en,es,fr").split(",");
  await forEachSizeAndLocale(session, sizes, locales, async (width, height, locale) => {
    const size = `${width}x${height}-${locale}`;
    const categoryName = { en: "AI Scripture", es: "Escritura con IA", fr: "Écriture IA" }[locale];
    await invoke(session, "save_settings", { settings: { ...(await invoke(session, "get_settings")).value,
      ai_scripture_auto_live: false } });
    await driver.executeScript("localStorage.removeItem('pref_programAudioDevice');");
    await openSection();
    await pause(300);
    await shot(`${size}-assistant-idle`);

    await driver.executeScript("localStorage.setItem('pref_programAudioDevice', arguments[0]);", SINE_INPUT);
    await openCategory(categoryName);
    await waitForScript(session, `return [...document.querySelectorAll('[data-testid=section-ai-scripture] option')].some((o) => o.value === arguments[0]);`,
    "the sine input in the list", { args: [SINE_INPUT], limitMs: 20000 });
    await driver.findElement({ css: `[data-testid=section-ai-scripture] option[value="${SINE_INPUT}"]` }).click();
    await pause(300);
    await shot(`${size}-settings-ai`);

    await deliver("ai-scripture-status", listening(Date.now() - 754000));
    await deliver("ai-scripture-audio-level", { level: 0.62 });
    for (const [i, text] of SAID.entries()) {
      await deliver("ai-scripture-transcript", { id: `t${i}`, text, isFinal: true, confidence: 0.9, timestamp: Date.now() });
    }
    await deliver("ai-scripture-transcript",
      { id: "t-interim", text: "and he says to them", isFinal: false, confidence: 0.6, timestamp: Date.now() });
    for (const suggestion of SUGGESTIONS) await deliver("ai-scripture-suggestion", suggestion);
    await openSection();
    await deliver("ai-scripture-audio-level", { level: 0.62 });
    await pause(600);
    await shot(`${size}-assistant-listening`);
    await driver.executeScript("document.querySelector('[data-testid=assistant-cards]')?.scrollIntoView({ block: 'end' });");
    await pause(200);
    await shot(`${size}-assistant-listening-cards`);

    await invoke(session, "save_settings", { settings: { ...(await invoke(session, "get_settings")).value,
      ai_scripture_auto_live: true, ai_scripture_auto_live_references: true } });
    await openCategory(categoryName);
    await driver.executeScript("document.querySelector('[data-testid=auto-live]')?.scrollIntoView({ block: 'end' });");
    await pause(400);
    await shot(`${size}-settings-ai-listening-autolive`);
    await deliver("ai-scripture-status", { ...listening(null), state: "stopped", message: "AI Scripture stopped." });
  });
} finally {
  await session.stop();
  pulse.stop();
}
