// Backup and restore from the console's Settings, in the real program: a backup written
// through the real save dialog, a setting changed afterwards, the backup chosen in the
// real open dialog, confirmed from the keyboard and validated; the program restarts and
// comes back with the setting as it was at the backup. A restore that cannot be applied
// at the start is a sentence on the console. The dialogs are driven as an operator would,
// with xdotool typing into them. With QV_SHOTS=<folder> the section's screens are saved.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { test, after, appLog, invoke, waitingFor } from "./harness.mjs";
import { screenshotSaver, startConsole, waitForScript } from "./console-helpers.mjs";
import { dialogWindow, openPath, saveAs } from "./native-dialogs.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const sessions = [];
after(async () => {
  for (const session of sessions) await session.stop();
});

async function console_(options) {
  const session = await startConsole(options);
  sessions.push(session);
  // The projector window stays on top of everything; the dialogs must be reachable.
  assert.ok((await invoke(session, "plugin:window|hide", { label: "output" })).ok);
  return session;
}


async function openDataSettings(session) {
  const { driver } = session;
  await driver.executeScript("window.focus(); document.activeElement && document.activeElement.blur();");
  await driver.actions().sendKeys(Key.F9).perform();
  await waitForScript(session, "return !!document.querySelector('.qv-settings-category');", "the Settings page");
  // To the category from the keyboard: focus its button and press Enter.
  await driver.executeScript(
    "[...document.querySelectorAll('.qv-settings-category')].find((b) => b.textContent === 'Data & Backup').focus();");
  await driver.actions().sendKeys(Key.ENTER).perform();
  await waitForScript(session, "return !!document.querySelector('[data-testid=data-backup-section]');",
    "the Data & Backup section");
}

const pressOn = async (session, testId) => {
  await session.driver.executeScript(`document.querySelector('[data-testid="${testId}"]').focus();`);
  await session.driver.actions().sendKeys(Key.ENTER).perform();
};

async function fontSize(session) {
  const answer = await invoke(session, "get_settings");
  assert.ok(answer.ok, answer.error);
  return answer.value.font_size;
}

async function setFontSize(session, size) {
  const settings = (await invoke(session, "get_settings")).value;
  const saved = await invoke(session, "save_settings", { settings: { ...settings, font_size: size } });
  assert.ok(saved.ok, saved.error);
}

test("a backup restored from the console brings the old setting back after the restart", { timeout: 120000 }, async () => {
  const session = await console_();
  const shot = screenshotSaver(session, process.env.QV_SHOTS);
  const folder = join(session.dataHome, "backups");
  mkdirSync(folder, { recursive: true });
  const file = join(folder, "sunday.quorvane-backup");

  await setFontSize(session, 61);
  await openDataSettings(session);
  await shot("backup-section");

  await pressOn(session, "backup-create");
  await saveAs("Save Quorvane backup", file);
  const created = await waitForScript(session,
    "const e = document.querySelector('[data-testid=backup-outcome]'); return e && e.textContent;",
    "the backup's sentence", { limitMs: 20000 });
  assert.match(created, /^Backup created and verified \(\d+ files\)$/);
  assert.ok(existsSync(file), "the backup file was written");
  await shot("backup-created");

  await setFontSize(session, 47);
  assert.equal(await fontSize(session), 47);

  await pressOn(session, "backup-restore");
  await openPath("Choose a Quorvane backup", file);
  await waitForScript(session, "return !!document.querySelector('[role=alertdialog]');", "the restore confirmation");
  assert.equal(
    await session.driver.executeScript("return document.querySelector('[data-testid=backup-chosen]').textContent;"),
    file);
  // The console paints again once it is the active window.
  await dialogWindow("Quorvane - Church Production Suite");
  await shot("restore-confirm");
  const readyLines = () => (appLog(session).match(/App state managed\. Ready\./g) || []).length;
  assert.equal(readyLines(), 1);
  // The confirm button is the dialog's last; Enter on it stages and restarts.
  await session.driver.executeScript(
    "const buttons = document.querySelectorAll('[role=alertdialog] footer button'); buttons[buttons.length - 1].focus();");
  await session.driver.actions().sendKeys(Key.ENTER).perform();

  waitingFor("the restored program's start in app.log");
  const until = Date.now() + 30000;
  while (Date.now() < until && !(readyLines() >= 2 && /Backup restored\. Previous data preserved at /.test(appLog(session)))) {
    await sleep(200);
  }
  assert.match(appLog(session), /Backup restored\. Previous data preserved at /, "the restore was not applied at the restart");
  assert.ok(readyLines() >= 2, "the program did not start again");

  // The restarted program runs on the restored data: a console on the same data folder
  // reads the setting as it was at the backup.
  const dataHome = session.dataHome;
  await session.stop();
  sessions.splice(sessions.indexOf(session), 1);
  const again = await console_({ env: { XDG_DATA_HOME: dataHome } });
  assert.equal(await fontSize(again), 61);
});

test("a restore that cannot be applied at the start is a sentence on the console", { timeout: 60000 }, async () => {
  const session = await console_({
    prepare(dataHome) {
      const dataDir = join(dataHome, "io.quorvane.app");
      mkdirSync(dataDir, { recursive: true });
      writeFileSync(join(dataDir, "restore_pending.json"), JSON.stringify({ staging_dir: "../x" }, null, 2));
    },
  });
  const banner = await waitForScript(session,
    "const e = document.querySelector('[data-testid=setup-issues]'); return e && e.textContent;",
    "the start-up issues banner", { limitMs: 15000 });
  assert.match(banner, /^Setup Issues: /);
  assert.match(banner, /Invalid pending restore directory/);
  await screenshotSaver(session, process.env.QV_SHOTS)("restore-failed-notice");
});
