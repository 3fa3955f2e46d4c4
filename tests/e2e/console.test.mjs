// The console in the real program: every window label shows its own view, a start-up
// notice of the back end reaches the screen, a settings change saved in the back end reaches
// the windows, and the console switches between English, Spanish and French.
import assert from "node:assert/strict";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test, before, after, startSession, invoke, switchToLabel } from "./harness.mjs";
import { waitForConsole, textOf, setLocaleAndReload } from "./console-helpers.mjs";

let session;

before(async () => {
  // A resource folder without Bible data: the back end reports the missing Bible at start.
  process.env.QUORVANE_RESOURCE_DIR = mkdtempSync(join(tmpdir(), "qv-e2e-resources-"));
  session = await startSession();
  await switchToLabel(session, "main");
  await waitForConsole(session);
  await reportStartupTime("first start");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
});
after(async () => {
  await session?.stop();
  delete process.env.QUORVANE_RESOURCE_DIR;
});

// Milestones of the console's start, in ms after the page's navigation began. The program
// prints when the page announced itself ("window 'main' ready N ms after start"), which is
// the "listening" milestone here; interactive = N + (interactive - listening).
async function reportStartupTime(when) {
  const marks = await session.driver.executeScript(
    `const at = (name) => { const m = performance.getEntriesByName(name)[0]; return m ? Math.round(m.startTime) : null; };
     return ['qv-listening', 'qv-backend-answered', 'qv-store-loaded', 'qv-console-interactive'].map((name) => [name, at(name)]);`);
  console.log(`${when}: ${marks.map(([name, ms]) => `${name.slice(3)} ${ms} ms`).join(", ")}`);
}

async function waitFor(script, message, ...args) {
  await session.driver.wait(async () => session.driver.executeScript(script, ...args), 15000, message);
}

test("each window label shows its own view", async () => {
  const views = [
    ["main", "return !!document.querySelector('.qv-console nav[aria-label]');"],
    ["output", "return !!document.querySelector('.audience-window[data-window=\"output\"]');"],
    ["overflow", "return !!document.querySelector('.audience-window[data-window=\"overflow\"]');"],
    ["capture", "return !!document.querySelector('.audience-window[data-window=\"capture\"]');"],
    ["stage", "return !!document.querySelector('[data-testid=stage-view]');"],
    ["design", "return document.querySelector('.placeholder-title')?.textContent === 'Design Hub';"],
    ["studio", "return document.querySelector('.placeholder-title')?.textContent === 'Audio Studio';"],
  ];
  for (const [label, shown] of views) {
    await switchToLabel(session, label);
    await waitFor(shown, `window ${label} did not show its view`);
    const hidesPointer = await session.driver.executeScript(
      "return document.documentElement.classList.contains('audience-cursor-none');");
    assert.equal(hidesPointer, label === "output" || label === "overflow", `pointer in ${label}`);
  }
});

test("a start-up notice of the back end is shown on screen", async () => {
  await switchToLabel(session, "main");
  await waitFor("return !!document.querySelector('[data-testid=setup-issues]');", "no setup-issues banner");
  const banner = await textOf(session, "[data-testid=setup-issues]");
  assert.match(banner, /^Setup Issues: .*Bible database not found\. Please download it in Settings\./);
});

test("a settings change saved in the back end reaches the stage window and the console", async () => {
  // Saved straight through the bridge, past the console's store: only the back end's
  // "settings-changed" can bring the change back to the windows. (The stage window reads
  // settings but may not save them.)
  await switchToLabel(session, "main");
  const current = await invoke(session, "get_settings");
  assert.ok(current.ok, current.error);
  const settings = { ...current.value, is_blanked: true };
  const saved = await invoke(session, "save_settings", { settings });
  assert.ok(saved.ok, saved.error);
  await switchToLabel(session, "stage");
  await waitFor("return (window.__qvEventLog || []).some((e) => e.name === 'settings-changed' && e.payload.is_blanked === true);",
    "the stage window never heard the change");
  await switchToLabel(session, "main");
  await waitFor("return [...document.querySelectorAll('.qv-topbar .qv-pill-label')].some((e) => e.textContent === 'Blackout');",
    "the console never showed the blackout");
});

