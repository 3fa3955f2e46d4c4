// The presentations workspace's file imports through the real program, the file chosen by
// answering the open dialog's call in the page: a 12-slide PowerPoint deck is rendered by
// the office converter into a deck of picture slides that the workspace selects and
// shows; a prayer guide whose second day fails to save keeps its review open, and Create
// again stores each day's deck exactly once. With QV_SHOTS=<folder> the pictures are
// saved there for review.
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { test, before, after, invoke, switchToLabel } from "./harness.mjs";
import { screenshotSaver, startConsole, waitForScript } from "./console-helpers.mjs";
import { answerNextCalls, writePptx, writePrayerDocx } from "./studio-fixtures.mjs";

const scratch = mkdtempSync(join(tmpdir(), "qv-studio-imports-"));

let session;
before(async () => {
  session = await startConsole();
  await session.driver.executeScript("document.activeElement && document.activeElement.blur();");
  await session.driver.actions().sendKeys(Key.F4).perform();
  await shows("[data-testid=studio-pptx]", "the presentations workspace");
});
after(async () => { await session?.stop(); });

const shot = (name) => screenshotSaver(session, process.env.QV_SHOTS)(name);
const shows = (selector, what, limitMs = 15000) =>
  waitForScript(session, `return !!document.querySelector(${JSON.stringify(selector)});`, what, { limitMs });
const click = (selector) => session.driver.executeScript(`document.querySelector(arguments[0]).click();`, selector);
const listed = async () => (await invoke(session, "list_studio_presentations")).value;

test("a 12-slide PowerPoint deck becomes a selected deck of picture slides -slide-1 to -slide-12", async () => {
  const pptx = join(scratch, "Harvest Sunday.pptx");
  writePptx(pptx, 12);
  await switchToLabel(session, "main");
  await answerNextCalls(session.driver, { "plugin:dialog|open": [{ value: pptx }] });
  await click("[data-testid=studio-pptx]");
  // The converter starts cold on a busy machine: the limit is generous.
  const name = await waitForScript(session,
    "return document.querySelectorAll('[data-testid=studio-details] .qv-studio-slide').length === 12 && document.querySelector('[data-testid=studio-details] h2')?.textContent;",
    "the imported deck's 12 slides in the details panel", { limitMs: 180000 });
  assert.equal(name, "Harvest Sunday");
  await shot("studio-pptx-imported");

  const [summary] = (await listed()).filter((deck) => deck.name === "Harvest Sunday");
  const deck = (await invoke(session, "load_studio_presentation", { id: summary.id })).value;
  assert.deepEqual(deck.slides.map((slide) => slide.id),
    Array.from({ length: 12 }, (_, i) => `${summary.id}-slide-${i + 1}`));
  for (const [i, slide] of deck.slides.entries()) {
    assert.equal(slide.background.type, "image");
    assert.equal(slide.background.objectFit, "contain");
    assert.match(slide.background.value, new RegExp(`^presentations/${summary.id}/\\D*0*${i + 1}\\.png$`));
  }
  // The first slide's picture is really there, drawn at the output size (the lists show small
  // copies of it, so the file itself is read).
  const first = deck.slides[0].background.value;
  const stored = readdirSync(session.dataHome, { recursive: true })
    .map((name) => join(session.dataHome, name))
    .find((path) => path.endsWith(`/${first}`));
  assert.ok(stored, `the first slide's picture ${first} is not in the data folder`);
  const png = readFileSync(stored);
  assert.equal(png.toString("latin1", 1, 4), "PNG");
  assert.equal(png.readUInt32BE(16), 1920);
  await waitForScript(session, `
    return [...document.querySelectorAll('[data-testid=studio-details] .qv-studio-slide-thumb *')]
      .some((node) => getComputedStyle(node).backgroundImage.startsWith('url('));`,
    "the first slide's picture drawn in its thumbnail");
});

test("a prayer guide whose second day fails to save keeps its review; Create again stores each day once", async () => {
  const docx = join(scratch, "June week.docx");
  writePrayerDocx(docx, ["Monday", "Intercession 1: Father, keep us", "Psalm 23:1",
                         "Wednesday", "Intercession 1: Guide us", "John 3:16"]);
  await switchToLabel(session, "main");
  await answerNextCalls(session.driver, {
    "plugin:dialog|open": [{ value: docx }],
    save_studio_presentation: [{ when: "Wednesday", error: "disk full" }],
  });
  await click("[data-testid=studio-prayer]");
  await shows("[data-testid=prayer-dialog]", "the prayer review");
  await click("[data-testid=prayer-create]");
  const alert = await waitForScript(session,
    "return document.querySelector('[data-testid=prayer-dialog] [role=alert]')?.textContent;",
    "the save failure in the prayer review");
  assert.equal(alert, "Could not save prayer decks: disk full");
  await shot("studio-prayer-save-failed");
  const prayerNames = async () => (await listed()).map((deck) => deck.name).filter((n) => n.includes("Hour of Prayer")).sort();
  assert.deepEqual(await prayerNames(), ["Monday — Orravel Hour of Prayer"]);

  await click("[data-testid=prayer-create]");
  await waitForScript(session, "return !document.querySelector('[data-testid=prayer-dialog]');",
    "the prayer review to close after the second Create", { limitMs: 15000 });
  assert.deepEqual(await prayerNames(), ["Monday — Orravel Hour of Prayer", "Wednesday — Orravel Hour of Prayer"]);
});
