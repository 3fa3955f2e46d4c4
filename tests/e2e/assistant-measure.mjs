// Figures of the assistant section in the real program, printed and never asserted: the
// main-thread work (script, render and layout) of one interim transcript or level event with
// 500 final segments and 30 cards shown; frames slower than 1.5 frames at 60 Hz while the
// meter moves at 15 level events a second; the frames from a suggestion to its card; and the
// time from a strong suggestion to its verse in the console's preview. The events are handed
// to the console as the core would send them.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node assistant-measure.mjs
import { startSession, switchToLabel } from "./harness.mjs";
import { setLocaleAndReload, waitForConsole, waitForScript } from "./console-helpers.mjs";

const session = await startSession();
const { driver } = session;
const run = (script, ...args) => driver.executeAsyncScript(script, ...args);

// In the page: deliver, then wait for a message posted after the render that the delivery
// scheduled, and force layout; the span is the main thread's work for that event.
const PAGE_TOOLS = `
  window.__m = {
    deliver: (name, payload) => window.__qvDeliverEvent(name, payload, 'core'),
    afterWork: () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = r; c.port2.postMessage(0); }),
    frame: () => new Promise((r) => requestAnimationFrame(r)),
    pct: (list, q) => { const s = [...list].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.ceil(s.length * q) - 1)]; },
    verse: (i) => ({ book: 'Psalms', chapter: 119, verse: i + 1, version: 'KJV',
      text: 'Blessed are the undefiled in the way, who walk in the law of the LORD. '.repeat(2) }),
  };`;

