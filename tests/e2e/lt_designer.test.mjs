// The lower-third template designer in the real program: a template designed from the
// keyboard, exported to a .lttemplate file through the real save dialog, deleted after
// the real confirmation and imported again through the real open dialog comes back as
// the same template under a new id. The dialogs are driven as an operator would, with
// xdotool typing into them. With QV_SHOTS=<folder> the designer's screens are saved.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { test, before, after, invoke, switchToLabel } from "./harness.mjs";
import { screenshotSaver, startConsole, waitForScript } from "./console-helpers.mjs";
import { dialogClosed, dialogWindow, keys, openPath, saveAs } from "./native-dialogs.mjs";

let session;
before(async () => {
  session = await startConsole();
  // The projector window stays on top of everything; the dialogs must be reachable.
  assert.ok((await invoke(session, "plugin:window|hide", { label: "output" })).ok);
});
after(async () => { await session?.stop(); });

const shot = (name) => screenshotSaver(session, process.env.QV_SHOTS)(name);

const waitFor = (script, what, limitMs = 8000, ...args) => waitForScript(session, script, what, { limitMs, args });

/** Every toast the page shows from now on, kept in window.__ltToasts. */
async function recordToasts() {
  await session.driver.executeScript(`
    window.__ltToasts = [];
    new MutationObserver(() => {
      const toast = document.querySelector('.qv-toast');
      const text = toast ? toast.textContent : null;
      if (text && window.__ltToasts[window.__ltToasts.length - 1] !== text) window.__ltToasts.push(text);
    }).observe(document.body, { childList: true, subtree: true, characterData: true });`);
}
const toastSeen = (text) =>
  waitFor("return window.__ltToasts.includes(arguments[0]);", `the toast "${text}"`, 8000, text);


/** Focuses the control, once it takes the focus: a button stays disabled while the action
 *  before it finishes, and a disabled button leaves the focus (and the next key) where it was. */
const focus = (testId) =>
  waitFor(`const control = document.querySelector('[data-testid="${testId}"]');
    if (!control || control.disabled) return false;
    control.focus();
    return document.activeElement === control;`, `"${testId}" enabled and focused`, 15000);
const press = async (...sequence) => session.driver.actions().sendKeys(...sequence).perform();
const library = async () => {
  const answer = await invoke(session, "load_lt_templates");
  assert.ok(answer.ok, answer.error);
  return answer.value;
};
const withoutId = ({ id: _id, ...rest }) => rest;

test("a template designed, exported, deleted and imported again is the same template", async () => {
  const { driver } = session;
  const file = join(session.dataHome, "sunday.lttemplate");
  await driver.executeScript("window.focus(); document.activeElement && document.activeElement.blur();");
  await press(Key.F5);
  await waitFor("return !!document.querySelector('[data-workspace=\"lt-designer\"]');", "the designer");
  await recordToasts();
  await shot("designer-opened");

  // Designed from the keyboard: a copy of the default, renamed, moved, reshaped.
  await focus("lt-duplicate");
  await press(Key.ENTER);
  await toastSeen("Template duplicated");
  await focus("lt-template-name");
  await driver.executeScript(`document.activeElement.select();`);
  await press("Sunday  Main Title");
  await focus("lt-widthPct");
  for (let step = 0; step < 5; ++step) await press(Key.ARROW_LEFT);
  await driver.executeScript(`document.querySelector('[data-cell="top-right"]').focus();`);
  await press(Key.SPACE);
  await focus("lt-boxShadow");
  await press(Key.SPACE);
  await focus("lt-textShadow");
  await press(Key.ENTER);
  // Arrow keys on the slider never reached the console's key map: nothing went live.
  const live = await invoke(session, "presentation_snapshot");
  assert.equal(live.value.live, null);
  assert.ok(await driver.executeScript("return !!document.querySelector('[data-testid=lt-unsaved]');"));
  await shot("designer-edited");
  await focus("lt-save");
  await press(Key.ENTER);
  await toastSeen("Template saved");
  await waitFor("return !document.querySelector('[data-testid=lt-unsaved]');", "the unsaved mark going");

  const designed = (await library()).find((entry) => entry.name === "Sunday  Main Title");
  assert.ok(designed, "the designed template was saved");
  assert.deepEqual(
    { widthPct: designed.widthPct, vAlign: designed.vAlign, hAlign: designed.hAlign, boxShadow: designed.boxShadow,
      textShadow: designed.textShadow },
    { widthPct: 55, vAlign: "top", hAlign: "right", boxShadow: true, textShadow: false });

  // Export through the real save dialog, which proposes the file name.
  await focus("lt-export");
  await press(Key.ENTER);
  await saveAs("Export template file", file);
  await toastSeen("Exported");
  assert.deepEqual(JSON.parse(readFileSync(file, "utf8")), designed);

  // Declined first: nothing goes; then agreed.
  await focus("lt-delete");
  await press(Key.ENTER);
  await dialogWindow("Delete template");
  keys("alt+c");
  await dialogClosed("Delete template");
  assert.ok((await library()).some((entry) => entry.id === designed.id), "declining kept the template");
  await focus("lt-delete");
  await press(Key.ENTER);
  await dialogWindow("Delete template");
  keys("alt+o");
  await toastSeen("Template deleted");
  assert.ok(!(await library()).some((entry) => entry.name === "Sunday  Main Title"));

  // Import through the real open dialog.
  await focus("lt-import");
  await press(Key.ENTER);
  await openPath("Import template file", file);
  await toastSeen("Template imported");
  const imported = (await library()).find((entry) => entry.name === "Sunday  Main Title");
  assert.ok(imported, "the imported template is in the library");
  assert.notEqual(imported.id, designed.id);
  assert.deepEqual(withoutId(imported), withoutId(designed));
  assert.equal(
    await driver.executeScript("return document.querySelector('[data-testid=lt-template-chooser]').value;"),
    imported.id);
  await shot("designer-imported");
});

test("a template file with a picture outside the data folder is refused with a sentence", async () => {
  const { driver } = session;
  const file = join(session.dataHome, "outside.lttemplate");
  writeFileSync(file, JSON.stringify({ id: "x", name: "Outside", bgType: "image", bgImagePath: "/etc/hostname" }));
  const before = await library();
  await recordToasts();
  await focus("lt-import");
  await press(Key.ENTER);
  await openPath("Import template file", file);
  await toastSeen('Invalid template file: its background image "/etc/hostname" lies outside the app data folder.');
  assert.deepEqual(await library(), before);
  assert.ok(await driver.executeScript("return !!document.querySelector('[data-workspace=\"lt-designer\"]');"));
});
