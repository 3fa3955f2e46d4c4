// On-device theme matching from a fresh data folder, as an operator sets it up: Settings,
// AI Scripture, "Set up", the progress, and "ready" on the model the program ships (read
// from the resource folder, no network). The resource folder is the repository's with a
// small Bible: a few WEB chapters of the shipped text, so that the index builds in seconds.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { test, after, startSession, switchToLabel, repoRoot } from "./harness.mjs";
import { waitForConsole, setLocaleAndReload } from "./console-helpers.mjs";

let session;

after(async () => {
  await session?.stop();
});

// The repository's resources, linked, except bible_data: a copy of the shipped Bible cut
// down to a few WEB chapters, with its full-text index rebuilt.
function resourcesWithSmallBible() {
  const folder = join(mkdtempSync(join(tmpdir(), "qv-e2e-theme-")), "resources");
  mkdirSync(join(folder, "bible_data"), { recursive: true });
  for (const entry of readdirSync(join(repoRoot, "resources"))) {
    if (entry !== "bible_data") symlinkSync(join(repoRoot, "resources", entry), join(folder, entry));
  }
  const script = `
import shutil, sqlite3, sys
shutil.copyfile(sys.argv[1], sys.argv[2])
db = sqlite3.connect(sys.argv[2])
db.execute("""DELETE FROM quorvane_bible WHERE NOT (version = 'WEB' AND
  ((title = 'John' AND chapter IN (1, 3)) OR (title = '1 John' AND chapter = 4) OR
   (title = 'Romans' AND chapter = 8) OR (title = 'Psalms' AND chapter = 23)))""")
db.execute("INSERT INTO quorvane_bible_fts(quorvane_bible_fts) VALUES('rebuild')")
db.commit()
db.execute("VACUUM")
db.close()
`;
  execFileSync("python3", ["-c", script, join(repoRoot, "resources", "bible_data", "quorvane_bible.db"),
                           join(folder, "bible_data", "quorvane_bible.db")]);
  return folder;
}

async function waitFor(script, message, limitMs = 15000) {
  await session.driver.wait(async () => session.driver.executeScript(script), limitMs, message);
}

const statusIs = (text) =>
  `return document.querySelector('[data-testid=theme-matching-status]')?.textContent === ${JSON.stringify(text)};`;

test("Set up reaches ready on the shipped model and says the search has no reranker", async () => {
  session = await startSession({ env: { QUORVANE_RESOURCE_DIR: resourcesWithSmallBible() } });
  await switchToLabel(session, "main");
  await waitForConsole(session);
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
  await session.driver.actions().sendKeys(Key.F9).perform();
  await waitFor("return !!document.querySelector('.qv-settings-category');", "settings never opened");
  await session.driver.executeScript(
    "[...document.querySelectorAll('.qv-settings-category')].find((b) => b.textContent === 'AI Scripture').click();");
  await waitFor(statusIs("Set up on-device theme matching to suggest Scripture by theme."),
                "the section did not offer the set-up");
  const noReranker = await session.driver.executeScript(
    "return document.querySelector('[data-testid=theme-matching-no-reranker]')?.textContent;");
  assert.equal(noReranker,
               "This build has no reranking model: theme suggestions follow the embedding search's own order.");
  // The progress bar is seen at least once while it prepares.
  await session.driver.executeScript(`
    window.__qvThemeBarSeen = false;
    new MutationObserver(() => {
      if (document.querySelector('[data-testid=theme-matching-progress]')) window.__qvThemeBarSeen = true;
    }).observe(document.body, { subtree: true, childList: true });`);
  const button = "document.querySelector('[data-testid=theme-matching-action]')";
  assert.equal(await session.driver.executeScript(`return ${button}.textContent;`), "Set up");
  await session.driver.executeScript(`${button}.scrollIntoView(); ${button}.click();`);
  await waitFor(statusIs("Theme matching is ready for WEB."), "theme matching did not become ready", 180000);
  assert.equal(await session.driver.executeScript("return window.__qvThemeBarSeen;"), true);
  assert.deepEqual(await session.driver.executeScript(`return [${button}.textContent, ${button}.disabled];`),
                   ["Ready", true]);
  const disk = await session.driver.executeScript(
    "return document.querySelector('[data-testid=theme-matching-disk]').textContent;");
  assert.match(disk, /^\d+\.\d MB on-device storage · Ready$/);
});
