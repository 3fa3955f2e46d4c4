// The presentations workspace through the real program: "New" opens the slide editor on a
// blank "Untitled Presentation", a rename is saved by autosave, and after the editor closes
// the library lists the deck under its new name. With QV_SHOTS=<folder> the pictures are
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

  await driver.executeScript(
    "document.querySelector('[data-testid=slide-editor] button[aria-label=\"Close editor\"]').click();");
  const shown = await waitFor(
    `return !document.querySelector('[data-testid=slide-editor]')
       && document.querySelector('[data-testid=studio-decks]')?.textContent.includes('Harvest Night')
       && document.querySelector('[data-testid=studio-decks]').textContent;`,
    "the renamed deck in the list after closing the editor");
  assert.ok(!shown.includes("Untitled Presentation"));
  await shot("studio-list");
});
