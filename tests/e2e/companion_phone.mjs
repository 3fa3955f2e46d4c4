// A phone running the companion page in WebKit's MiniBrowser (the engine of many
// phones) against `qv-call --serve`: opens the QR link, pairs, follows a verse taken
// live, reloads and authenticates with its stored token, and returns to pairing when
// revoked. Prints one JSON line per step; companion_page.test.mjs runs it, in a network
// namespace of its own where it can, since the server binds 0.0.0.0.
//
//   node companion_phone.mjs QV_CALL WORK_DIR COMPANION_DIR RESOURCE_DIR
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import net from "node:net";
import { createInterface } from "node:readline";
import { Builder, By, Capabilities } from "selenium-webdriver";

const [qvCall, work, companion, resources] = process.argv.slice(2);
const LIMIT_MS = 30000;
const report = (step, value) => console.log(JSON.stringify({ step, value }));
const within = (promise, what) =>
  Promise.race([promise, new Promise((_, fail) => setTimeout(() => fail(new Error(`gave up waiting for ${what}`)), LIMIT_MS))]);

const miniBrowser = ["/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser"]
  .find((path) => existsSync(path));

const program = spawn(qvCall, ["--data-dir", join(work, "data"), "--resource-dir", resources, "--serve"], {
  env: { ...process.env, QUORVANE_COMPANION_DIR: companion },
  stdio: ["pipe", "pipe", "inherit"],
});
const lines = [];
const waiters = [];
createInterface({ input: program.stdout }).on("line", (line) => {
  const waiter = waiters.shift();
  if (waiter) waiter(line);
  else lines.push(line);
});
const call = (command, what) => {
  program.stdin.write(command + "\n");
  return within(new Promise((done) => (lines.length ? done(lines.shift()) : waiters.push(done))), what).then(JSON.parse);
};

const freePort = () =>
  new Promise((done) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
const portOpen = (port) =>
  new Promise((done) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.on("connect", () => { socket.end(); done(true); });
    socket.on("error", () => done(false));
  });

/** Polls `check` until it answers something true; a wait that gives up fails, naming `what`. */
async function until(what, check) {
  const end = Date.now() + LIMIT_MS;
  while (Date.now() < end) {
    const value = await check().catch(() => undefined);
    if (value) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`gave up waiting for ${what}`);
}

const VERSE = { item: { type: "Verse", data: { book: "John", chapter: 3, verse: 16, text: "For God so loved the world", version: "KJV" } } };
let driver;
let driverProcess;
try {
  if (!miniBrowser) throw new Error("MiniBrowser is not installed");
  const status = await call("remote_enable", "remote_enable's status");
  const port = await freePort();
  driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: "ignore" });
  await until("WebKitWebDriver's port", () => portOpen(port));
  const capabilities = new Capabilities();
  capabilities.set("browserName", "MiniBrowser");
  capabilities.set("acceptInsecureCerts", true);
  capabilities.set("webkitgtk:browserOptions", { binary: miniBrowser, args: ["--automation"] });
  driver = await within(new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build(), "a MiniBrowser session");
  await driver.manage().window().setRect({ width: 390, height: 844 });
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
  if (driver) await Promise.race([driver.quit().catch(() => {}), new Promise((r) => setTimeout(r, 5000))]);
  driverProcess?.kill();
  program.stdin.end();
  await Promise.race([new Promise((done) => program.on("exit", done)), new Promise((r) => setTimeout(r, 10000))]);
  program.kill("SIGKILL");
}
