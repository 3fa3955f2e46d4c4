// The slide editor through the real program, opened from the presentations workspace:
// pointer gestures on the canvas (a drag under the threshold does nothing, a centre snaps
// with one guide, the grid rounds on release, Alt-drag leaves a copy), export and import
// of the deck file through the file dialogs, Insert Scripture as one undo step, and the
// AI assistant's "Convert to bullets" against a small gateway on 127.0.0.1, applied and
// undone. The file dialogs are answered with xdotool and need a window manager (as
// scripts/e2e.sh runs the tests). With QV_SHOTS=<folder> the pictures are saved there.
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { test, before, after, invoke, switchToLabel } from "./harness.mjs";
import { screenshotSaver, startConsole, waitForScript } from "./console-helpers.mjs";
import { gatewaySession, plannedSlide, startPlanGateway } from "./studio-fixtures.mjs";
import { dialogClosed, dialogWindow, keys, openPath, type } from "./native-dialogs.mjs";
import {
  boxes, closeEditor, deckOf, openInEditor, pointAt, pressAndMove, recordToasts, rect, release,
  slideRect, storeDecks, textBox,
} from "./slide-editor-fixtures.mjs";

const TOKEN = "slide-editor-token-0123456789";
const scratch = mkdtempSync(join(tmpdir(), "qv-slide-editor-"));

const POINTER = deckOf("7c0e9a40-1b2d-4e3f-8a5b-6c7d8e9f0a11", "Pointer practice", [[
  rect("box-a", 10, 12, 20, 20),
  rect("box-b", 10, 56, 16, 16, "#3a7bd5"),
]]);
const EASTER = deckOf("7c0e9a40-1b2d-4e3f-8a5b-6c7d8e9f0a22", "Easter 2024!", [
  [textBox("easter-title", "He is risen")], [textBox("easter-body", "Come and see the place where he lay")],
]);
const SERMON = deckOf("7c0e9a40-1b2d-4e3f-8a5b-6c7d8e9f0a33", "Sermon notes", [[
  textBox("sermon-body", "God loved the world so much that he gave his only Son, so that all who believe may live."),
]]);
// The native file dialogs are titled with the File menu's words.
const IMPORT_DIALOG = "Import";
const EXPORT_DIALOG = "Export";
const BULLETS = ["God loved the world", "He gave his only Son", "All who believe may live"];

let gateway;
let session;
before(async () => {
  gateway = await startPlanGateway(plannedSlide("point", "", { bullets: BULLETS }));
  session = await startConsole(gatewaySession(gateway, TOKEN));
  await storeDecks(session, [POINTER, EASTER, SERMON]);
  await recordToasts(session);
});
after(async () => {
  await session?.stop();
  gateway?.close();
});

const shot = (name) => screenshotSaver(session, process.env.QV_SHOTS)(name);
const waitFor = (script, what, limitMs = 15000, ...args) => waitForScript(session, script, what, { limitMs, args });
const click = (script) => session.driver.executeScript(script);
const toastSeen = (text) =>
  waitFor("return window.__qvToasts.includes(arguments[0]);", `the toast "${text}"`, 10000, text);
const elementCount = () => session.driver.executeScript(
  "return document.querySelectorAll('[data-testid=editor-slide] [data-testid=editor-element]').length;");
const guides = () => session.driver.executeScript(`
  return [...document.querySelectorAll('[data-testid=editor-guide]')]
    .map((g) => (g.classList.contains('x') ? 'x ' + parseFloat(g.style.left) : 'y ' + parseFloat(g.style.top)));`);
const undoEnabled = () => session.driver.executeScript(
  "return !document.querySelector('[data-testid=slide-editor] button[aria-label=\"Undo (Ctrl+Z)\"]').disabled;");
const slideTexts = () => session.driver.executeScript(
  "return [...document.querySelectorAll('[data-testid=editor-slide] .slide-element[data-kind=text]')].map((e) => e.innerText);");

