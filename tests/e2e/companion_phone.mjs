// A phone running the companion page in WebKit's MiniBrowser (the engine of many
// phones) against `qv-call --serve`: opens the QR link, pairs, follows a verse taken
// live, takes control and steps to the next verse; a second phone pairs, is refused
// control and follows the first one's change; the first reloads and authenticates with
// its stored token, and returns to pairing when revoked. Prints one JSON line per step; companion_page.test.mjs runs it, in a network
// namespace of its own where it can, since the server binds 0.0.0.0.
//
// With ENGINE "chromium" the phones are headless Chromium, trusting the server's own
// certificate by its key.
//
//   node companion_phone.mjs QV_CALL WORK_DIR COMPANION_DIR RESOURCE_DIR [ENGINE]
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { openPhone, startServe, until } from "./companion-browser.mjs";

const [qvCall, work, companion, resources, engine] = process.argv.slice(2);
const report = (step, value) => console.log(JSON.stringify({ step, value }));
const { call, stop } = startServe(qvCall, join(work, "data"), companion, resources);

const VERSE = { item: { type: "Verse", data: { book: "John", chapter: 3, verse: 16, text: "For God so loved the world", version: "KJV" } } };
const phones = [];
try {
  const status = await call("remote_enable", "remote_enable's status");
  const trust = engine === "chromium" ? JSON.parse(readFileSync(join(work, "data", "remote_tls.json"), "utf8")).cert : undefined;
  const first = await openPhone("the first phone", { trust });
  phones.push(first);
  const { driver, text } = first;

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

  // A second phone pairs with a fresh code, sees the first one in control, is refused
  // control while the first holds it, and follows the first one's next verse.
  const code = (await call("remote_regenerate_pairing", "a fresh pairing code")).pairing_code;
  const second = await openPhone("the second phone", { trust });
  phones.push(second);
  await second.driver.get(`https://127.0.0.1:${status.port}/remote#pair=${code}`);
  const secondLive = await second.shows("[data-testid='live-item']", "John 3:17", "the live verse on the second phone");
  const secondId = (await call("remote_status", "the status with two phones")).devices.find((d) => d.id !== devices[0].id).id;
  await call(`remote_set_permissions ${JSON.stringify({ deviceId: secondId, permissions })}`, "the second phone's permissions");
  await until("the Scripture tab on the second phone", async () => (await second.driver.findElements(By.css("[role='tab']"))).length === 2);
  const secondState = await second.text("[data-testid='controller-state']");
  await second.driver.findElement(By.css(".qr-control .qr-primary")).click();
  const refused = await second.shows(".qr-notice span", "Another device holds control", "the refusal on the second phone");
  await driver.findElement(By.css("[data-testid='next']")).click();
  const followed = await second.shows("[data-testid='live-item']", "John 3:18", "the first phone's next verse on the second phone");
  report("second", {
    live: secondLive,
    state: secondState,
    refused,
    followed,
    firstStill: await text("[data-testid='controller-state']"),
    tokens: await Promise.all([first, second].map((p) => p.driver.executeScript("return localStorage.getItem('quorvane.remote.token')"))),
  });

  await driver.navigate().refresh();
  report("reloaded", await until("the live verse after the reload", async () => {
    const shown = await text("[data-testid='live-item']");
    return shown.includes("John 3:18") && shown;
  }));

  await call(`remote_revoke_device ${JSON.stringify({ deviceId: devices[0].id })}`, "remote_revoke_device's status");
  await until("the pairing form after the revocation", async () => (await driver.findElements(By.css("form.qr-pair"))).length > 0);
  report("revoked", {
    message: await text(".qr-error"),
    token: await driver.executeScript("return localStorage.getItem('quorvane.remote.token')"),
  });
} catch (error) {
  report("error", `${error.name ?? "Error"}: ${error.message ?? error} ${error.stack ?? ""}`);
  process.exitCode = 1;
} finally {
  for (const phone of phones) await phone.close();
  await stop();
}
