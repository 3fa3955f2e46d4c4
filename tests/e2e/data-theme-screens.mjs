// Screenshots of Settings' Data & Backup section (with the restore confirmation) and of the
// theme-matching section for design review (not a test), in English, Spanish and French at
// 1280x800 and 1920x1080, the restore confirmation reached through the real open dialog
// (needs xdotool). The theme-matching section shows twice: as this build ships (the
// shipped embedding model, no reranker: "Set up" with its line) and with a download list
// whose hub cannot be reached (the failure and Retry).
//   xvfb-run -a -s "-screen 0 1920x1080x24" node data-theme-screens.mjs [out-folder]
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { startSession, switchToLabel } from "./harness.mjs";
import { forEachSizeAndLocale, screenshotSaver } from "./console-helpers.mjs";
import { dialogWindow, openPath } from "./native-dialogs.mjs";

const out = process.argv[2] ?? "/tmp/qv-data-theme-shots";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function category(driver, index) {
  await driver.executeScript("document.querySelectorAll('.qv-settings-category')[arguments[0]].click();", index);
  await sleep(500);
}

async function run(label, env, look) {
  const session = await startSession({ env });
  const { driver } = session;
  const shot = screenshotSaver(session, out);
  try {
    await switchToLabel(session, "main");
    await driver.executeScript("return window.__bridge.invoke('plugin:window|hide', { label: 'output' });");
    await forEachSizeAndLocale(session, [[1280, 800], [1920, 1080]], ["en", "es", "fr"], async (width, height, locale) => {
      await driver.executeScript("document.activeElement && document.activeElement.blur();");
      await driver.actions().sendKeys(Key.F9).perform();
      await driver.wait(async () => driver.executeScript("return !!document.querySelector('.qv-settings-category');"), 10000);
      await look(driver, (name) => shot(`${width}x${height}-${locale}-${label}-${name}`), locale);
    });
  } finally {
    await session.stop();
  }
}

// Categories in page order: Presentation 5, Displays 3, Bible 2, AI 2, System 1.
const AI_SCRIPTURE = 10;
const DATA = 12;

const CHOOSE_TITLES = {
  en: "Choose a Quorvane backup",
  es: "Elegir una copia de seguridad de Quorvane",
  fr: "Choisir une sauvegarde Quorvane",
};
const backupFile = join(process.env.TMPDIR ?? "/tmp", "Quorvane-2026-12-13.quorvane-backup");
writeFileSync(backupFile, "");


await run("shipped", {}, async (driver, shot, locale) => {
  await category(driver, DATA);
  await shot("data");
  // The restore confirmation as it shows after a file was chosen in the real dialog.
  await driver.executeScript("document.querySelector('[data-testid=backup-restore]').click();");
  await openPath(CHOOSE_TITLES[locale], backupFile);
  try {
    await driver.wait(async () => driver.executeScript("return !!document.querySelector('[role=alertdialog]');"), 8000,
      "the restore confirmation");
  } catch (error) {
    execFileSync("import", ["-window", "root", join(out, "failure-screen.png")]);
    throw error;
  }
  // The console paints again once it is the active window.
  await dialogWindow("Quorvane - Church Production Suite");
  await shot("restore-confirm");
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await category(driver, AI_SCRIPTURE);
  await shot("theme");
});

const sources = join(process.env.TMPDIR ?? "/tmp", "qv-shots-theme-sources.json");
const digests = Object.fromEntries(
  ["onnx/model_quantized.onnx", "tokenizer.json", "config.json", "special_tokens_map.json", "tokenizer_config.json"]
    .map((name) => [name, "a".repeat(64)]));
writeFileSync(sources, JSON.stringify({ hubUrl: "http://127.0.0.1:9", embeddingSha256: digests, rerankerSha256: digests }));
await run("unreachable", { QUORVANE_THEME_SOURCES: sources }, async (driver, shot) => {
  await category(driver, AI_SCRIPTURE);
  await driver.executeScript("document.querySelector('[data-testid=theme-matching-action]')?.click();");
  await sleep(1500);
  await shot("theme");
});
