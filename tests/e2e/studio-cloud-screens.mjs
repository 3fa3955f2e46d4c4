// Screenshots of the presentations workspace's Dashboard dialog for design review (not a
// test), at 1280x800 and 1920x1080 in English, Spanish and French. A console packaged
// without a Dashboard address shows its one sentence; one packaged with an address
// (VITE_QUORVANE_DASHBOARD_URL set when the front end was built) shows the pulled decks,
// answered in the page: a new deck, one imported, one changed since its import.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node studio-cloud-screens.mjs [out-folder]
import { Key } from "selenium-webdriver";
import { startSession, switchToLabel } from "./harness.mjs";
import { forEachSizeAndLocale, screenshotSaver, waitForScript } from "./console-helpers.mjs";
import { answerNextCalls } from "./studio-fixtures.mjs";

const out = process.argv[2] ?? "/tmp/qv-studio-cloud-shots";

const slide = (id) => ({ id, background: { type: "color", value: "#1b2a41" }, elements: [] });
const content = (id, name, revision, slides) => ({
  id, name, revision, version: 2, theme: null, masters: null,
  slides: Array.from({ length: slides }, (_, i) => slide(`${id}-s${i + 1}`)),
});
const decks = [
  content("c1", "Easter Sunday 2025 — Resurrection celebration and communion", 3, 24),
  content("c2", "Advent week 1", 5, 8),
  content("c3", "Baptism service", 2, 12),
];
const pulled = {
  organization: { id: "org", name: "Grace Community Church" },
  device: { machineId: "m" }, expiresAt: 1, servicePlans: [], planCursor: 1,
  presentations: decks.map(({ id, revision }) => ({ id, revision })), presentationCursor: 1,
  presentationDetails: Object.fromEntries(decks.map((deck) => [deck.id, deck])), deletedPlans: [],
};

const session = await startSession();
const { driver } = session;
const shot = screenshotSaver(session, out);
const wait = (script, what) => waitForScript(session, script, what, { limitMs: 20000 });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
try {
  await switchToLabel(session, "main");
  await forEachSizeAndLocale(session, [[1280, 800], [1920, 1080]], ["en", "es", "fr"], async (width, height, locale) => {
    await driver.executeScript("document.activeElement && document.activeElement.blur();");
    await driver.actions().sendKeys(Key.F4).perform();
    await wait("return !!document.querySelector('[data-testid=studio-cloud]');", "the presentations workspace");
    await answerNextCalls(driver, { platform_sync_pull: [{ value: pulled }] });
    // Decks 2 and 3 were imported before; deck 2 has changed on the Dashboard since.
    await driver.executeScript(`localStorage.setItem("pref_cloudPresentationLinksV1", JSON.stringify({
      c2: { localId: "gone", revision: 4 }, c3: { localId: "gone-too", revision: 2 } }));`);
    await driver.executeScript("document.querySelector('[data-testid=studio-cloud]').click();");
    await wait("return !!document.querySelector('[data-testid=cloud-dialog]');", "the Dashboard dialog");
    await sleep(600);
    await shot(`${width}x${height}-${locale}-cloud`);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
  });
} finally {
  await session.stop();
}
