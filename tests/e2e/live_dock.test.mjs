// The Live Tools dock in the real program: opened from the keyboard, its timers panel
// starts a countdown that the audience window draws, and Stop Timer takes it off again;
// a verse sent live after the timer is never cleared by Stop Timer.
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { test, before, after, startSession, invoke, switchToLabel } from "./harness.mjs";
import { waitForConsole, setLocaleAndReload, textOf } from "./console-helpers.mjs";

let session;
before(async () => {
  session = await startSession();
  await switchToLabel(session, "main");
  await waitForConsole(session);
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
});
after(async () => { await session?.stop(); });

const LABEL = "Doors open in";
const VERSE = { type: "Verse", data: { book: "John", chapter: 3, verse: 16, text: "For God so loved the world",
                                       version: "KJV" } };

async function waitFor(script, message, ...args) {
  await session.driver.wait(async () => session.driver.executeScript(script, ...args), 10000, message);
}

const keys = (...sequence) => session.driver.actions().sendKeys(...sequence).perform();
const focusedText = () => session.driver.executeScript("return document.activeElement?.textContent ?? '';");

/** Presses Tab until the focused element reads `text`; the dock must be walkable by keyboard. */
async function tabTo(text, limit = 40) {
  for (let step = 0; step < limit; step += 1) {
    if ((await focusedText()) === text) return;
    await keys(Key.TAB);
  }
  const where = await session.driver.executeScript("return document.activeElement?.outerHTML.slice(0, 300) ?? 'nothing';");
  assert.fail(`Tab never reached "${text}" (stopped at "${await focusedText()}": ${where})`);
}

test("a countdown started from the keyboard-opened dock shows on the output and Stop Timer removes it", async () => {
  const { driver } = session;
  await switchToLabel(session, "main");
  await driver.executeScript("document.activeElement && document.activeElement.blur();");
  await driver.actions().keyDown(Key.CONTROL).sendKeys("t").keyUp(Key.CONTROL).perform();
  await waitFor("return !!document.querySelector('[data-testid=live-tools-dock]');", "Ctrl+T did not open the dock");
  assert.equal(await focusedText(), "Lower Third", "the open tab takes the focus");

  await keys(Key.ARROW_RIGHT);
  await waitFor("return !!document.querySelector('[data-testid=timers-panel]');", "the Timers tab did not open");
  assert.equal(await focusedText(), "Timers");

  // The label field is reached by Tab like every other control, then typed into.
  for (let step = 0; step < 20; step += 1) {
    const placeholder = await driver.executeScript("return document.activeElement?.placeholder ?? '';");
    if (placeholder === "Service Countdown, etc.") break;
    await keys(Key.TAB);
  }
  await keys(LABEL);
  await tabTo("Start Timer");
  await keys(Key.SPACE);

  await waitFor("return document.querySelector('[data-testid=timers-panel] [role=status]')?.textContent.includes('Timer running');",
    "the panel never read Timer running");
  const live = await invoke(session, "get_current_item");
  assert.ok(live.ok, live.error);
  assert.equal(live.value.type, "Timer");
  assert.equal(live.value.data.timer_type, "countdown");
  assert.equal(live.value.data.duration_secs, 300);
  assert.equal(live.value.data.label, LABEL);
  assert.equal(typeof live.value.data.started_at, "number");

  await switchToLabel(session, "output");
  await waitFor("return document.querySelector('.frame-timer-label')?.textContent === arguments[0];",
    "the output never drew the timer", LABEL);
  const shown = await textOf(session, ".frame-timer-value");
  assert.match(shown, /^0[45]:\d\d$/, `countdown text ${shown}`);

  await switchToLabel(session, "main");
  await tabTo("Stop Timer");
  await keys(Key.SPACE);
  await waitFor("return document.querySelector('[data-testid=timers-panel] [role=status]')?.textContent.includes('Timer stopped');",
    "the panel never read Timer stopped");
  assert.equal((await invoke(session, "get_current_item")).value, null);
  await switchToLabel(session, "output");
  await waitFor("return !document.querySelector('.frame-timer');", "the output still draws the timer");
});

test("Stop Timer leaves a verse that went live after the timer on air", async () => {
  const { driver } = session;
  await switchToLabel(session, "main");
  await driver.findElement({ css: "[data-testid=timers-panel] .qv-button-live" }).click();  // Start Timer
  await waitFor("return document.querySelector('[data-testid=timers-panel] [role=status]')?.textContent.includes('Timer running');",
    "the timer never started");
  assert.ok((await invoke(session, "send_live_item", { item: VERSE })).ok);
  await waitFor("return document.querySelector('[data-testid=timers-panel] [role=status]')?.textContent.includes('Timer running') && !document.querySelector('.qv-timers-onair');",
    "the console never heard of the verse");
  await driver.findElement({ css: "[data-testid=timers-panel] .qv-button-live" }).click();  // Stop Timer
  await waitFor("return document.querySelector('[data-testid=timers-panel] [role=status]')?.textContent.includes('Timer stopped');",
    "the panel never read Timer stopped");
  const live = await invoke(session, "get_current_item");
  assert.equal(live.value?.type, "Verse");
  assert.equal(live.value.data.text, VERSE.data.text);
});
