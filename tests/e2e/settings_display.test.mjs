// The display sections of Settings in the real program: every control, worked the way an
// operator works it (keys where a keyboard does it), is saved, reaches the audience window
// as "settings-changed" and through get_settings there, and still shows after a reload.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { Key, By } from "selenium-webdriver";
import { test, before, after, startSession, invoke, switchToLabel } from "./harness.mjs";
import { waitForConsole, setLocaleAndReload } from "./console-helpers.mjs";

let session;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

before(async () => {
  session = await startSession();
  await switchToLabel(session, "main");
  await waitForConsole(session);
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
  await openSettings();
});
after(async () => { await session?.stop(); });

async function openSettings() {
  await session.driver.executeScript("document.activeElement && document.activeElement.blur();");
  await session.driver.actions().sendKeys(Key.F9).perform();
  await session.driver.wait(async () => session.driver.executeScript("return !!document.querySelector('.qv-settings');"),
                            10000, "Settings never opened");
}

async function openCategory(label) {
  await switchToLabel(session, "main");
  await session.driver.executeScript(
    `const button = [...document.querySelectorAll('.qv-settings-category')].find((b) => b.textContent === arguments[0]);
     button.focus(); button.click();`, label);
  await sleep(150);
}

const textIs = (id, text) =>
  session.driver.executeScript("return document.querySelector(`[data-testid='${arguments[0]}']`)?.textContent === arguments[1];", id, text);
const byTest = (id) => By.css(`[data-testid="${id}"]`);
const element = (id) => session.driver.findElement(byTest(id));

// ---- How a control is worked ----
const press = (id) => async () => (await element(id)).sendKeys(Key.ENTER);
const space = (id) => async () => (await element(id)).sendKeys(Key.SPACE);
const keys = (id, ...sequence) => async () => (await element(id)).sendKeys(...sequence);
const pressIn = (id, value) => async () =>
  (await session.driver.findElement(By.css(`[data-testid="${id}"] [data-value="${value}"]`))).sendKeys(Key.ENTER);
const pressSelector = (selector) => async () => (await session.driver.findElement(By.css(selector))).sendKeys(Key.ENTER);
const radio = (name, monitor) => async () =>
  session.driver.executeScript(
    "document.querySelector(`input[name='${arguments[0]}'][data-monitor='${arguments[1]}']`).click();", name, monitor);
// Native pickers (colour, list) are set the way the page sees a choice: value, then its event.
const setValue = (id, value, kind = "input") => async () =>
  session.driver.executeScript(
    `const el = document.querySelector('[data-testid="' + arguments[0] + '"]');
     const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1]);
     el.dispatchEvent(new Event(arguments[2], { bubbles: true }));`, id, value, kind);
const typeInto = (id, text) => async () => {
  const field = await element(id);
  await field.sendKeys(Key.chord(Key.CONTROL, "a"));
  await field.sendKeys(Key.BACK_SPACE);
  await field.sendKeys(text);
};

// The record as the audience window gets it, and the last "settings-changed" it heard.
async function audienceView() {
  await switchToLabel(session, "output");
  const got = await invoke(session, "get_settings");
  assert.ok(got.ok, got.error);
  const heard = await session.driver.executeScript(
    "const seen = (window.__qvEventLog || []).filter((e) => e.name === 'settings-changed'); return seen.length ? seen[seen.length - 1].payload : null;");
  await switchToLabel(session, "main");
  return { got: got.value, heard };
}

async function waitForAudience(check, what) {
  const until = Date.now() + 20000;
  let view;
  while (Date.now() < until) {
    view = await audienceView();
    if (view.heard && check(view.got) && check(view.heard)) return view.got;
    await sleep(200);
  }
  throw new Error(`${what}: the audience window never saw it: ${JSON.stringify(view?.got).slice(0, 600)}`);
}

