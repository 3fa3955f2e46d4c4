// What an operator prepares by keyboard stays as prepared: F1 puts the focus in the quick
// picker, a range typed there and staged is what P adds to the plan (not the manual
// selection's verse), and the lower third's typed name and title are still there after the
// language is changed (the console reloads) and after the program starts again.
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { test, before, after, startSession, invoke, switchToLabel } from "./harness.mjs";
import { setLocaleAndReload, waitForConsole, waitForScript } from "./console-helpers.mjs";

let session;
let dataHome;
before(async () => {
  session = await startSession();
  dataHome = session.dataHome;
});
after(async () => {
  await session?.stop();
});

const inMain = (script, what, options = {}) => waitForScript(session, script, what, { label: "main", ...options });
const press = (...keys) => session.driver.actions().sendKeys(...keys).perform();
const ctrl = (key) => session.driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
const releaseFocus = () => session.driver.executeScript("document.activeElement && document.activeElement.blur();");

async function consoleIn(locale) {
  await switchToLabel(session, "main");
  await setLocaleAndReload(session, locale);
  await waitForConsole(session);
}

const NAMEPLATE_FIELDS = "[data-testid=lt-panel] .lt-section .lt-field input.qv-input:not([type=number])";

/** The nameplate's name and title fields as the Live Tools dock shows them (opened with Ctrl+T). */
async function nameplateFields() {
  await releaseFocus();
  await ctrl("t");
  await inMain(`return document.querySelectorAll('${NAMEPLATE_FIELDS}').length === 2;`, "the nameplate fields");
  return session.driver.executeScript(
    `return [...document.querySelectorAll('${NAMEPLATE_FIELDS}')].map((field) => field.value);`);
}

test("F1, a typed range and P put that range in the plan", { timeout: 180_000 }, async () => {
  await consoleIn("en");
  await releaseFocus();
  await press(Key.F6);
  await inMain("return !!document.querySelector('[data-testid=service-manager]');", "the service plan workspace");
  await press(Key.F1);
  await inMain("return document.activeElement?.dataset?.testid === 'picker-book';",
    "the focus in the quick picker's book field");
  await press("John 3:16-18", Key.ENTER);
  await inMain("return (document.querySelector('[data-testid=stage-label]')?.textContent ?? '').includes('John 3:16-18');",
    "John 3:16-18 staged", { limitMs: 15000 });
  await releaseFocus();
  await press("p");
  await inMain("return document.querySelector('.qv-plan-button-count')?.textContent.includes('1 item');",
    "the top bar counting the range");
  await press(Key.F6);
  await inMain("return !!document.querySelector('.qv-plan-label');", "the plan listed");
  const labels = await session.driver.executeScript(
    "return [...document.querySelectorAll('.qv-plan-label')].map((e) => e.textContent);");
  assert.deepEqual(labels, ["John 3:16-18"]);
});

test("the nameplate typed one day is there after a language change and a restart", { timeout: 240_000 }, async () => {
  await consoleIn("en");
  assert.deepEqual(await nameplateFields(), ["", ""]);
  await session.driver.executeScript(`
    const [name, title] = document.querySelectorAll('${NAMEPLATE_FIELDS}');
    name.focus();`);
  await press("Ana Gómez", Key.TAB, "Worship leader");
  await inMain(`return [...document.querySelectorAll('${NAMEPLATE_FIELDS}')].map((f) => f.value).join('|') ===
    'Ana Gómez|Worship leader';`, "the typed nameplate");
  // The console writes it shortly after the last key: wait until the workspace store holds it.
  const until = Date.now() + 15000;
  let stored = null;
  while (Date.now() < until) {
    stored = (await invoke(session, "load_workspace", { key: "lower_third_draft" })).value;
    if (stored?.title === "Worship leader") break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.equal(stored?.name, "Ana Gómez", JSON.stringify(stored));
  assert.equal(stored?.title, "Worship leader", JSON.stringify(stored));

  await consoleIn("fr");
  assert.deepEqual(await nameplateFields(), ["Ana Gómez", "Worship leader"], "after the language change");

  await session.stop();
  session = await startSession({ dataHome });
  await consoleIn("es");
  assert.deepEqual(await nameplateFields(), ["Ana Gómez", "Worship leader"], "after the restart");
});
