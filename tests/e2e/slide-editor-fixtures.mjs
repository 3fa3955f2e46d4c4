// Fixtures of the slide editor's end-to-end runs: small decks with boxes at known places,
// opening a stored deck in the editor from the presentations workspace, the canvas's
// boxes read back from the page, pointer gestures in page pixels, and the toasts seen.
import { Origin } from "selenium-webdriver";
import { invoke, switchToLabel } from "./harness.mjs";
import { setLocaleAndReload, waitForConsole, waitForScript } from "./console-helpers.mjs";

export const doc = (text) => ({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text }] }] });
export const rect = (id, x, y, w, h, fillColor = "#f7b500") =>
  ({ id, kind: "shape", shape: "rect", x, y, w, h, z_index: 1, fillColor });
export const textBox = (id, text, box = { x: 10, y: 20, w: 80, h: 60 }) => ({
  id, kind: "text", ...box, z_index: 1, content: doc(text), font_size: 48, font_family: "Arial", color: "#ffffff",
  align: "center", v_align: "middle",
});
export const deckOf = (id, name, slides) => ({
  id, name, version: 2, theme: null, masters: null,
  slides: slides.map((elements, n) => ({ id: `${id}-s${n}`, background: { type: "color", value: "#10243a" }, elements })),
});

/** Saves the decks through the bridge and reloads the console, so the workspace lists them. */
export async function storeDecks(session, decks) {
  await switchToLabel(session, "main");
  for (const deck of decks) {
    const saved = await invoke(session, "save_studio_presentation", { presentation: deck });
    if (!saved.ok) throw new Error(`the deck "${deck.name}" was refused: ${saved.error}`);
  }
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
}

/** Shows the presentations workspace and opens the deck called `name` in the editor. */
export async function openInEditor(session, name) {
  await waitForScript(session, `
    const rail = [...document.querySelectorAll('.qv-rail-button')].find((b) => (b.title || '').startsWith('Presentations'));
    if (rail && !document.querySelector('[data-active-workspace=studio]')) rail.click();
    const edit = document.querySelector('[data-testid=studio-decks] button[aria-label="Edit presentation: ' + arguments[0] + '"]');
    if (edit) edit.click();
    return !!document.querySelector('[data-testid=slide-editor] [data-testid=editor-slide]')
      && document.querySelector('[data-testid=slide-editor] .qv-editor-name').value === arguments[0];`,
  `the editor on "${name}"`, { limitMs: 20000, args: [name] });
}

/** Closes the editor once its deck is saved. */
export async function closeEditor(session) {
  await waitForScript(session,
    "return document.querySelector('[data-testid=editor-save-state]')?.textContent.startsWith('Saved');",
    "the editor's deck saved before closing", { limitMs: 20000 });
  await session.driver.executeScript(
    "document.querySelector('[data-testid=slide-editor] button[aria-label=\"Close editor\"]').click();");
  await waitForScript(session, "return !document.querySelector('[data-testid=slide-editor]');", "the editor to close");
}

/** The canvas's boxes by element id, in percent, as the page draws them. */
export const boxes = ({ driver }) => driver.executeScript(`
  const found = {};
  for (const outline of document.querySelectorAll('[data-testid=editor-slide] [data-testid=editor-element]'))
    found[outline.dataset.elementId] = ['left', 'top', 'width', 'height'].map((side) => parseFloat(outline.style[side]));
  return found;`);

/** The slide's place on the page, in CSS pixels. */
export const slideRect = ({ driver }) => driver.executeScript(`
  const r = document.querySelector('[data-testid=editor-slide]').getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };`);

/** The page point (whole pixels) at a slide point given in percent. */
export const pointAt = (rect, x, y) => ({
  x: Math.round(rect.left + (x / 100) * rect.width), y: Math.round(rect.top + (y / 100) * rect.height),
});

/** Presses at `from` (page pixels) with the keys `held` down, and moves by each step in turn;
 *  the button stays down until `release`. */
export async function pressAndMove({ driver }, from, steps, held = []) {
  let actions = driver.actions();
  for (const key of held) actions = actions.keyDown(key);
  actions = actions.move({ origin: Origin.VIEWPORT, x: from.x, y: from.y }).press();
  let at = { ...from };
  for (const [dx, dy] of steps) {
    at = { x: at.x + dx, y: at.y + dy };
    actions = actions.move({ origin: Origin.VIEWPORT, x: at.x, y: at.y, duration: 50 });
  }
  await actions.perform();
}

export async function release({ driver }, held = []) {
  let actions = driver.actions().release();
  for (const key of held) actions = actions.keyUp(key);
  await actions.perform();
}

/** Records every toast text the page shows from now on, in window.__qvToasts. */
export const recordToasts = ({ driver }) => driver.executeScript(`
  window.__qvToasts = [];
  new MutationObserver(() => {
    const text = document.querySelector('.qv-toast')?.textContent;
    if (text && window.__qvToasts[window.__qvToasts.length - 1] !== text) window.__qvToasts.push(text);
  }).observe(document.body, { childList: true, subtree: true, characterData: true });`);