test("the console switches between English, Spanish and French", async () => {
  await switchToLabel(session, "main");
  await session.driver.executeScript("document.querySelector('[data-active-workspace]') && window.dispatchEvent(new KeyboardEvent('keydown', {key: 'F9', bubbles: true, cancelable: true}));");
  await waitFor("return !!document.querySelector('[data-testid=language-select]');", "settings never opened");
  const expected = [
    ["es", "Escritura", "Ajustes"],
    ["fr", "Écriture", "Paramètres"],
    ["en", "Scripture", "Settings"],
  ];
  for (const [locale, scripture, settingsTitle] of expected) {
    await session.driver.executeScript(
      `const select = document.querySelector('[data-testid=language-select]');
       const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
       setter.call(select, arguments[0]);
       select.dispatchEvent(new Event('change', { bubbles: true }));`, locale);
    await waitFor(
      "return document.querySelector('.qv-rail-button .qv-rail-label')?.textContent === arguments[0];",
      `the rail never read ${scripture}`, scripture);
    assert.equal(await textOf(session, ".qv-settings-title"), settingsTitle);
    assert.equal(await session.driver.executeScript("return localStorage.getItem('pref_locale');"), locale);
    assert.equal(await session.driver.executeScript("return document.documentElement.lang;"), locale);
  }
});

test("the console is interactive soon after the page loads", async () => {
  await switchToLabel(session, "main");
  const started = Date.now();
  // The old page must not answer for the new one: mark it, reload, wait for a page without the mark.
  await session.driver.executeScript("window.__qvOldPage = true; location.reload();");
  await waitFor(
    "return !window.__qvOldPage && performance.getEntriesByName('qv-console-interactive').length > 0;",
    "the reloaded console never became interactive");
  await reportStartupTime(`reload (round trip ${Date.now() - started} ms)`);
});

test("the recovery offer follows only a session that did not end cleanly", async () => {
  await switchToLabel(session, "main");
  const data = {
    activeServiceId: "default",
    scheduleEntries: [{ id: "e1", item: { type: "Verse", data: { book: "John", chapter: 3, verse: 16, text: "For God so loved" } } }],
    lastUpdate: Date.now(),
  };
  const dialogShown = "return !!document.querySelector('[role=dialog][aria-labelledby]') && document.body.textContent.includes('Unsaved Session Found');";
  for (const [mark, offered] of [["1", true], [null, false]]) {
    assert.ok((await invoke(session, "save_recovery", { data })).ok);
    await session.driver.executeScript(
      "if (arguments[0] === null) localStorage.removeItem('quorvane_session_open'); else localStorage.setItem('quorvane_session_open', arguments[0]);" +
      // The reload must not count as a clean end of this page.
      "window.addEventListener('pagehide', (e) => e.stopImmediatePropagation(), { capture: true });" +
      "window.__qvOldPage = true; location.reload();", mark);
    await waitFor("return !window.__qvOldPage && !!document.querySelector('.qv-console');", "the console never came back");
    await new Promise((r) => setTimeout(r, 2200));
    assert.equal(await session.driver.executeScript(dialogShown), offered, `offer after mark ${mark}`);
    const left = await invoke(session, "load_recovery");
    assert.ok(left.ok, left.error);
    // An unclean end keeps the record until Restore or Discard; a clean one removes it.
    assert.equal(left.value !== null, offered);
  }
});

test("saving the plan removes the recovery record", async () => {
  await switchToLabel(session, "main");
  const data = { activeServiceId: "default", scheduleEntries: [{ id: "e1", item: { type: "Media", data: { id: "m", name: "Intro" } } }], lastUpdate: Date.now() };
  assert.ok((await invoke(session, "save_recovery", { data })).ok);
  assert.notEqual((await invoke(session, "load_recovery")).value, null);
  await session.driver.executeScript("document.querySelector('[aria-label=\"Save service plan\"]').click();");
  await session.driver.wait(async () => (await invoke(session, "load_recovery")).value === null, 10000,
    "the recovery record outlived a successful save");
});