// [category, control, how it is worked, what the saved record then holds]
const ROWS = [
  ["Output", "blank screen", press("blank-toggle"), (s) => s.is_blanked === true],
  ["Output", "blank screen again", press("blank-toggle"), (s) => s.is_blanked === false],
  ["Output", "verse font size", keys("font-size", Key.ARROW_RIGHT), (s) => s.font_size === 74],
  ["Output", "verse font family", setValue("verse-font", "Cinzel", "change"), (s) => s.verse_font_family === "Cinzel"],
  ["Output", "song section labels", space("song-labels"), (s) => s.show_song_section_labels === true],
  ["Output", "reference height button", pressIn("ref-height", 720), (s) => s.reference_output_height === 720],
  ["Output", "reference height field", typeInto("ref-height-field", "1000"), (s) => s.reference_output_height === 1000],
  ["Output", "slide transition", pressIn("transition", "zoom"), (s) => s.slide_transition === "zoom"],
  ["Output", "transition duration", keys("transition-duration", Key.ARROW_RIGHT),
   (s) => Math.abs(s.slide_transition_duration - 0.5) < 1e-6],
  ["Scripture", "reference position", pressIn("ref-position", "top"), (s) => s.reference_position === "top"],
  ["Scripture", "reference size", keys("ref-size", Key.ARROW_RIGHT), (s) => s.reference_font_size === 38],
  ["Scripture", "reference colour", setValue("ref-color", "#112233"), (s) => s.reference_color === "#112233"],
  ["Scripture", "reference colour reset", press("ref-color-reset"), (s) => s.reference_color === ""],
  ["Scripture", "reference font", setValue("ref-font", "Lora", "change"), (s) => s.reference_font_family === "Lora"],
  ["Scripture", "chapter:verse size", async () => { await press("cv-open")(); await keys("cv-size", Key.ARROW_RIGHT)(); },
   (s) => s.chapter_verse_font_size === 40],
  ["Scripture", "chapter:verse font", setValue("cv-font", "Cinzel", "change"), (s) => s.chapter_verse_font_family === "Cinzel"],
  ["Scripture", "chapter:verse colour", setValue("cv-color", "#445566"), (s) => s.chapter_verse_color === "#445566"],
  ["Scripture", "chapter:verse size reset", press("cv-size-reset"), (s) => s.chapter_verse_font_size === null],
  ["Scripture", "chapter:verse font inherit", setValue("cv-font", "", "change"), (s) => s.chapter_verse_font_family === null],
  ["Scripture", "chapter:verse colour reset", press("cv-color-reset"), (s) => s.chapter_verse_color === ""],
  ["Scripture", "auto-split off", space("auto-split"), (s) => s.auto_split_verses === false],
  ["Scripture", "auto-split on", space("auto-split"), (s) => s.auto_split_verses === true],
  ["Scripture", "split threshold", keys("split-threshold", Key.ARROW_RIGHT), (s) => s.verse_split_threshold === 210],
  ["Scripture", "auto-fit", space("auto-fit"), (s) => s.scripture_auto_fit === false],
  ["Scripture", "highlight divine words", space("highlight-divine"), (s) => s.highlight_divine_words === true],
  ["Scripture", "highlight colour", setValue("highlight-color", "#00ff00"), (s) => s.highlight_color === "#00ff00"],
  ["Theme", "theme", pressSelector('[data-theme="navy"]'), (s) => s.theme === "navy"],
  ["Theme", "verse text override", async () => { await press("overrides-open")(); await setValue("override-verseText", "#123456")(); },
   (s) => s.custom_theme_colors?.verseText === "#123456" && s.custom_theme_colors.background === "#0a1628"],
  ["Theme", "background override", setValue("override-background", "#010203"),
   (s) => s.custom_theme_colors?.background === "#010203" && s.custom_theme_colors.verseText === "#123456"],
  ["Theme", "reference text override", setValue("override-referenceText", "#0000ff"),
   (s) => s.custom_theme_colors?.referenceText === "#0000ff"],
  ["Theme", "reset to theme defaults", press("overrides-reset"), (s) => s.custom_theme_colors === null && s.theme === "navy"],
  ["Backgrounds", "output background colour", pressIn("bg-output", "Color"),
   (s) => s.background.type === "Color" && s.background.value === "#000000"],
  ["Backgrounds", "output background picker", setValue("bg-output-color", "#223344"), (s) => s.background.value === "#223344"],
  ["Backgrounds", "output background image", pressIn("bg-output", "Image"),
   (s) => s.background.type === "Image" && s.background.value.objectFit === "cover"],
  ["Backgrounds", "image fit", pressIn("bg-output-fit", "contain"), (s) => s.background.value?.objectFit === "contain"],
  ["Backgrounds", "image opacity", keys("bg-output-opacity", Key.ARROW_LEFT),
   (s) => Math.abs(s.background.value?.opacity - 0.95) < 1e-6],
  ["Backgrounds", "output background none", pressIn("bg-output", "None"), (s) => s.background.type === "None"],
  ["Backgrounds", "Bible verses background", pressIn("bg-bible", "Color"), (s) => s.bible_background.type === "Color"],
  ["Backgrounds", "Bible verses colour", setValue("bg-bible-color", "#330000"), (s) => s.bible_background.value === "#330000"],
  ["Backgrounds", "media background", pressIn("bg-media", "Color"), (s) => s.media_background.type === "Color"],
  ["Backgrounds", "songs background", pressIn("bg-song", "Color"), (s) => s.song_background.type === "Color"],
  ["Branding", "splash", pressSelector('[data-mode="splash"]'),
   (s) => s.show_background_logo === true && s.auto_clear_background_logo === true],
  ["Branding", "splash text", typeInto("full-text", "Grace Church"), (s) => s.background_logo_text === "Grace Church"],
  ["Branding", "splash text colour", setValue("full-color", "#ffcc00"), (s) => s.background_logo_text_color === "#ffcc00"],
  ["Branding", "auto-clear off", space("auto-clear"), (s) => s.auto_clear_background_logo === false],
  ["Branding", "persistent", pressSelector('[data-mode="persistent"]'),
   (s) => s.show_background_logo === true && s.auto_clear_background_logo === false],
  ["Branding", "corner logo", pressSelector('[data-mode="corner"]'), (s) => s.show_background_logo === false],
  ["Branding", "corner text", typeInto("corner-text", "GC"), (s) => s.logo_text === "GC"],
  ["Branding", "corner text colour", setValue("corner-color", "#00ffff"), (s) => s.logo_text_color === "#00ffff"],
  ["Branding", "no logo", pressSelector('[data-mode="off"]'),
   (s) => s.logo_text === null && s.background_logo_text === null && s.show_background_logo === false],
  ["Stage", "stage uses theme", space("stage-uses-theme"), (s) => s.stage_uses_theme === true],
];

