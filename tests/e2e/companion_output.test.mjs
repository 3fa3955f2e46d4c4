// The companion page on a phone (headless Chromium, and MiniBrowser) driving the real program: paired from the
// QR link, it shows as connected in the Remote workspace; given the scripture permission
// by the operator, it takes control and its "Next" moves the verse in the output window,
// read through the shell's own driver.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { test, before, after, invoke, repoRoot, switchToLabel, waitUntil } from "./harness.mjs";
import { setLocaleAndReload, startConsole, waitForConsole, waitForScript } from "./console-helpers.mjs";
import { chromium, miniBrowser, openPhone } from "./companion-browser.mjs";

const companion = join(repoRoot, "resources", "companion-dist");
const built = existsSync(join(companion, "remote.html"));
const LIMIT_MS = 30000;
const VERSE = { type: "Verse", data: { book: "John", chapter: 3, verse: 16, text: "For God so loved the world", version: "KJV" } };
let session;
let dataHome;
let phone;

before(async () => {
  if (!built) return;
  session = await startConsole({
    env: { QUORVANE_COMPANION_DIR: companion },
    prepare: (home) => void (dataHome = home),
  });
  // The Remote workspace's rail button sits in the rail's "more" part.
  await session.driver.executeScript("localStorage.setItem('pref_navMoreOpen', '1');");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
});

after(async () => {
  await phone?.close();
  if (!session) return;
  await invoke(session, "remote_disable").catch(() => undefined);
  await session.stop();
});

/** The live verse the output window was last told about, from the shell's event log. */
async function outputVerse() {
  await switchToLabel(session, "output");
  return session.driver.executeScript(
    `const updates = (window.__qvEventLog || []).filter((e) => e.name === "live-item-update");
     const item = updates.length ? updates[updates.length - 1].payload.detected_item : null;
     return item && item.type === "Verse" ? item.data.verse : null;`);
}

for (const [engine, missing] of [["chromium", !chromium && "chromium and chromium-driver are not installed"],
                                 ["minibrowser", !miniBrowser && "MiniBrowser is not installed"]]) {
  test(`${engine}: a phone given the scripture permission takes control and its Next moves the verse in the output window`, {
    timeout: 200000,
    skip: (!built && "the companion page is not built (npm run build)") || missing,
  }, async () => {
    await switchToLabel(session, "main");
    const enabled = await invoke(session, "remote_enable");
    assert.ok(enabled.ok, enabled.error);
    const live = await invoke(session, "go_live_item", { item: VERSE });
    assert.ok(live.ok, live.error);
    await waitUntil("John 3:16 in the output window", LIMIT_MS, async () => (await outputVerse()) === 16);

    const cert = JSON.parse(readFileSync(join(dataHome, "io.quorvane.app", "remote_tls.json"), "utf8")).cert;
    phone = await openPhone(`the ${engine} phone`, { trust: engine === "chromium" ? cert : undefined });
    // A code pairs one device only: each phone gets a fresh one.
    await switchToLabel(session, "main");
    const fresh = await invoke(session, "remote_regenerate_pairing");
    assert.ok(fresh.ok, fresh.error);
    await phone.driver.get(`https://127.0.0.1:${enabled.value.port}/remote#pair=${fresh.value.pairing_code}`);
    await phone.shows("[data-testid='live-item']", "John 3:16", "the live verse on the phone");
    await switchToLabel(session, "main");
    await session.driver.executeScript(
      `const b = [...document.querySelectorAll('.qv-rail-button')].find((e) => (e.title || '').startsWith('Remote'));
       if (b) b.click();`);
    await waitForScript(session, "return document.querySelector('[data-testid=remote-device] .qv-remote-dot.is-connected') !== null;",
                        "the phone listed as connected in the Remote workspace", { limitMs: LIMIT_MS });
    const status = await invoke(session, "remote_status");
    assert.ok(status.ok, status.error);
    assert.deepEqual(status.value.devices.map((d) => d.connected), [true]);
    const deviceId = status.value.devices[0].id;

    const permissions = { scripture: true, song: false, camera: false, lower_third: false, presentation: false };
    const allowed = await invoke(session, "remote_set_permissions", { deviceId, permissions });
    assert.ok(allowed.ok, allowed.error);
    await waitUntil("the Scripture tab on the phone", LIMIT_MS,
                    async () => (await phone.driver.findElements(By.css("[role='tab']"))).length === 2);
    await phone.driver.findElement(By.css(".qr-control .qr-primary")).click();
    await phone.shows("[data-testid='controller-state']", "You have control", "control held by the phone");

    const tapped = Date.now();
    await phone.driver.findElement(By.css("[data-testid='next']")).click();
    await waitUntil("John 3:17 in the output window", LIMIT_MS, async () => (await outputVerse()) === 17);
    console.log(`${engine}: tap on Next to the output window's update seen by the driver: ${Date.now() - tapped} ms`);
    await phone.shows("[data-testid='live-item']", "John 3:17", "the next verse on the phone");

    // The next engine's phone starts from no device and a free lease.
    await switchToLabel(session, "main");
    const revoked = await invoke(session, "remote_revoke_device", { deviceId });
    assert.ok(revoked.ok, revoked.error);
    await phone.close();
    phone = undefined;
  });
}
