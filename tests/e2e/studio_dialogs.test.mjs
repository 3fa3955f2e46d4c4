// The presentations workspace's two dialogs through the real program: a Word prayer guide
// chosen in the native open dialog becomes one deck per day; an AI draft from a small
// gateway on 127.0.0.1 is previewed and becomes an editable deck that opens in the editor;
// closing the dialog mid-generation cancels the request at the gateway.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { test, before, after, invoke, switchToLabel, waitUntil } from "./harness.mjs";
import { startConsole, waitForScript } from "./console-helpers.mjs";
import { openPath } from "./native-dialogs.mjs";

const TOKEN = "studio-dialogs-token-0123456789";
const scratch = mkdtempSync(join(tmpdir(), "qv-studio-dialogs-"));

const slide = (kind, title, extra = {}) => ({
  kind, title, body: "", bullets: [], scriptureReferences: [], quote: "", attribution: "", speakerNotes: "",
  emphasis: [], ...extra,
});
const PLAN = {
  title: "Hope That Anchors",
  objective: "Hold on to hope.",
  slides: [
    slide("title", "Hope That Anchors"),
    slide("point", "Hope is a person", { bullets: ["God keeps his promise"] }),
    slide("scripture", "The anchor", { scriptureReferences: ["Hebrews 6:19"] }),
  ],
};

// The gateway answers at once unless `holding`; it notes every request that ends without an answer.
let holding = false;
const requests = { answered: 0, abandoned: 0 };
const gateway = http.createServer((request, response) => {
  request.resume();
  request.on("end", () => {
    if (!holding) {
      requests.answered += 1;
      response.writeHead(200, { "content-type": "application/json" });
      response.end(JSON.stringify({ output_text: JSON.stringify(PLAN) }));
    }
  });
  response.on("close", () => {
    if (!response.writableEnded) requests.abandoned += 1;
  });
});

let session;
before(async () => {
  await new Promise((done) => gateway.listen(0, "127.0.0.1", done));
  session = await startConsole({
    env: { QUORVANE_AI_GATEWAY_URL: `http://127.0.0.1:${gateway.address().port}` },
    prepare: (dataHome) => {
      const dataDir = join(dataHome, "io.quorvane.app");
      mkdirSync(dataDir, { recursive: true });
      writeFileSync(join(dataDir, "ai-gateway.json"), JSON.stringify({ accessToken: TOKEN }), { mode: 0o600 });
      return {};
    },
  });
  await session.driver.executeScript("document.activeElement && document.activeElement.blur();");
  await session.driver.actions().sendKeys(Key.F4).perform();
  await shows("[data-testid=studio-prayer]", "the presentations workspace");
});
after(async () => {
  await session?.stop();
  gateway.close();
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
  const xml = `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="w"><w:body>${paragraphs
    .map((text) => `<w:p><w:r><w:t>${text}</w:t></w:r></w:p>`).join("")}</w:body></w:document>`;
  execFileSync("python3", ["-c",
    "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z: z.writestr('word/document.xml', sys.argv[2])",
    docx, xml], { timeout: 10000 });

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
  holding = true;
  await click("[data-testid=studio-ai]");
  await shows("[data-testid=ai-dialog] select option", "the AI form with the installed Bibles");
  await session.driver.findElement({ css: "[data-testid=ai-dialog] input" }).sendKeys("Hope again");
  await click("[data-testid=ai-generate]");
  await shows("[data-testid=ai-cancel-generation]", "the running generation");
  await session.driver.actions().sendKeys(Key.ESCAPE).perform();
  await gone("[data-testid=ai-dialog]", "the AI dialog to close");
  await waitUntil("the gateway request to be abandoned", 15000, () => requests.abandoned === 1);
  holding = false;
  assert.equal(requests.answered, 0);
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
  assert.equal(requests.answered, 1);
  assert.equal(requests.abandoned, 1);
});