/** Ctrl+Z from the canvas, as an operator presses it after working on the slide. */
async function undo() {
  await click("document.querySelector('[data-testid=editor-canvas]').focus();");
  await session.driver.actions().keyDown(Key.CONTROL).sendKeys("z").keyUp(Key.CONTROL).perform();
}

/** A press and release on the element's centre: it is selected, nothing moves. */
async function selectByClick(id) {
  const [x, y, w, h] = (await boxes(session))[id];
  const at = pointAt(await slideRect(session), x + w / 2, y + h / 2);
  await pressAndMove(session, at, []);
  await release(session);
  await waitFor("return document.querySelector(`[data-element-id='${arguments[0]}']`)?.classList.contains('selected');",
                `${id} selected`, 20000, id);
}

/** Drags the element's centre by (dx, dy) percent of the slide; answers the slide's rectangle. */
async function dragBy(id, dx, dy, { held = [], thenCheck } = {}) {
  const [x, y, w, h] = (await boxes(session))[id];
  const r = await slideRect(session);
  const from = pointAt(r, x + w / 2, y + h / 2);
  const travel = [Math.round((dx / 100) * r.width), Math.round((dy / 100) * r.height)];
  // Two moves: the first passes the drag threshold, the second ends where the test wants.
  await pressAndMove(session, from, [[Math.sign(travel[0]) * 5, Math.sign(travel[1]) * 5],
                                     [travel[0] - Math.sign(travel[0]) * 5, travel[1] - Math.sign(travel[1]) * 5]], held);
  const seen = thenCheck ? await thenCheck() : undefined;
  await release(session, held);
  return seen;
}