test("every display settings control is saved and reaches the audience window", async () => {
  let category = null;
  for (const [label, control, work, check] of ROWS) {
    if (label !== category) {
      await openCategory(label);
      category = label;
    }
    await work();
    await waitForAudience(check, `${label} / ${control}`);
  }
});

test("the primary monitor choice is saved and the monitor test shows and hides the projection", async () => {
  await openCategory("Primary");
  await session.driver.wait(async () => session.driver.executeScript(
    "return document.querySelectorAll(\"input[name='preferred_monitor']\").length > 1;"), 20000, "no monitors listed");
  const name = await session.driver.executeScript(
    "return document.querySelectorAll(\"input[name='preferred_monitor']\")[1].dataset.monitor;");
  await radio("preferred_monitor", name)();
  await waitForAudience((s) => s.preferred_monitor === name, "preferred monitor");
  await radio("preferred_monitor", "")();
  await waitForAudience((s) => s.preferred_monitor === null, "automatic monitor");

  await press("monitor-test")();
  await session.driver.wait(async () => textIs("monitor-test", "Stop Test"), 20000);
  let states = await invoke(session, "outputs_states");
  assert.equal(states.value.find((s) => s.id === "output").visible, true);
  await press("monitor-test")();
  await session.driver.wait(async () => textIs("monitor-test", "Run Test"), 20000);
  states = await invoke(session, "outputs_states");
  assert.equal(states.value.find((s) => s.id === "output").visible, false);
});

test("the overflow is shown and hidden from its section; the stage window toggles", async () => {
  await openCategory("Overflow");
  const overflowShown = async () =>
    (await invoke(session, "outputs_states")).value.find((s) => s.id === "overflow")?.visible === true;
  await press("overflow-toggle")();
  await session.driver.wait(overflowShown, 20000, "the overflow never showed");
  await session.driver.wait(async () => textIs("overflow-toggle", "Hide overflow"), 20000);
  await press("overflow-toggle")();
  await session.driver.wait(async () => !(await overflowShown()), 20000, "the overflow never hid");

  await openCategory("Stage");
  const stageVisible = () => {
    try {
      return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Quorvane - Stage$"], { encoding: "utf8" }).trim() !== "";
    } catch {
      return false;
    }
  };
  await press("stage-toggle")();
  await session.driver.wait(async () => stageVisible(), 20000, "the stage window never showed");
  await switchToLabel(session, "main");
  await press("stage-toggle")();
  await session.driver.wait(async () => !stageVisible(), 20000, "the stage window never hid");
  await switchToLabel(session, "main");
});

test("after a reload the sections show what was saved", async () => {
  await switchToLabel(session, "main");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
  await openSettings();
  await openCategory("Scripture");
  const pressed = await session.driver.executeScript(
    "return document.querySelector('[data-testid=\"ref-position\"] [aria-pressed=\"true\"]')?.dataset.value;");
  assert.equal(pressed, "top");
  await openCategory("Theme");
  const current = await session.driver.executeScript("return document.querySelector('.qv-set-theme.is-current')?.dataset.theme;");
  assert.equal(current, "navy");
  await openCategory("Output");
  assert.equal(await (await element("ref-height-field")).getAttribute("value"), "1000");
});
