// The presentations workspace through the real program: "New" opens the slide editor on a
// blank "Untitled Presentation", a rename is saved by autosave, and after the editor closes
// the library lists the deck under its new name and draws the slide as saved, with the
// text box added in the editor. With QV_SHOTS=<folder> the pictures are
// saved there for review.
import assert from "node:assert/strict";
import { test, before, after, invoke, switchToLabel } from "./harness.mjs";
import { screenshotSaver, startConsole, waitForScript } from "./console-helpers.mjs";

let session;
before(async () => {
  session = await startConsole();
  await switchToLabel(session, "main");
});
after(async () => { await session?.stop(); });

const shot = (name) => screenshotSaver(session, process.env.QV_SHOTS)(name);
const waitFor = (script, what, limitMs = 15000, ...args) => waitForScript(session, script, what, { limitMs, args });

test("New opens the editor on a blank deck; a rename autosaves and the list shows it after closing", async () => {
  const { driver } = session;
  await waitFor(
    `const rail = [...document.querySelectorAll('.qv-rail-button')]
       .find((b) => (b.title || '').startsWith('Presentations'));
     if (rail && !document.querySelector('[data-active-workspace=studio]')) rail.click();
     return !!document.querySelector('[data-testid=studio-new]');`,
    "the presentations workspace");
  await shot("studio-empty");
  await driver.executeScript("document.querySelector('[data-testid=studio-new]').click();");
  const name = await waitFor(
    "return document.querySelector('[data-testid=slide-editor] .qv-editor-name')?.value;",
    "the slide editor on the new deck");
  assert.equal(name, "Untitled Presentation");

  const field = await driver.findElement({ css: "[data-testid=slide-editor] .qv-editor-name" });
  await field.click();
  // The caret goes to the end and the old name is erased key by key, as an operator would.
  await field.sendKeys("\uE010", "\uE003".repeat("Untitled Presentation".length), "Harvest Night");
  await waitFor(
    "return document.querySelector('[data-testid=slide-editor] .qv-editor-name')?.value === 'Harvest Night';",
    "the typed name in the editor");
  await waitFor(
    "return document.querySelector('[data-testid=editor-save-state]')?.textContent.startsWith('Saved');",
    "the autosave of the rename", 20000);
  const listed = await invoke(session, "list_studio_presentations");
  assert.ok(listed.ok, listed.error);
  assert.deepEqual(listed.value.map((deck) => deck.name), ["Harvest Night"]);
  await shot("studio-editor");

  // A text box added to the first slide is autosaved; after closing, the list's thumbnail
  // draws the saved slide, not the copy the workspace held before the editor opened.
  const textsOf = async () => {
    const deck = await invoke(session, "load_studio_presentation", { id: listed.value[0].id });
    assert.ok(deck.ok, deck.error);
    return deck.value.slides[0].elements.filter((element) => element.kind === "text").length;
  };
  const before = await textsOf();
  await driver.executeScript(
    `[...document.querySelectorAll('[data-testid=slide-editor] .qv-editor-tools button')]
       .find((b) => b.textContent.trim() === 'Text').click();`);
  const deadline = Date.now() + 20000;
  while ((await textsOf()) !== before + 1) {
    assert.ok(Date.now() < deadline, "the autosave of the added text box never happened");
    await new Promise((resolve) => setTimeout(resolve, 250));
  }

  await driver.executeScript(
    "document.querySelector('[data-testid=slide-editor] button[aria-label=\"Close editor\"]').click();");
  const shown = await waitFor(
    `return !document.querySelector('[data-testid=slide-editor]')
       && document.querySelector('[data-testid=studio-decks]')?.textContent.includes('Harvest Night')
       && document.querySelector('[data-testid=studio-decks]').textContent;`,
    "the renamed deck in the list after closing the editor");
  assert.ok(!shown.includes("Untitled Presentation"));
  await waitFor(
    `const thumb = document.querySelector('[data-testid=studio-decks] .qv-studio-deck-open');
     return thumb && thumb.querySelectorAll('.slide-element[data-kind=text]').length === arguments[0]
       && thumb.textContent.includes('Double-click to edit');`,
    "the thumbnail drawing the saved slide with its added text box", 15000, before + 1);
  await shot("studio-list");
});
