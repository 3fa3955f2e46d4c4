// The Scripture workspace on the real Bibles: a typed reference stages on Enter and
// goes live on a second Enter, the chapter reader steps across chapter ends with the
// arrows and follows a verse sent live elsewhere, a range stages as one passage; the
// figures from a key to the painted answer are printed.
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { test, before, after, startSession, invoke, switchToLabel } from "./harness.mjs";
import { waitForConsole, setLocaleAndReload } from "./console-helpers.mjs";

let session;

before(async () => {
  session = await startSession();
  await switchToLabel(session, "main");
  await waitForConsole(session);
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
});
after(async () => {
  await session?.stop();
});

async function waitFor(script, message, ...args) {
  await session.driver.wait(async () => session.driver.executeScript(script, ...args), 15000, message);
}

async function snapshot() {
  const answer = await invoke(session, "presentation_snapshot");
  assert.ok(answer.ok, answer.error);
  return answer.value;
}

const where = (item) => {
  const v = item?.data;
  return v ? `${v.book} ${v.chapter}:${v.verse}${v.verse_end ? `-${v.verse_end}` : ""}` : null;
};

async function waitForStaged(expected) {
  await session.driver.wait(async () => where((await snapshot()).staged) === expected, 10000,
                            `${expected} was never staged`);
}
async function waitForLive(expected) {
  await session.driver.wait(async () => where((await snapshot()).live) === expected, 10000,
                            `${expected} never went live`);
}

async function openBible() {
  await session.driver.actions().sendKeys(Key.F1).perform();
  await waitFor("return !!document.querySelector('[data-testid=picker-book], [data-testid=picker-chip]');",
                "the Scripture workspace never showed");
  await waitFor("return document.querySelectorAll('[data-testid=manual-book] option').length > 60;",
                "the books were never listed");
}

async function bookField() {
  await waitFor("return !!document.querySelector('[data-testid=picker-book]');", "no book field");
  return session.driver.findElement({ css: "[data-testid=picker-book]" });
}

test("a typed reference stages on Enter and goes live on a second Enter", async () => {
  await openBible();
  const field = await bookField();
  await field.click();
  await field.sendKeys("jn 3 16", Key.ENTER);
  await waitForStaged("John 3:16");
  // The picker leaves the entry field focused with the reference, ready for the second Enter.
  await waitFor(
    "const e = document.activeElement; return e && e.dataset.testid === 'picker-entry' && e.value === '3:16';",
    "the entry field never took the focus");
  // The second Enter counts only within the double-Enter time of the one before it, which a
  // starved machine's WebDriver round trips can outlast; so once that time has surely passed,
  // the operator's pair is sent in one go: the first stages the verse again, the second sends
  // it live.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await session.driver.switchTo().activeElement().then((element) => element.sendKeys(Key.ENTER, Key.ENTER));
  await waitForLive("John 3:16");
  // The reader follows the live verse.
  await waitFor("return document.querySelector('[data-testid=reader-title]')?.textContent.startsWith('John 3');",
                "the reader did not open John 3");
  await waitFor("return !!document.querySelector('.qv-bible-verse.is-live[data-verse=\"16\"]');",
                "the live row is not marked");
});

test("the arrows step verses across the chapter's end and Enter stages the selection", async () => {
  await session.driver.executeScript("document.querySelector('[data-testid=chapter-verses]').focus();");
  const list = await session.driver.switchTo().activeElement();
  // John 3 has 36 verses; the selection starts on the live verse 16.
  for (let i = 0; i < 20; i += 1) await list.sendKeys(Key.ARROW_DOWN);
  await waitFor("return document.querySelector('.qv-bible-verse.is-selected')?.dataset.verse === '36';",
                "the selection did not reach John 3:36");
  await list.sendKeys(Key.ARROW_DOWN);
  await waitFor("return document.querySelector('[data-testid=reader-title]')?.textContent.startsWith('John 4') &&" +
                " document.querySelector('.qv-bible-verse.is-selected')?.dataset.verse === '1';",
                "Down at the end of John 3 did not open John 4:1");
  const again = await session.driver.switchTo().activeElement();
  await again.sendKeys(Key.ENTER);
  await waitForStaged("John 4:1");
  await again.sendKeys(Key.ARROW_UP);
  await waitFor("return document.querySelector('[data-testid=reader-title]')?.textContent.startsWith('John 3') &&" +
                " document.querySelector('.qv-bible-verse.is-selected')?.dataset.verse === '36';",
                "Up at the start of John 4 did not go back to John 3:36");
  const back = await session.driver.switchTo().activeElement();
  await back.sendKeys(Key.ENTER);
  await waitForStaged("John 3:36");
  // As with the picker: the row's pair of Enters in one go, past the double-Enter time.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await back.sendKeys(Key.ENTER, Key.ENTER);
  await waitForLive("John 3:36");
});

