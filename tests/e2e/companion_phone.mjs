// A phone running the companion page in WebKit's MiniBrowser (the engine of many
// phones) against `qv-call --serve`: opens the QR link, pairs, follows a verse taken
// live, reloads and authenticates with its stored token, and returns to pairing when
// revoked. Prints one JSON line per step; companion_page.test.mjs runs it, in a network
// namespace of its own where it can, since the server binds 0.0.0.0.
//
//   node companion_phone.mjs QV_CALL WORK_DIR COMPANION_DIR RESOURCE_DIR
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { openPhoneBrowser, startServe, until } from "./serve-helpers.mjs";

const [qvCall, work, companion, resources] = process.argv.slice(2);
const report = (step, value) => console.log(JSON.stringify({ step, value }));

const program = startServe(qvCall, ["--data-dir", join(work, "data"), "--resource-dir", resources], {
  QUORVANE_COMPANION_DIR: companion,
});
const call = program.call;

const VERSE = { item: { type: "Verse", data: { book: "John", chapter: 3, verse: 16, text: "For God so loved the world", version: "KJV" } } };
let phone;
try {
  const status = await call("remote_enable", "remote_enable's status");
  phone = await openPhoneBrowser();
  const { driver } = phone;
  const text = (css) => driver.findElement(By.css(css)).getText();

  await driver.get(`https://127.0.0.1:${status.port}/remote#pair=${status.pairing_code}`);
  const state = await until("the live card after pairing", () => text("[data-testid='live-item']"));
  const devices = (await call("remote_status", "the status after pairing")).devices;
  report("paired", { state, url: await driver.getCurrentUrl(), devices: devices.map((d) => ({ connected: d.connected })) });

  await call(`go_live_item ${JSON.stringify(VERSE)}`, "go_live_item's answer");
  report("live", await until("the verse on the phone", async () => {
    const shown = await text("[data-testid='live-item']");
    return shown.includes("John 3:16") && shown;
  }));

  // The operator allows scripture; the phone's session ends and it comes back by itself.
  const permissions = { scripture: true, song: false, camera: false, lower_third: false, presentation: false };
  await call(`remote_set_permissions ${JSON.stringify({ deviceId: devices[0].id, permissions })}`, "remote_set_permissions");
  await until("the Scripture tab after the permission", async () => (await driver.findElements(By.css("[role='tab']"))).length === 2);
  await driver.findElement(By.css(".qr-control .qr-primary")).click();
  const controlling = await until("control held", async () => {
    const shown = await text("[data-testid='controller-state']");
    return shown === "You have control" && shown;
  });
  const tapped = Date.now();
  await driver.findElement(By.css("[data-testid='next']")).click();
  const next = await until("the next verse on the phone", async () => {
    const shown = await text("[data-testid='live-item']");
    return shown.includes("John 3:17") && shown;
  });
  report("next", { controlling, next, tapToVerseMs: Date.now() - tapped });

  await driver.navigate().refresh();
  report("reloaded", await until("the live verse after the reload", async () => {
    const shown = await text("[data-testid='live-item']");
    return shown.includes("John 3:17") && shown;
  }));

  await call(`remote_revoke_device ${JSON.stringify({ deviceId: devices[0].id })}`, "remote_revoke_device's status");
  await until("the pairing form after the revocation", async () => (await driver.findElements(By.css("form.qr-pair"))).length > 0);
  report("revoked", {
    message: await text(".qr-error"),
    token: await driver.executeScript("return localStorage.getItem('quorvane.remote.token')"),
  });
} catch (error) {
  report("error", String(error.message ?? error));
  process.exitCode = 1;
} finally {
  await phone?.quit();
  await program.end().catch(() => program.kill());
}
