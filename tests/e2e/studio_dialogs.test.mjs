// The presentations workspace's two dialogs through the real program: a Word prayer guide
// chosen in the native open dialog becomes one deck per day; an AI draft from a small
// gateway on 127.0.0.1 is previewed and becomes an editable deck that opens in the editor;
// closing the dialog mid-generation cancels the request at the gateway.
import assert from "node:assert/strict";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { test, before, after, invoke, switchToLabel, waitUntil } from "./harness.mjs";
import { startConsole, waitForScript } from "./console-helpers.mjs";
import { openPath } from "./native-dialogs.mjs";
import { gatewaySession, plannedSlide, startPlanGateway, writePrayerDocx } from "./studio-fixtures.mjs";

const TOKEN = "studio-dialogs-token-0123456789";
const scratch = mkdtempSync(join(tmpdir(), "qv-studio-dialogs-"));

const PLAN = {
  title: "Hope That Anchors",
  objective: "Hold on to hope.",
  slides: [
    plannedSlide("title", "Hope That Anchors"),
    plannedSlide("point", "Hope is a person", { bullets: ["God keeps his promise"] }),
    plannedSlide("scripture", "The anchor", { scriptureReferences: ["Hebrews 6:19"] }),
  ],
};

let gateway;
let session;
before(async () => {
  gateway = await startPlanGateway(PLAN);
  session = await startConsole(gatewaySession(gateway, TOKEN));
  await session.driver.executeScript("document.activeElement && document.activeElement.blur();");
  await session.driver.actions().sendKeys(Key.F4).perform();
  await shows("[data-testid=studio-prayer]", "the presentations workspace");
});
after(async () => {
  await session?.stop();
  gateway?.close();
});

const shows = (selector, what) =>
  waitForScript(session, `return !!document.querySelector(${JSON.stringify(selector)});`, what, { limitMs: 15000 });
const gone = (selector, what) =>
  waitForScript(session, `return !document.querySelector(${JSON.stringify(selector)});`, what, { limitMs: 15000 });
const click = (selector) => session.driver.executeScript(`document.querySelector(arguments[0]).click();`, selector);
const deckNames = async () => (await invoke(session, "list_studio_presentations")).value.map((d) => d.name).sort();

test("a Word prayer guide becomes one deck per day, with its verses from the local Bible", async () => {
  const docx = join(scratch, "May week.docx");
  const paragraphs = ["Monday5thMay2025", "Intercession 1: Father, keep us", "Psalm 23:1",
                      "Tuesday", "Intercession 1: Guide us", "Intercession 2: Heal us", "John 3:16"];
  writePrayerDocx(docx, paragraphs);

  await switchToLabel(session, "main");
  await click("[data-testid=studio-prayer]");
  await openPath("Import daily prayer Word document", docx);
  await shows("[data-testid=prayer-dialog]", "the prayer review");
  await click("[data-testid=prayer-create]");
  await gone("[data-testid=prayer-dialog]", "the prayer review to close after Create");
  assert.deepEqual(await deckNames(), ["Monday 5th May 2025 — Orravel Hour of Prayer", "Tuesday — Orravel Hour of Prayer"]);
  const listed = (await invoke(session, "list_studio_presentations")).value;
  const tuesday = (await invoke(session, "load_studio_presentation",
    { id: listed.find((d) => d.name.startsWith("Tuesday")).id })).value;
  assert.equal(tuesday.slides.length, 5);
  const texts = JSON.stringify(tuesday.slides.map((s) => s.elements.map((e) => e.content)));
  assert.match(texts, /For God so loved the world/);
  assert.match(texts, /Reference requires review: Missing reference/);
});

test("closing the AI dialog mid-generation cancels that request", async () => {
  await switchToLabel(session, "main");
  gateway.holding = true;
  await click("[data-testid=studio-ai]");
  await shows("[data-testid=ai-dialog] select option", "the AI form with the installed Bibles");
  await session.driver.findElement({ css: "[data-testid=ai-dialog] input" }).sendKeys("Hope again");
  const received = gateway.received;
  await click("[data-testid=ai-generate]");
  await shows("[data-testid=ai-cancel-generation]", "the running generation");
  // On a busy machine the request may still wait for its worker: a request cancelled before it
  // is sent never reaches the gateway, so the dialog closes once the gateway holds it.
  await waitUntil("the request at the gateway", 15000, () => gateway.received > received);
  await session.driver.actions().sendKeys(Key.ESCAPE).perform();
  await gone("[data-testid=ai-dialog]", "the AI dialog to close");
  await waitUntil("the gateway request to be abandoned", 15000, () => gateway.abandoned === 1);
  gateway.holding = false;
  assert.equal(gateway.answered, 0);
});

test("an AI draft is previewed, then Create editable deck opens the editor on the new deck", async () => {
  await switchToLabel(session, "main");
  const before = await deckNames();
  await click("[data-testid=studio-ai]");
  await shows("[data-testid=ai-dialog] select option", "the AI form with the installed Bibles");
  await session.driver.findElement({ css: "[data-testid=ai-dialog] input" }).sendKeys("Hope that anchors");
  await click("[data-testid=ai-generate]");
  await shows("[data-testid=ai-preview]", "the plan preview");
  await click("[data-testid=ai-create-deck]");
  await shows("[data-testid=editor-canvas]", "the slide editor on the new deck");
  assert.deepEqual(await deckNames(), [...before, "Hope That Anchors"].sort());
  assert.equal(gateway.answered, 1);
  assert.equal(gateway.abandoned, 1);
});