test("a range stages as one passage", async () => {
  await session.driver.executeScript("document.querySelector('[data-testid=picker-chip] button')?.click();");
  const field = await bookField();
  await field.click();
  await field.sendKeys("1 Cor 13:4-7", Key.ENTER);
  await waitForStaged("1 Corinthians 13:4-7");
  const staged = (await snapshot()).staged.data;
  assert.match(staged.text, /^4\. Charity suffereth long/);
  assert.match(staged.text, /7\. Beareth all things/);
});

test("in Spanish the picker takes its hint's example and Juan 3:16-18 with the English translation open", async () => {
  await setLocaleAndReload(session, "es");
  await waitForConsole(session);
  try {
    await openBible();
    await session.driver.executeScript("document.querySelector('[data-testid=picker-chip] button')?.click();");
    let field = await bookField();
    await field.click();
    await field.sendKeys("Marcos 2:1-3", Key.ENTER);
    await waitForStaged("Mark 2:1-3");
    await session.driver.executeScript("document.querySelector('[data-testid=picker-chip] button')?.click();");
    field = await bookField();
    await field.click();
    await field.sendKeys("Juan 3:16-18", Key.ENTER);
    await waitForStaged("John 3:16-18");
  } finally {
    await setLocaleAndReload(session, "en");
    await waitForConsole(session);
  }
});

test("a Spanish verse sent live elsewhere opens in its own translation", async () => {
  const juan = await invoke(session, "get_verse", { book: "Juan", chapter: 3, verse: 16, version: "RV1909" });
  assert.ok(juan.ok && juan.value, juan.error);
  assert.match(juan.value.text, /^Porque de tal manera amó Dios al mundo/);
  const sent = await invoke(session, "send_live_item", { item: { type: "Verse", data: juan.value } });
  assert.ok(sent.ok, sent.error);
  await waitFor("return document.querySelector('[data-testid=reader-title]')?.textContent.startsWith('Juan 3') &&" +
                " document.querySelector('[data-testid=reader-title]')?.textContent.includes('RV1909');",
                "the reader did not follow Juan 3:16 in RV1909");
  await waitFor("return !!document.querySelector('.qv-bible-verse.is-live[data-verse=\"16\"]');",
                "the live Spanish row is not marked");
});

