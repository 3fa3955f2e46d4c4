// What the phone scripts share: `qv-call --serve` driven line by line, waits that
// name what they waited for and fail when they give up, and a MiniBrowser phone
// under WebKitWebDriver.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import net from "node:net";
import { createInterface } from "node:readline";
import { Builder, Capabilities } from "selenium-webdriver";

export const LIMIT_MS = 30000;

/** `promise`, or a failure naming `what` once the limit has passed. */
export const within = (promise, what) =>
  Promise.race([promise, new Promise((_, fail) => setTimeout(() => fail(new Error(`gave up waiting for ${what}`)), LIMIT_MS))]);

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

/** `qv-call` with `args` and `--serve`: `call` sends one command line and reads its JSON answer;
 *  `end` closes its input and waits for it to exit. */
export function startServe(qvCall, args, env) {
  const child = spawn(qvCall, [...args, "--serve"], { env: { ...process.env, ...env }, stdio: ["pipe", "pipe", "inherit"] });
  const lines = [];
  const waiters = [];
  createInterface({ input: child.stdout }).on("line", (line) => {
    const waiter = waiters.shift();
    if (waiter) waiter(line);
    else lines.push(line);
  });
  const call = (command, what) => {
    child.stdin.write(command + "\n");
    return within(new Promise((done) => (lines.length ? done(lines.shift()) : waiters.push(done))), what).then(JSON.parse);
  };
  const exited = new Promise((done) => child.on("exit", done));
  const end = () => {
    child.stdin.end();
    return within(exited, "qv-call to end with its input");
  };
  return { call, end, kill: () => child.kill("SIGKILL") };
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

export const miniBrowser = ["/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser"]
  .find((path) => existsSync(path));

/** A MiniBrowser at phone size (390x844) that trusts the server's own certificate;
 *  `env` reaches the browser (its locale, for one). `quit` ends it and its driver. */
export async function openPhoneBrowser(env = {}) {
  if (!miniBrowser) throw new Error("MiniBrowser is not installed");
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: "ignore", env: { ...process.env, ...env } });
  let driver;
  const quit = async () => {
    if (driver) await Promise.race([driver.quit().catch(() => {}), new Promise((r) => setTimeout(r, 5000))]);
    driverProcess.kill();
  };
  try {
    await until("WebKitWebDriver's port", () => portOpen(port));
    const capabilities = new Capabilities();
    capabilities.set("browserName", "MiniBrowser");
    capabilities.set("acceptInsecureCerts", true);
    capabilities.set("webkitgtk:browserOptions", { binary: miniBrowser, args: ["--automation"] });
    driver = await within(new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build(), "a MiniBrowser session");
    await driver.manage().window().setRect({ width: 390, height: 844 });
  } catch (error) {
    await quit();
    throw error;
  }
  return { driver, quit };
}