try {
  await switchToLabel(session, "main");
  await driver.manage().window().setRect({ width: 1920, height: 1080, x: 0, y: 0 });
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
  await driver.manage().setTimeouts({ script: 120000 });
  await driver.executeScript(PAGE_TOOLS);
  await waitForScript(session, `const b = [...document.querySelectorAll('.qv-rail-button')]
    .find((e) => e.querySelector('.qv-rail-key')?.textContent === 'F1'); if (b) b.click(); return !!b;`, "the Scripture entry");
  await waitForScript(session, "const b = document.querySelector('.qv-bible-collapse'); if (b) b.click(); return !!b;",
    "the assistant section's header", { limitMs: 15000 });
  await waitForScript(session, "return !!document.querySelector('[data-testid=assistant-section]');", "the section");

  const loaded = await run(`const done = arguments[arguments.length - 1];
    (async () => {
      const m = window.__m;
      m.deliver('ai-scripture-status', { state: 'listening', provider: 'deepgram', audioDevice: 'Mic', version: 'KJV',
        message: 'Listening', startedAt: Date.now() });
      for (let i = 0; i < 500; i += 1)
        m.deliver('ai-scripture-transcript', { id: 'f' + i, text: 'and the preacher said these words in segment ' + i,
          isFinal: true, confidence: 0.9, timestamp: Date.now() });
      // Weak paraphrases: listed, never staged, so the fill does not move the output.
      for (let i = 0; i < 30; i += 1)
        m.deliver('ai-scripture-suggestion', { id: 'p' + i, detection: 'paraphrase', confidence: 0.5, evidence: 'e',
          verse: m.verse(i), timestamp: Date.now(), rank: 2 });
      await m.afterWork(); await m.frame(); await m.frame();
      done({ cards: document.querySelectorAll('[data-testid=assistant-card]').length,
             segments: document.querySelector('.qv-assistant-count')?.textContent });
    })();`);
  console.log(`shown: ${loaded.cards} cards, transcript ${loaded.segments}`);

  const perEvent = await run(`const done = arguments[arguments.length - 1];
    (async () => {
      const m = window.__m;
      const interim = [], level = [], idle = [];
      // Each span starts after a frame's rendering, so it holds the event's own work.
      const settle = async () => { await m.frame(); await m.afterWork(); };
      for (let i = 0; i < 100; i += 1) {
        await settle();
        let t = performance.now();
        await m.afterWork(); void document.body.offsetHeight; idle.push(performance.now() - t);
        await settle();
        t = performance.now();
        m.deliver('ai-scripture-transcript', { id: 'i', text: 'and he said unto them ' + i, isFinal: false,
          confidence: 0.5, timestamp: Date.now() });
        await m.afterWork(); void document.body.offsetHeight; interim.push(performance.now() - t);
        await settle();
        t = performance.now();
        m.deliver('ai-scripture-audio-level', { level: (i % 24) / 24 });
        await m.afterWork(); void document.body.offsetHeight; level.push(performance.now() - t);
      }
      done({ interim: [m.pct(interim, 0.5), m.pct(interim, 0.95)], level: [m.pct(level, 0.5), m.pct(level, 0.95)],
             idle: [m.pct(idle, 0.5), m.pct(idle, 0.95)] });
    })();`);
  const ms = ([p50, p95]) => `p50 ${p50.toFixed(2)} ms, p95 ${p95.toFixed(2)} ms`;
  console.log(`the same span without an event, the page's own work (100): ${ms(perEvent.idle)}`);
  console.log(`main-thread work per interim event (100): ${ms(perEvent.interim)}`);
  console.log(`main-thread work per level event (100): ${ms(perEvent.level)}`);

  const frames = await run(`const done = arguments[arguments.length - 1];
    (async () => {
      const m = window.__m;
      let i = 0;
      const timer = setInterval(() => m.deliver('ai-scripture-audio-level', { level: (i++ % 24) / 24 }), 1000 / 15);
      const gaps = [];
      let last = await m.frame();
      const until = last + 5000;
      while (last < until) { const now = await m.frame(); gaps.push(now - last); last = now; }
      clearInterval(timer);
      done({ frames: gaps.length, slow: gaps.filter((g) => g > 1.5 * 1000 / 60).length, worst: Math.max(...gaps) });
    })();`);
  console.log(`meter at 15 events/s for 5 s: ${frames.frames} frames, ${frames.slow} longer than 25 ms ` +
    `(worst ${frames.worst.toFixed(1)} ms)`);

  const toCard = await run(`const done = arguments[arguments.length - 1];
    (async () => {
      const m = window.__m;
      const counts = [];
      for (let i = 0; i < 20; i += 1) {
        await m.frame();
        m.deliver('ai-scripture-suggestion', { id: 'c' + i, detection: 'paraphrase', confidence: 0.5, evidence: 'e',
          verse: { ...m.verse(100 + i), book: 'Isaiah' }, timestamp: Date.now(), rank: 2 });
        let n = 0;
        do { await m.frame(); n += 1; } while (n < 10 &&
          !document.querySelector('[data-testid=assistant-card][aria-label="Isaiah 119:' + (101 + i) + '"]'));
        counts.push(n);
      }
      done({ worst: Math.max(...counts), median: m.pct(counts, 0.5) });
    })();`);
  console.log(`suggestion to card painted (20): median ${toCard.median} frame(s), worst ${toCard.worst}`);

  const staged = await run(`const done = arguments[arguments.length - 1];
    (async () => {
      const m = window.__m;
      const spans = [];
      for (let i = 0; i < 5; i += 1) {
        const verse = { book: 'John', chapter: 3, verse: 16 + i, version: 'KJV', text: 'Staged verse number ' + i };
        const t = performance.now();
        m.deliver('ai-scripture-suggestion', { id: 'r' + i, detection: 'reference', confidence: 0.95, evidence: 'e',
          verse, timestamp: Date.now() });
        let seen = null;
        while (performance.now() - t < 2000) {
          await m.frame();
          if (document.querySelector('[data-testid=preview-card]')?.textContent.includes('Staged verse number ' + i)) {
            seen = performance.now() - t; break;
          }
        }
        spans.push(seen);
        await new Promise((r) => setTimeout(r, 300));
      }
      done(spans);
    })();`);
  console.log(`strong reference to its verse painted in the preview (5): ` +
    staged.map((span) => (span === null ? "not seen in 2 s" : `${span.toFixed(1)} ms`)).join(", "));
} finally {
  await session.stop();
}