const near = (actual, expected, what, tolerance = 0.3) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual}, expected about ${expected}`);

test("New takes the focus into the editor: Space and Enter make no second deck, and letters typed on a selected text box replace its text", async () => {
  const listed = async () => (await invoke(session, "list_studio_presentations")).value.length;
  const before = await listed();
  await waitFor(`
    const rail = [...document.querySelectorAll('.qv-rail-button')].find((b) => (b.title || '').startsWith('Presentations'));
    if (rail && !document.querySelector('[data-active-workspace=studio]')) rail.click();
    const button = document.querySelector('[data-testid=studio-new]');
    if (button) button.focus();
    return document.activeElement === button;`, "the focused New button");
  await session.driver.switchTo().activeElement().then((element) => element.sendKeys(Key.ENTER));
  await waitFor("return document.activeElement?.dataset.testid === 'editor-canvas';", "the focus on the new deck's canvas");
  await session.driver.actions().sendKeys(Key.SPACE).perform();
  await waitFor("return !!document.querySelector('[data-testid=editor-preview]');", "the live preview");
  await session.driver.actions().sendKeys(Key.ESCAPE, Key.ENTER).perform();
  assert.equal(await listed(), before + 1, "one deck made by New");
  // Tab selects the lowest element, a text box of the layout; typing opens it with the letters.
  await session.driver.actions().sendKeys(Key.TAB, "Hi").perform();
  await waitFor("return document.querySelector('[data-testid=editor-inline-text]')?.textContent === 'Hi';",
                "the typed letters in the text box");
  await shot("new-deck-typing");
  // A click on the canvas beside the slide ends editing and keeps the text.
  const frame = await session.driver.findElement({ css: "[data-testid=editor-canvas]" });
  const { width, height } = await frame.getRect();
  await session.driver.actions()
    .move({ origin: frame, x: Math.round(-width / 2 + 6), y: Math.round(-height / 2 + 6) }).click().perform();
  await waitFor("return !document.querySelector('[data-testid=editor-inline-text]');", "editing to end");
  await closeEditor(session);
});

test("pointer gestures: the threshold, the centre snap with one guide, Alt-drag copies, the grid of 8", async () => {
  await switchToLabel(session, "main");
  await openInEditor(session, "Pointer practice");
  await selectByClick("box-a");
  assert.equal(await undoEnabled(), false, "selecting is not a step");

  // Two pixels is below the drag threshold: the box stays and no step is recorded.
  const start = (await boxes(session))["box-a"];
  const from = pointAt(await slideRect(session), start[0] + start[2] / 2, start[1] + start[3] / 2);
  await pressAndMove(session, from, [[2, 0]]);
  await release(session);
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual((await boxes(session))["box-a"], start);
  assert.equal(await undoEnabled(), false, "a 2 px drag recorded a step");

  // The box's centre taken near the slide's centre line snaps to 50, one guide shown meanwhile.
  const shown = await dragBy("box-a", 29.8, 0, { thenCheck: guides });
  assert.deepEqual(shown, ["x 50"]);
  const centred = (await boxes(session))["box-a"];
  near(centred[0] + centred[2] / 2, 50, "the centre", 1e-9);
  assert.equal(centred[1], 12);
  assert.deepEqual(await guides(), [], "the guide stays after release");
  assert.equal(await undoEnabled(), true);
  await shot("editor-centre-snap");

  // Alt-drag leaves the box where it was and moves a copy, as one step.
  await dragBy("box-a", 0, 25, { held: [Key.ALT] });
  const afterCopy = await boxes(session);
  assert.equal(Object.keys(afterCopy).length, 3);
  assert.deepEqual(afterCopy["box-a"], centred);
  const [copyId] = Object.keys(afterCopy).filter((id) => !["box-a", "box-b"].includes(id));
  near(afterCopy[copyId][0], 40, "the copy's x");
  near(afterCopy[copyId][1], 37, "the copy's y");
  await undo();
  await waitFor("return document.querySelectorAll('[data-testid=editor-slide] [data-testid=editor-element]').length === 2;",
                "one Ctrl+Z taking the copy away");
  assert.deepEqual((await boxes(session))["box-a"], centred);

  // With the grid at 8%, a box dropped at x 13 lands on 16. The snap button reads "—" while off.
  const snap = await session.driver.findElement({ css: "[data-testid=slide-editor] .qv-editor-snap summary" });
  assert.equal(await snap.getText(), "\u2014");
  assert.equal(await snap.getAttribute("aria-label"), "Snap to grid: Off");
  await snap.click();
  await session.driver
    .findElement({ xpath: "//details[contains(@class,'qv-editor-snap')]//button[@role='menuitemradio'][.='8%']" })
    .click();
  assert.equal(await snap.getText(), "8%");
  await waitFor("return document.querySelectorAll('[data-testid=editor-slide] .qv-editor-grid.v').length === 12;",
                "the 8% grid drawn");
  await selectByClick("box-b");
  await dragBy("box-b", 3, 0);
  const [gx, gy] = (await boxes(session))["box-b"];
  assert.deepEqual([gx, gy], [16, 56]);
  await shot("editor-grid");

  await closeEditor(session);
  const saved = (await invoke(session, "load_studio_presentation", { id: POINTER.id })).value;
  const stored = Object.fromEntries(saved.slides[0].elements.map((e) => [e.id, [e.x, e.y]]));
  assert.deepEqual(Object.keys(stored).sort(), ["box-a", "box-b"]);
  near(stored["box-a"][0], 40, "the stored x of box-a", 1e-9);
  assert.deepEqual([stored["box-a"][1], ...stored["box-b"]], [12, 16, 56]);
});

test("a deck file is exported under a safe name and imported twice as two new decks; bad files are refused", async () => {
  await switchToLabel(session, "main");
  await openInEditor(session, "Easter 2024!");
  const { driver } = session;
  const fileMenu = (label) => click(
    `const menu = [...document.querySelectorAll('[data-testid=slide-editor] .qv-editor-header details')]
       .find((d) => d.querySelector('summary').textContent === 'File');
     menu.setAttribute('open', '');
     [...menu.querySelectorAll('[role=menuitem]')].find((b) => b.textContent === ${JSON.stringify(label)}).click();`);
  const importFile = async (path) => {
    await fileMenu("Import…");
    await openPath(IMPORT_DIALOG, path);
  };
  const editorName = () =>
    driver.executeScript("return document.querySelector('[data-testid=slide-editor] .qv-editor-name').value;");

  // The save dialog offers the name; only the folder is typed in front of it.
  const folder = mkdtempSync(join(scratch, "export-"));
  await fileMenu("Export…");
  await dialogWindow(EXPORT_DIALOG);
  keys("Home");
  type(`${folder}/`);
  keys("Return");
  await dialogClosed(EXPORT_DIALOG);
  await toastSeen("Presentation exported");
  assert.deepEqual(readdirSync(folder), ["Easter_2024_.quorvane-deck.json"]);
  const file = join(folder, "Easter_2024_.quorvane-deck.json");
  const written = JSON.parse(readFileSync(file, "utf8"));
  assert.equal(written.version, 2);
  assert.equal(written.presentation.name, "Easter 2024!");
  assert.equal(written.presentation.slides.length, 2);

  const importedIds = [];
  for (let round = 1; round <= 2; round += 1) {
    await driver.executeScript("window.__qvToasts = [];");
    await importFile(file);
    await toastSeen("Imported successfully — press Save to keep");
    await waitFor("return document.querySelector('[data-testid=slide-editor] .qv-editor-name').value === arguments[0];",
                  `the imported deck in the editor (import ${round})`, 10000, "Easter 2024! (Imported)");
    await waitFor("return document.querySelector('[data-testid=editor-save-state]')?.textContent.startsWith('Saved');",
                  `the autosave of import ${round}`, 20000);
    const listed = (await invoke(session, "list_studio_presentations")).value;
    const imported = listed.filter((deck) => deck.name === "Easter 2024! (Imported)").map((deck) => deck.id);
    assert.equal(imported.length, round, JSON.stringify(listed.map((deck) => deck.name)));
    importedIds.splice(0, importedIds.length, ...imported);
  }
  assert.notEqual(importedIds[0], importedIds[1]);
  assert.ok(!importedIds.includes(EASTER.id));
  const copy = (await invoke(session, "load_studio_presentation", { id: importedIds[0] })).value;
  assert.deepEqual(copy.slides.map((slide) => slide.elements[0].content), EASTER.slides.map((s) => s.elements[0].content));
  assert.ok(!copy.slides.some((slide) => EASTER.slides.some((s) => s.id === slide.id)), "a slide kept its id");
  const exported = (await invoke(session, "load_studio_presentation", { id: EASTER.id })).value;
  assert.equal(exported.name, "Easter 2024!", "the deck that was open changed");

  const refused = [
    { name: "null.quorvane-deck.json", text: "null", toast: "Failed to parse presentation file" },
    { name: "no-slides.quorvane-deck.json", text: JSON.stringify({ version: 2, presentation: { id: "x", name: "No slides" } }),
      toast: "Invalid presentation file: missing required fields" },
  ];
  for (const { name, text, toast } of refused) {
    const path = join(scratch, name);
    writeFileSync(path, text);
    await driver.executeScript("window.__qvToasts = [];");
    await importFile(path);
    await toastSeen(toast);
    assert.equal(await editorName(), "Easter 2024! (Imported)", `${name} changed the open deck`);
  }
  await closeEditor(session);
  const names = (await invoke(session, "list_studio_presentations")).value.map((deck) => deck.name);
  assert.equal(names.filter((name) => name.startsWith("Easter 2024!")).length, 3, JSON.stringify(names));
});

test("Insert Scripture: jn 3 16 and Enter adds John 3:16 as one step, and Ctrl+Z takes it away", async () => {
  await switchToLabel(session, "main");
  await openInEditor(session, "Sermon notes");
  const before = await elementCount();
  await click(`[...document.querySelectorAll('[data-testid=slide-editor] .qv-editor-tools button')]
                 .find((b) => b.textContent.trim() === 'Bible').click();`);
  await waitFor("return document.activeElement?.closest('[data-testid=insert-scripture]') && document.activeElement.matches('input');",
                "the Insert Scripture dialog with its reference field focused");
  await session.driver.switchTo().activeElement().then((field) => field.sendKeys("jn 3 16", Key.ENTER));
  await waitFor("return !document.querySelector('[data-testid=insert-scripture]');", "the dialog to close after Enter");
  await waitFor("return document.querySelectorAll('[data-testid=editor-slide] [data-testid=editor-element]').length === arguments[0];",
                "the verse on the slide", 20000, before + 1);
  const texts = await slideTexts();
  assert.ok(texts.some((text) => /For God so loved the world/.test(text) && /John 3:16/.test(text)), JSON.stringify(texts));
  await shot("editor-scripture");
  await undo();
  await waitFor("return document.querySelectorAll('[data-testid=editor-slide] [data-testid=editor-element]').length === arguments[0];",
                "one Ctrl+Z taking the verse away", 20000, before);
  assert.ok(!(await slideTexts()).some((text) => /John 3:16/.test(text)));
  await closeEditor(session);
});

test("AI Convert to bullets: the preview, Apply change replaces the text box's content, one Ctrl+Z restores it", async () => {
  await switchToLabel(session, "main");
  await openInEditor(session, "Sermon notes");
  const original = await slideTexts();
  assert.equal(original.length, 1);
  await selectByClick("sermon-body");
  await click(`const menu = [...document.querySelectorAll('[data-testid=slide-editor] .qv-editor-tools details')]
                 .find((d) => d.querySelector('summary').textContent === 'AI');
               menu.setAttribute('open', '');`);
  await waitFor(`const item = [...document.querySelectorAll('[data-testid=slide-editor] [role=menuitem]')]
                   .find((b) => b.textContent === 'Convert to bullets');
                 if (item) item.click();
                 return !!document.querySelector('[data-testid=slide-ai-dialog]');`, "the assistant's dialog");
  const answered = gateway.answered;
  await click(`[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === 'Generate preview').click();`);
  const preview = await waitFor("return document.querySelector('[data-testid=slide-ai-preview]')?.innerText;",
                                "the preview from the gateway", 20000);
  for (const bullet of BULLETS) assert.ok(preview.includes(bullet), preview);
  assert.equal(gateway.answered, answered + 1);
  assert.deepEqual(await slideTexts(), original, "the preview changed the slide");
  await shot("editor-ai-preview");
  await click(`[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === 'Apply change').click();`);
  await waitFor("return !document.querySelector('[data-testid=slide-ai-dialog]');", "the dialog to close after Apply");
  const applied = await waitFor(`const texts = [...document.querySelectorAll('[data-testid=editor-slide] .slide-element[data-kind=text]')]
                                   .map((e) => e.innerText);
                                 return texts.some((t) => t.includes(arguments[0])) && texts;`,
                                "the bullets on the slide", 20000, BULLETS[0]);
  assert.equal(applied.length, 1, "the bullets went into a new element instead of the selected one");
  for (const bullet of BULLETS) assert.ok(applied[0].includes(bullet), applied[0]);
  assert.ok(!applied[0].includes("so that all who believe may live"));
  const storedSermon = async (what) => {
    await waitFor("return document.querySelector('[data-testid=editor-save-state]')?.textContent.startsWith('Saved');",
                  `the autosave ${what}`, 20000);
    return (await invoke(session, "load_studio_presentation", { id: SERMON.id })).value.slides[0].elements;
  };
  const [bulleted, ...others] = await storedSermon("of the applied change");
  assert.deepEqual([bulleted.id, bulleted.align, others.length], ["sermon-body", "left", 0]);
  assert.notDeepEqual(bulleted.content, SERMON.slides[0].elements[0].content);
  await undo();
  await waitFor("return [...document.querySelectorAll('[data-testid=editor-slide] .slide-element[data-kind=text]')].map((e) => e.innerText).join('|') === arguments[0];",
                "one Ctrl+Z restoring the original text", 20000, original.join("|"));
  const restored = await storedSermon("of the undo");
  assert.deepEqual(restored.map((e) => [e.id, e.align, e.content]),
                   [["sermon-body", "center", SERMON.slides[0].elements[0].content]]);
  await closeEditor(session);
});
