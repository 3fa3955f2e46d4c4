// The overflow output given a monitor from Settings, on two monitors (headless Xorg with the
// dummy driver and jwm, set up by scripts/e2e.sh): the monitor chosen in the Overflow section
// is stored with the output, showing the overflow puts it full screen there, and choosing the
// other monitor while it is shown moves it. The monitor preferred in the Primary section
// takes the projection once the choice is saved.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { Key, By } from "selenium-webdriver";
import { test, before, after, startSession, invoke, switchToLabel, visibleWindowIds } from "./harness.mjs";
import { waitForConsole, setLocaleAndReload } from "./console-helpers.mjs";

let session;
before(async () => {
  session = await startSession();
  await switchToLabel(session, "main");
  await waitForConsole(session);
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
});
after(async () => { await session?.stop(); });

const FIRST = { x: 0, y: 0, width: 1920, height: 1080 };
const SECOND = { x: 1920, y: 0, width: 1920, height: 1080 };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function overflowOnScreen() {
  const ids = visibleWindowIds("Quorvane - Overflow");
  if (!ids.length) throw new Error("no visible window has that title yet");
  const info = execFileSync("xwininfo", ["-id", ids[0]], { encoding: "utf8", timeout: 10000 });
  const field = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: field("Absolute upper-left X"), y: field("Absolute upper-left Y"),
           width: field("Width"), height: field("Height") };
}

async function waitUntilOverflowCovers(monitor, limitMs) {
  const started = Date.now();
  let seen;
  while (Date.now() - started < limitMs) {
    try { seen = overflowOnScreen(); } catch { seen = undefined; }
    if (seen && seen.x === monitor.x && seen.y === monitor.y && seen.width === monitor.width &&
        seen.height === monitor.height) return Date.now() - started;
    await sleep(25);
  }
  throw new Error(`the overflow window did not cover ${JSON.stringify(monitor)} within ${limitMs} ms: ` +
                  JSON.stringify(seen));
}

async function chooseOverflowMonitor(index) {
  const { driver } = session;
  await switchToLabel(session, "main");
  await driver.wait(async () => driver.executeScript(
    "return document.querySelectorAll(\"input[name='overflow_monitor']:not(:disabled)\").length === 3;"), 10000,
    "the Overflow section never listed both monitors");
  return driver.executeScript(
    `const input = document.querySelectorAll("input[name='overflow_monitor']")[arguments[0]];
     input.focus(); input.click(); return input.dataset.monitor;`, index);
}

async function storedOverflowMonitor() {
  const list = await invoke(session, "outputs_list");
  assert.ok(list.ok, list.error);
  return list.value.find((config) => config.id === "overflow")?.monitor_name ?? null;
}

test("the overflow goes to the second monitor chosen in Settings, and moves when the choice changes", async () => {
  const { driver } = session;
  await driver.executeScript("document.activeElement && document.activeElement.blur();");
  await driver.actions().sendKeys(Key.F9).perform();
  await driver.wait(async () => driver.executeScript("return !!document.querySelector('.qv-settings-category');"),
                    10000, "Settings never opened");
  await driver.executeScript(
    "[...document.querySelectorAll('.qv-settings-category')].find((b) => b.textContent === 'Overflow').click();");

  // The monitors in list order; the second radio button is the first monitor listed.
  const monitors = (await invoke(session, "get_available_monitors")).value;
  assert.equal(monitors.length, 2, JSON.stringify(monitors));
  const secondIndex = monitors.findIndex((m) => m.x === 1920);
  const second = await chooseOverflowMonitor(secondIndex + 1);
  assert.equal(second, monitors[secondIndex].name);
  await driver.wait(async () => (await storedOverflowMonitor()) === second, 5000, "the monitor was never stored");

  // Hidden until shown: the choice alone shows nothing.
  const states = (await invoke(session, "outputs_states")).value;
  assert.equal(states.find((s) => s.id === "overflow").visible, false);
  await (await driver.findElement(By.css('[data-testid="overflow-toggle"]'))).sendKeys(Key.ENTER);
  const ms = await waitUntilOverflowCovers(SECOND, 5000);
  console.log(`overflow covered ${second} ${ms} ms after it was shown`);

  // Shown: choosing the first monitor moves it there.
  await switchToLabel(session, "main");
  const first = await chooseOverflowMonitor(monitors.findIndex((m) => m.x === 0) + 1);
  await driver.wait(async () => (await storedOverflowMonitor()) === first, 5000, "the new monitor was never stored");
  await waitUntilOverflowCovers(FIRST, 5000);

  // Automatic leaves the name out again.
  await switchToLabel(session, "main");
  await chooseOverflowMonitor(0);
  await driver.wait(async () => (await storedOverflowMonitor()) === null, 5000, "automatic was never stored");
});

function outputOnScreen() {
  const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Quorvane - Output$"],
                           { encoding: "utf8" }).trim().split(/\s+/);
  if (!ids.length) throw new Error("no visible window has that title yet");
  const info = execFileSync("xwininfo", ["-id", ids[0]], { encoding: "utf8", timeout: 10000 });
  const field = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: field("Absolute upper-left X"), y: field("Absolute upper-left Y") };
}

async function waitUntilOutputAt(monitor, limitMs) {
  const until = Date.now() + limitMs;
  let seen;
  while (Date.now() < until) {
    try { seen = outputOnScreen(); } catch { seen = undefined; }
    if (seen && seen.x === monitor.x && seen.y === monitor.y) return;
    await sleep(50);
  }
  throw new Error(`the projection never moved to ${JSON.stringify(monitor)}: ${JSON.stringify(seen)}`);
}

test("the projection moves to the monitor preferred in the Primary section once it is saved", async () => {
  const { driver } = session;
  await switchToLabel(session, "main");
  const shown = await invoke(session, "outputs_set_visible", { id: "output", visible: true });
  assert.ok(shown.ok, shown.error);
  await waitUntilOutputAt(SECOND, 5000);
  await driver.executeScript(
    "[...document.querySelectorAll('.qv-settings-category')].find((b) => b.textContent === 'Primary').click();");
  await driver.wait(async () => driver.executeScript(
    "return document.querySelectorAll(\"input[name='preferred_monitor']\").length === 3;"), 10000);
  const monitors = (await invoke(session, "get_available_monitors")).value;
  const firstName = monitors.find((m) => m.x === 0).name;
  await driver.executeScript(
    "document.querySelector(`input[name='preferred_monitor'][data-monitor='${arguments[0]}']`).click();", firstName);
  await waitUntilOutputAt(FIRST, 5000);
  const saved = await invoke(session, "get_settings");
  assert.equal(saved.value.preferred_monitor, firstName);
});