// From a key to the answer painted: the picker's suggestions for each key of a book
// name, a whole reference from Enter to its staged row painted in the reader, and the
// library's benchmark queries from the call to the frame after the answer.
test("figures: key to painted answer", async () => {
  // The figures run in one script; a busy machine needs longer than the driver's 30 s default.
  await session.driver.manage().setTimeouts({ script: 180000 });
  await session.driver.executeScript("document.querySelector('[data-testid=picker-chip] button')?.click();");
  await bookField();
  const figures = await session.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    const p95 = (list) => { const s = [...list].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.ceil(s.length * 0.95) - 1)]; };
    const typing = [];
    const commits = [];
    (async () => {
      for (const word of ['genesis', 'psalms', 'songofsolomon', '1corinthians', 'revelation']) {
        for (let i = 1; i <= word.length; i += 1) {
          const field = document.querySelector('[data-testid=picker-book]');
          performance.mark('qv-key');
          setter.call(field, word.slice(0, i));
          field.dispatchEvent(new Event('input', { bubbles: true }));
          await Promise.resolve();
          performance.mark('qv-committed');
          commits.push(performance.measure('qv-commit', 'qv-key', 'qv-committed').duration);
          // The frame that paints the new suggestions starts with this callback.
          await new Promise((resolve) => requestAnimationFrame(resolve));
          performance.mark('qv-painted');
          typing.push(performance.measure('qv-suggest', 'qv-key', 'qv-painted').duration);
          await frame();
        }
        const field = document.querySelector('[data-testid=picker-book]');
        setter.call(field, '');
        field.dispatchEvent(new Event('input', { bubbles: true }));
        await frame();
      }
      // The reader shows John 3 in the KJV (an earlier test left a Spanish chapter open), so the
      // staged rows of these references can be seen.
      const opening = await window.__bridge.invoke('get_chapter', { book: 'John', chapter: 3, version: 'KJV' });
      await window.__bridge.invoke('send_live_item', { item: { type: 'Verse', data: opening[0] } });
      const shown = performance.now();
      while (!document.querySelector('.qv-bible-verse.is-live[data-verse="1"]')) {
        await new Promise((r) => setTimeout(r, 20));
        if (performance.now() - shown > 20000) throw new Error('the reader never opened John 3 for the live verse');
      }
      const references = [];
      for (const [text, verse] of [['John 3:16', 16], ['John 3:17', 17], ['John 3:18', 18], ['John 3:19', 19], ['John 3:20', 20]]) {
        document.querySelector('[data-testid=picker-chip] button')?.click();
        await frame(); await new Promise((r) => setTimeout(r, 80));
        const field = document.querySelector('[data-testid=picker-book]');
        field.focus();
        setter.call(field, text);
        field.dispatchEvent(new Event('input', { bubbles: true }));
        await frame();
        const started = performance.now();
        // Enter goes where the focus is now, as a typed key would: the picker may have moved on
        // to its verse field while reading the reference.
        (document.activeElement || field).dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
        while (!document.querySelector('.qv-bible-verse.is-staged[data-verse="' + verse + '"]')) {
          await new Promise((r) => requestAnimationFrame(r));
          if (performance.now() - started > 20000) {
            const staged = [...document.querySelectorAll('.qv-bible-verse.is-staged')].map((e) => e.dataset.verse);
            throw new Error('the staged row of ' + text + ' never showed (staged rows: ' + staged.join(',') + ')');
          }
        }
        await frame();
        references.push(performance.now() - started);
      }
      // The same wait with nothing changed: what the display itself costs per frame here.
      const idle = [];
      for (let i = 0; i < 40; i += 1) {
        const started = performance.now();
        await new Promise((resolve) => requestAnimationFrame(resolve));
        idle.push(performance.now() - started);
        await frame();
      }
      // The reader following a verse sent live in the open chapter: from the answer of
      // send_live_item to the frame that paints the live row.
      const follow = [];
      for (let n = 21; n <= 30; n += 1) {
        const chapter = await window.__bridge.invoke('get_chapter', { book: 'John', chapter: 3, version: 'KJV' });
        const item = { type: 'Verse', data: chapter[n - 1] };
        await window.__bridge.invoke('send_live_item', { item });
        const started = performance.now();
        while (!document.querySelector('.qv-bible-verse.is-live[data-verse="' + n + '"]')) {
          await new Promise((r) => setTimeout(r, 0));
          if (performance.now() - started > 20000) throw new Error('the live row of John 3:' + n + ' never showed');
        }
        await new Promise((resolve) => requestAnimationFrame(resolve));
        follow.push(performance.now() - started);
        await frame();
      }
      const queries = {};
      for (const [query, version] of [['the', 'KJV'], ['living water', 'KJV'], ['still waters', 'WEB'], ['s', 'KJV'], ['John 3:16', 'KJV'], ['Juan 3:16', 'RV1909']]) {
        const runs = [];
        for (let i = 0; i < 10; i += 1) {
          const started = performance.now();
          await window.__bridge.invoke('search_semantic_query', { query, version });
          await frame();
          runs.push(performance.now() - started);
        }
        queries[query + ' (' + version + ')'] = p95(runs);
      }
      done({ idle: p95(idle), follow: p95(follow), commits: p95(commits), typing: p95(typing), typingCount: typing.length, references: p95(references), queries });
    })().catch((error) => done({ error: String(error) }));`);
  assert.equal(figures.error, undefined, figures.error);
  const ms = (value) => `${value.toFixed(1)} ms`;
  console.log(`picker suggestions, key to painted: p95 ${ms(figures.typing)} over ${figures.typingCount} keys`);
  console.log(`a frame with nothing changed (the display's own cost here): p95 ${ms(figures.idle)}`);
  console.log(`reader following a live verse of the open chapter, event to painted row: p95 ${ms(figures.follow)}`);
  console.log(`picker suggestions, key to the DOM committed: p95 ${ms(figures.commits)}`);
  console.log(`whole reference, Enter to the staged row painted: p95 ${ms(figures.references)}`);
  for (const [query, value] of Object.entries(figures.queries)) {
    console.log(`search "${query}", call to the frame after the answer: p95 ${ms(value)}`);
  }
});
