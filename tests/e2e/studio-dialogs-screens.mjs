// Screenshots of the presentations workspace's dialogs for design review (not a test), at
// 1280x800 in English, Spanish and French: the prayer-guide review (a Word document made
// here, chosen through the native open dialog) and the AI deck dialog's form, running
// generation and preview against a small gateway on 127.0.0.1.
//   xvfb-run -a -s "-screen 0 1280x800x24" node studio-dialogs-screens.mjs [out-folder]
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { startSession, switchToLabel } from "./harness.mjs";
import { forEachSizeAndLocale, screenshotSaver, waitForScript } from "./console-helpers.mjs";
import { openPath } from "./native-dialogs.mjs";
import { gatewaySession, plannedSlide, startPlanGateway, writePrayerDocx } from "./studio-fixtures.mjs";

const out = process.argv[2] ?? "/tmp/qv-studio-dialog-shots";
const LIMIT_MS = 20000;
const TOKEN = "studio-screens-token-0123456789";
const scratch = mkdtempSync(join(tmpdir(), "qv-studio-screens-"));

// A prayer guide of two days: a reference that verifies, one that does not, and a glued heading.
const PARAGRAPHS = [
  "Monday5thMay2025",
  "Intercession 1: Father, we thank you for this new week and for every family gathered here.",
  "John 3:16-17",
  "Intercession 2: Lord, heal our land and strengthen the weary.",
  "Hezekiah 9:9",
  "Tuesday 6th May 2025",
  "Intercession 1: Guide the leaders of our nation with wisdom.",
  "Psalm 23:1",
];
const docx = join(scratch, "May prayer week.docx");
writePrayerDocx(docx, PARAGRAPHS);

const PLAN = {
  title: "Hope That Anchors the Soul",
  objective: "Help the congregation hold on to hope in Christ through uncertain seasons.",
  slides: [
    plannedSlide("title", "Hope That Anchors the Soul", { body: "A sermon on Hebrews 6" }),
    plannedSlide("point", "Hope is a person, not a wish", {
      bullets: ["Hope rests on God's promise", "Hope holds when feelings fail", "Hope looks forward", "A fourth"],
    }),
    plannedSlide("scripture", "The anchor", { scriptureReferences: ["Hebrews 6:19"] }),
    plannedSlide("quote", "", { quote: "Hope is the anchor of the soul.", attribution: "Hebrews 6" }),
    plannedSlide("recap", "Hold on", { body: "Remember three things this week. ".repeat(8) }),
  ],
};
// The gateway holds its answer while `holding` is set, so the running state can be seen.
const gateway = await startPlanGateway(PLAN);
const session = await startSession(gatewaySession(gateway, TOKEN));
const { driver } = session;
const shot = screenshotSaver(session, out);
const wait = (script, what) => waitForScript(session, script, what, { limitMs: LIMIT_MS });
const click = (selector) => driver.executeScript(`document.querySelector(arguments[0]).click();`, selector);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const PRAYER_TITLE = { en: "Import daily prayer Word document", es: "Importar documento Word de oración diaria",
  fr: "Importer un document Word de prière quotidienne" };
try {
  await switchToLabel(session, "main");
  await forEachSizeAndLocale(session, [[1280, 800]], ["en", "es", "fr"], async (width, height, locale) => {
    const name = (what) => `${width}x${height}-${locale}-${what}`;
    await driver.executeScript("document.activeElement && document.activeElement.blur();");
    await driver.actions().sendKeys(Key.F4).perform();
    await wait("return !!document.querySelector('[data-testid=studio-prayer]');", "the presentations workspace");

    await click("[data-testid=studio-prayer]");
    await openPath(PRAYER_TITLE[locale], docx);
    await wait("return !!document.querySelector('[data-testid=prayer-dialog]');", "the prayer review");
    await sleep(300);
    await shot(name("prayer"));
    await driver.actions().sendKeys(Key.ESCAPE).perform();

    await click("[data-testid=studio-ai]");
    await wait("return !!document.querySelector('[data-testid=ai-dialog] select option');", "the AI form's Bible versions");
    await sleep(500);  // the dialog's opening fade
    await shot(name("ai-form-empty"));
    await driver.executeScript(`
      const set = (el, value) => {
        const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
        Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
        el.dispatchEvent(new Event('input', { bubbles: true }));
      };
      const dialog = document.querySelector('[data-testid=ai-dialog]');
      set(dialog.querySelector('input'), 'Hope that anchors the soul');
      set(dialog.querySelector('textarea'), 'Hebrews 6:19. We have this hope as an anchor for the soul, firm and secure.');`);
    await sleep(200);
    await shot(name("ai-form"));
    gateway.holding = true;
    await click("[data-testid=ai-generate]");
    await wait("return !!document.querySelector('[data-testid=ai-cancel-generation]');", "the running generation");
    await shot(name("ai-generating"));
    gateway.holding = false;
    await wait("return !!document.querySelector('[data-testid=ai-preview]');", "the plan preview");
    await sleep(200);
    await shot(name("ai-preview"));
    await driver.executeScript("document.querySelector('[data-testid=ai-dialog]').closest('.qv-dialog-body').scrollTop = 1e6;");
    await sleep(300);
    await shot(name("ai-preview-end"));
    await driver.actions().sendKeys(Key.ESCAPE).perform();
  });
} finally {
  await session.stop();
  gateway.close();
}
