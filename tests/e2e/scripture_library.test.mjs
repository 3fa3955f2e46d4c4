// The Bible library from an empty data folder: the settings page shows it missing,
// downloads it (from a local archive named by the environment) with a progress bar,
// and the console lists the books without a restart; a download whose digest does
// not match shows its failure sentence.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { test, after, startSession, switchToLabel, repoRoot } from "./harness.mjs";
import { waitForConsole, setLocaleAndReload } from "./console-helpers.mjs";

const archive = join(repoRoot, "resources", "bible_data", "quorvane_bible.zip");
const digest = readFileSync(`${archive}.sha256`, "utf8").trim().split(/\s+/)[0];
let session;

after(async () => {
  await session?.stop();
});

async function waitFor(script, message, limitMs = 15000) {
  await session.driver.wait(async () => session.driver.executeScript(script), limitMs, message);
}

// A console with no Bible anywhere: an empty resource folder and an empty data folder.
async function startWithoutBible(sha256) {
  await session?.stop();
  session = await startSession({
    env: {
      QUORVANE_RESOURCE_DIR: mkdtempSync(join(tmpdir(), "qv-e2e-nobible-")),
      QUORVANE_BIBLE_ARCHIVE_URL: archive,
      QUORVANE_BIBLE_ARCHIVE_SHA256: sha256,
    },
  });
  await switchToLabel(session, "main");
  await waitForConsole(session);
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
}

async function openBibleAssets() {
  await session.driver.actions().sendKeys(Key.F9).perform();
  await waitFor("return !!document.querySelector('.qv-settings-category');", "settings never opened");
  await session.driver.executeScript(
    "[...document.querySelectorAll('.qv-settings-category')].find((b) => b.textContent === 'Bible Assets').click();");
  await waitFor("return document.querySelector('[data-testid=bible-library-badge]')?.textContent === 'MISSING';",
                "the Bible library was not shown missing");
}

test("a download whose digest does not match shows its sentence", async () => {
  await startWithoutBible("0".repeat(64));
  await openBibleAssets();
  await session.driver.findElement({ css: "[data-testid=bible-download]" }).click();
  await waitFor("return !!document.querySelector('[data-testid=bible-download-error]');", "no failure was shown");
  const text = await session.driver.executeScript(
    "return document.querySelector('[data-testid=bible-download-error]').textContent;");
  assert.match(text, /^Download failed: Bible data ZIP SHA-256 mismatch \(expected 0{64}, got [0-9a-f]{64}\)/);
  // The download button is offered again for a retry.
  assert.ok(await session.driver.executeScript("return !!document.querySelector('[data-testid=bible-download]');"));
});

test("the library downloads with a progress bar and the books are listed without a restart", async () => {
  await startWithoutBible(digest);
  await openBibleAssets();
  // The page reloads when the download is done: what the bar showed is kept in sessionStorage.
  await session.driver.executeScript(`
    window.__qvOldPage = true;
    new MutationObserver(() => {
      const bar = document.querySelector('[data-testid=bible-download-progress] [role=progressbar]');
      if (!bar) return;
      const seen = JSON.parse(sessionStorage.getItem('qv-e2e-progress') || '[]');
      seen.push(Number(bar.getAttribute('aria-valuenow')));
      sessionStorage.setItem('qv-e2e-progress', JSON.stringify(seen));
    }).observe(document.body, { subtree: true, childList: true, attributes: true });`);
  await session.driver.findElement({ css: "[data-testid=bible-download]" }).click();
  await waitFor("return !window.__qvOldPage && document.readyState === 'complete' && !!window.__bridge;",
                "the console did not start again after the download", 60000);
  await waitForConsole(session);
  const seen = await session.driver.executeScript("return JSON.parse(sessionStorage.getItem('qv-e2e-progress') || '[]');");
  assert.ok(seen.length > 0, "the progress bar never showed");
  assert.ok(seen.every((percent, i) => percent >= 0 && percent <= 100 && (i === 0 || percent >= seen[i - 1])),
            `progress went backwards or out of range: ${seen}`);
  await session.driver.actions().sendKeys(Key.F1).perform();
  await waitFor("return document.querySelectorAll('[data-testid=manual-book] option').length > 60;",
                "the books were not listed after the download");
  const books = await session.driver.executeScript(
    "return [...document.querySelectorAll('[data-testid=manual-book] option')].map((o) => o.textContent);");
  assert.equal(books[1], "Genesis");
  assert.ok(books.includes("Revelation"));
});
