// Shared by the companion page's phones (companion_phone.mjs) and its screenshots
// (companion-screens.mjs): `qv-call --serve` on a data folder, driven through its stdin,
// and phones: WebKit's MiniBrowser through WebKitWebDriver, or headless Chromium through
// chromedriver, one driver per phone.
import { spawn } from "node:child_process";
import { createHash, X509Certificate } from "node:crypto";
import { existsSync } from "node:fs";
import { join } from "node:path";
import net from "node:net";
import { createInterface } from "node:readline";
import { Builder, By, Capabilities } from "selenium-webdriver";
import chrome from "selenium-webdriver/chrome.js";

// The phone kits share one wait with its limit (a settled wait clears its timer).
import { LIMIT_MS, within } from "./remote_phone_kit.mjs";

/** Settles when `promise` does or after `limitMs`, whichever comes first. */
function atMost(promise, limitMs) {
  let timer;
  return Promise.race([promise, new Promise((done) => { timer = setTimeout(done, limitMs); })])
    .finally(() => clearTimeout(timer));
}

export const miniBrowser = ["/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser"]
  .find((path) => existsSync(path));
export const chromium = existsSync("/usr/bin/chromium") && existsSync("/usr/bin/chromedriver");

/** The base64 SHA-256 of a PEM certificate's public key, as Chromium's SPKI list takes it. */
export function spkiHash(pem) {
  const der = new X509Certificate(pem).publicKey.export({ type: "spki", format: "der" });
  return createHash("sha256").update(der).digest("base64");
}

/** `qv-call --serve` on `data`; `call` sends one command line and answers its JSON reply. */
export function startServe(qvCall, data, companion, resources) {
  const program = spawn(qvCall, ["--data-dir", data, "--resource-dir", resources, "--serve"], {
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
  const stop = async () => {
    program.stdin.end();
    await atMost(new Promise((done) => program.on("exit", done)), 10000);
    program.kill("SIGKILL");
  };
  return { call, stop };
}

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
export async function until(what, check) {
  const end = Date.now() + LIMIT_MS;
  while (Date.now() < end) {
    const value = await check().catch(() => undefined);
    if (value) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`gave up waiting for ${what}`);
}

/** A phone of its own, 390×844 unless told: MiniBrowser, or headless Chromium when given
 *  `trust`, the PEM certificate it is to accept (only that one, by its key); `env` reaches
 *  MiniBrowser (its locale, for one); `args` are Chromium's own (a fake camera, say). */
export async function openPhone(what, { width = 390, height = 844, trust, env = {}, args = [] } = {}) {
  const phone = {};
  phone.close = async () => {
    if (phone.driver) await atMost(phone.driver.quit().catch(() => {}), 5000);
    phone.process?.kill();
  };
  try {
    if (trust) {
      const options = new chrome.Options()
        .setChromeBinaryPath("/usr/bin/chromium")
        .addArguments("--headless=new", "--no-sandbox", `--window-size=${width},${height}`,
          `--ignore-certificate-errors-spki-list=${spkiHash(trust)}`, ...args);
      phone.driver = await within(new Builder().forBrowser("chrome").setChromeOptions(options)
        .setChromeService(new chrome.ServiceBuilder("/usr/bin/chromedriver")).build(), `${what}'s Chromium session`);
    } else {
      if (!miniBrowser) throw new Error("MiniBrowser is not installed");
      const port = await freePort();
      phone.process = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: "ignore", env: { ...process.env, ...env } });
      await until(`${what}'s WebKitWebDriver port`, () => portOpen(port));
      const capabilities = new Capabilities();
      capabilities.set("browserName", "MiniBrowser");
      capabilities.set("acceptInsecureCerts", true);
      capabilities.set("webkitgtk:browserOptions", { binary: miniBrowser, args: ["--automation"] });
      phone.driver = await within(new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build(), `${what}'s MiniBrowser session`);
      await phone.driver.manage().window().setRect({ width, height });
    }
  } catch (error) {
    await phone.close();
    throw error;
  }
  phone.text = (css) => phone.driver.findElement(By.css(css)).getText();
  /** Waits until the element `css` shows `wanted` (a string it contains) and answers its text. */
  phone.shows = (css, wanted, what) =>
    until(what, async () => {
      const shown = await phone.text(css);
      return shown.includes(wanted) && shown;
    });
  return phone;
}
