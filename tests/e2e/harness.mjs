// Shared pieces of the end-to-end tests: start WebKitWebDriver, open a session on the real
// quorvane program (in --automation mode, with a fresh data folder), call the bridge from a
// page, find a window by its label, read the exit status the wrapper recorded, and stop the
// program and the driver at the end of a file, whatever state the tests left them in.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readlinkSync, existsSync, writeFileSync, chmodSync, mkdirSync, readdirSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import net from "node:net";
import { test as nodeTest, before as nodeBefore, after as nodeAfter } from "node:test";
import { Builder, Capabilities, error as driverErrors } from "selenium-webdriver";
import { crashReport, DUMP_FOLDER, OUTPUT_FILE } from "./crash-report.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../..");

export function programPath() {
  const candidates = [
    process.env.QUORVANE_BIN,
    join(repoRoot, "build/src/shell/quorvane"),
  ].filter(Boolean);
  const found = candidates.find((path) => existsSync(path));
  if (!found) throw new Error(`quorvane is not built (looked at ${candidates.join(", ")})`);
  return found;
}

async function freePort() {
  return new Promise((done, fail) => {
    const server = net.createServer();
    server.on("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// The inodes of the sockets listening on this local TCP port, from the kernel's tables.
function listeningInodes(port) {
  const hexPort = `:${port.toString(16).toUpperCase().padStart(4, "0")}`;
  const inodes = new Set();
  for (const table of ["/proc/net/tcp", "/proc/net/tcp6"]) {
    let text = "";
    try { text = readFileSync(table, "utf8"); } catch { continue; }
    for (const line of text.split("\n").slice(1)) {
      const fields = line.trim().split(/\s+/);
      // fields[1] is the local address, [3] the state (0A: listening), [9] the inode.
      if (fields[1]?.endsWith(hexPort) && fields[3] === "0A") inodes.add(fields[9]);
    }
  }
  return inodes;
}

// Whether process `pid` itself listens on `port`: the port comes from a probe that closed it
// again, so another driver (of a test file running beside this one) may have taken it first,
// and its session must not be confused with ours.
function listensOn(pid, port) {
  const inodes = listeningInodes(port);
  if (inodes.size === 0) return false;
  try {
    return readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        const target = readlinkSync(`/proc/${pid}/fd/${fd}`);
        return target.startsWith("socket:[") && inodes.has(target.slice(8, -1));
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

// Answers false when the driver ended first (its port was taken: another try picks another).
async function waitForDriver(driverProcess, port, limitMs) {
  const until = Date.now() + limitMs;
  while (Date.now() < until) {
    if (driverProcess.exitCode !== null || driverProcess.signalCode !== null) return false;
    if (listensOn(driverProcess.pid, port)) return true;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every end-to-end test, and each file's set-up and clean-up, has its own time limit: a stuck
// one fails alone and says what it was last waiting for, and the file's clean-up still ends
// the program. The limits are generous because a busy two-core machine is slow; the files
// import `test`, `before` and `after` from here instead of from node:test.
export const TIME_LIMITS = { testMs: 240_000, beforeMs: 150_000, afterMs: 60_000 };

let lastWait = null;
/** Names what the running test waits for now, for the message of a test that runs out of time. */
export function waitingFor(what) {
  lastWait = what;
}

/** Polls `check` until it answers something true (answered) or `limitMs` passes (a failure naming `what`). */
export async function waitUntil(what, limitMs, check, stepMs = 50) {
  waitingFor(what);
  const until = Date.now() + limitMs;
  while (Date.now() < until) {
    const value = await check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, stepMs));
  }
  throw new Error(`waited ${limitMs} ms for ${what}`);
}

// The programs of the file's open sessions: a failure prints what each left behind (a crashed
// web process's backtrace, the end of app.log), since the test folder goes with the file.
const openSessions = new Set();

function reportPrograms(kind, error) {
  const found = [];
  for (const session of openSessions) {
    const { text, summary } = crashReport({ dataHome: session.dataHome, programPid: session.programPid(), reason: `${kind} failed` });
    console.error(text);
    found.push(...summary);
  }
  if (found.length > 0 && error instanceof Error) {
    try {
      error.message += `\n(the program's report is printed above: ${found.join("; ")})`;
    } catch { /* a frozen error keeps its message */ }
  }
}

function limited(kind, limitMs, fn) {
  return async (...args) => {
    lastWait = null;
    let timer;
    const expired = new Promise((_, fail) => {
      timer = setTimeout(() => fail(new Error(
        `${kind} ran past its ${limitMs / 1000} s limit; the last wait it started was for ${lastWait ?? "nothing (stuck in a driver call)"}`)),
      limitMs);
    });
    try {
      return await Promise.race([fn(...args), expired]);
    } catch (error) {
      reportPrograms(kind, error);
      throw error;
    } finally {
      clearTimeout(timer);
    }
  };
}

export function test(name, options, fn) {
  if (typeof options === "function") [options, fn] = [{}, options];
  const limitMs = options.timeout ?? TIME_LIMITS.testMs;
  return nodeTest(name, { ...options, timeout: limitMs + 5000 }, limited(`the test "${name}"`, limitMs, fn));
}

export function before(fn, { timeout = TIME_LIMITS.beforeMs } = {}) {
  return nodeBefore(limited("the file's set-up", timeout, fn), { timeout: timeout + 5000 });
}

export function after(fn, { timeout = TIME_LIMITS.afterMs } = {}) {
  return nodeAfter(limited("the file's clean-up", timeout, fn), { timeout: timeout + 5000 });
}

// Settles with the promise, or with undefined after `limitMs`; a hung driver call must not
// hang the test file.
function withinTime(promise, limitMs) {
  let timer;
  return Promise.race([
    Promise.resolve(promise).catch(() => undefined),
    new Promise((done) => { timer = setTimeout(done, limitMs); }),
  ]).finally(() => clearTimeout(timer));
}

// A process that has ended but was not reaped (its parent is gone) counts as ended.
function isRunning(pid) {
  try {
    process.kill(pid, 0);
  } catch {
    return false;
  }
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

// The live processes of the program's group (the program and its web processes) that are
// still this session's: a pid comes free when its process ends and the kernel hands it out
// again, perhaps to a program of a test file running beside this one, which must be left be.
function programGroup(pid, dataHome) {
  const mark = `XDG_DATA_HOME=${dataHome}`;
  const members = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      // fields[0] is the state, [2] the process group.
      if (Number(fields[2]) !== pid || fields[0] === "Z") continue;
      if (readFileSync(`/proc/${entry}/environ`, "latin1").split("\0").includes(mark)) members.push(Number(entry));
    } catch { /* ended meanwhile */ }
  }
  return members;
}

// Ends the program's process group (the program and its web processes): SIGTERM, then
// SIGKILL after `graceMs`. WebKitWebDriver only ends the wrapper when a session closes, and
// an orphaned program would keep the test runner's output pipe open for ever.
async function endProgramGroup(pid, dataHome, graceMs = 3000) {
  if (!pid) return;
  const signal = (name) => {
    const members = programGroup(pid, dataHome);
    for (const member of members) {
      try { process.kill(member, name); } catch { /* already gone */ }
    }
    return members.length > 0;
  };
  if (!signal("SIGTERM")) return;
  const until = Date.now() + graceMs;
  while (programGroup(pid, dataHome).length > 0 && Date.now() < until) await sleep(50);
  signal("SIGKILL");
}

async function endChild(child, graceMs = 3000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((done) => child.once("exit", done));
  child.kill("SIGTERM");
  if (await withinTime(ended.then(() => true), graceMs)) return;
  child.kill("SIGKILL");
  await withinTime(ended, graceMs);
}

function readPid(path) {
  try {
    return Number(readFileSync(path, "utf8").trim()) || 0;
  } catch {
    return 0;
  }
}

// One driver and one program per test file. The program runs through a small wrapper that
// starts it in a process group of its own (so it can be ended with its web processes),
// writes that group's id and then the program's exit status, so a test can check how it ended.
// The program and its web processes run in the data folder's crash-dumps folder with core
// dumps allowed, and write their output to program-output.log there: a failed test prints both.
// `env` adds to the program's environment (QUORVANE_RESOURCE_DIR, say); `prepare(dataHome)`
// runs before the program starts, for files the environment names.
// `dataHome` starts the program again on the data folder of an earlier session (a restart).
export async function startSession({ env: extraEnv = {}, prepare, dataHome: reused } = {}) {
  const dataHome = reused ?? mkdtempSync(join(tmpdir(), "qv-e2e-"));
  const added = prepare ? prepare(dataHome) ?? {} : {};
  const statusFile = join(dataHome, "exit-status");
  const pidFile = join(dataHome, "program-pid");
  const wrapper = join(dataHome, "quorvane-wrapper.sh");
  const dumps = join(dataHome, DUMP_FOLDER);
  mkdirSync(dumps, { recursive: true });
  writeFileSync(wrapper, [
    "#!/bin/sh",
    `cd "${dumps}" || exit 1`,
    "ulimit -c unlimited 2>/dev/null",
    `setsid -w "${programPath()}" "$@" >>"${join(dataHome, OUTPUT_FILE)}" 2>&1 &`,
    "program=$!",
    `echo $program > "${pidFile}"`,
    "wait $program",
    `echo $? > "${statusFile}"`,
    "",
  ].join("\n"));
  chmodSync(wrapper, 0o755);
  const env = {
    ...process.env,
    XDG_DATA_HOME: dataHome,
    NO_AT_BRIDGE: "1",
    GSETTINGS_BACKEND: "memory",
    ...extraEnv,
    ...added,
  };
  const capabilities = new Capabilities();
  capabilities.set("browserName", "quorvane");
  capabilities.set("webkitgtk:browserOptions", { binary: wrapper, args: ["--automation"] });
  let driver, driverProcess, port;
  try {
    for (let attempt = 1; ; attempt += 1) {
      port = await freePort();
      driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "pipe"] });
      // Its output still reaches the file's; what it said is kept for the failure's message.
      let complaint = "";
      driverProcess.stderr.on("data", (chunk) => { complaint += chunk; process.stderr.write(chunk); });
      if (await waitForDriver(driverProcess, port, 10000)) break;
      if (attempt >= 5) throw new Error(`WebKitWebDriver could not listen on a free port: ${complaint.trim()}`);
    }
    driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
    const wait = driver.wait.bind(driver);
    driver.wait = (condition, limitMs, message, ...rest) => {
      waitingFor(typeof message === "string" ? message : "a condition of the driver");
      return wait(condition, limitMs, message, ...rest);
    };
  } catch (error) {
    console.error(crashReport({ dataHome, programPid: readPid(pidFile), reason: "the session did not open" }).text);
    await endProgramGroup(readPid(pidFile), dataHome);
    await endChild(driverProcess);
    throw error;
  }
  const session = {
    driver,
    programPid: () => readPid(pidFile),
    driverProcess,
    dataHome,
    dataDir: join(dataHome, "io.quorvane.app"),
    statusFile,
    // Safe to call whatever happened before: every step has a time limit.
    async stop() {
      openSessions.delete(session);
      await withinTime(driver.quit(), 10000);  // the program may already be gone
      await endProgramGroup(readPid(pidFile), dataHome);
      await endChild(driverProcess);
    },
  };
  openSessions.add(session);
  try {
    await waitForBridge(session);
  } catch (error) {
    reportPrograms("the session's start", error);
    await session.stop();
    throw error;
  }
  return session;
}

// A starved machine can take tens of seconds to load the program's first page. While it
// loads, WebKit may move the page to a new web process, and a script sent in between fails
// with an error of the driver's own (no message): that is a page not ready yet, so the wait
// goes on, and only a gone program, window or session ends it early.
export async function waitForBridge({ driver, programPid }, limitMs = 60000) {
  waitingFor("the page to set up window.__bridge");
  const until = Date.now() + limitMs;
  let lastError;
  while (Date.now() < until) {
    try {
      if (await driver.executeScript("return !!(window.__bridge && window.__bridge.invoke);")) return;
    } catch (error) {
      if (!(error instanceof driverErrors.WebDriverError) || error instanceof driverErrors.NoSuchSessionError ||
          error instanceof driverErrors.NoSuchWindowError) throw error;
      const pid = programPid?.();
      if (pid && !isRunning(pid)) throw error;
      lastError = error;
    }
    await sleep(100);
  }
  throw new Error(`waited ${limitMs} ms for the page to set up window.__bridge` +
                  (lastError ? ` (the last script failed: ${lastError.name} ${lastError.message})` : ""));
}

// Calls a command from the current window: {ok: true, value} or {ok: false, error}.
export async function invoke({ driver }, name, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__bridge.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: String(error && error.message || error) }));`,
    name, args);
}

// The handle each label was last found at, per driver: a window keeps its handle for its
// whole life, and trying it first spares a walk through all seven windows (a script run in
// each) on every switch, which a test polling the program does many times a second.
const knownHandles = new WeakMap();

// Switches to the window with this label; answers its handle.
export async function switchToLabel({ driver }, label, limitMs = 10000) {
  const labelScript = "return window.__shell ? window.__shell.label : null;";
  if (!knownHandles.has(driver)) knownHandles.set(driver, new Map());
  const known = knownHandles.get(driver);
  const until = Date.now() + limitMs;
  while (Date.now() < until) {
    const handle = known.get(label);
    if (handle) {
      try {
        await driver.switchTo().window(handle);
        if (await driver.executeScript(labelScript) === label) return handle;
      } catch { /* the window has gone; walk them all */ }
    }
    for (const handle of await driver.getAllWindowHandles()) {
      await driver.switchTo().window(handle);
      const seen = await driver.executeScript(labelScript);
      if (seen) known.set(seen, handle);
      if (seen === label) return handle;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no window labelled ${label}`);
}

export function readExitStatus(session, limitMs = 10000) {
  const until = Date.now() + limitMs;
  return new Promise((done, fail) => {
    const look = () => {
      if (existsSync(session.statusFile)) return done(Number(readFileSync(session.statusFile, "utf8").trim()));
      if (Date.now() > until) return fail(new Error("the program did not end"));
      setTimeout(look, 100);
    };
    look();
  });
}

export function appLog(session) {
  const path = join(session.dataDir, "logs", "app.log");
  return existsSync(path) ? readFileSync(path, "utf8") : "";
}

// The X ids of the visible windows with this exact title. xdotool walks the window tree,
// and a window that goes away during the walk (a web view's short-lived helper window)
// fails it with BadWindow, so the walk is tried again a few times.
export function visibleWindowIds(title) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { encoding: "utf8" })
        .trim().split(/\s+/).filter(Boolean);
    } catch (error) {
      // xdotool also exits 1 when nothing matches; only an X error is worth another walk.
      if (attempt >= 5 || !String(error.stderr ?? "").includes("BadWindow")) {
        if (!String(error.stderr ?? "").trim()) return [];
        throw error;
      }
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 50);
    }
  }
}

// Sends the window with this title the close request a window manager's close button sends.
export function closeWindowByTitle(title) {
  const build = resolve(dirname(programPath()), "../..");
  const helper = process.env.QV_CLOSE_WINDOW ?? join(build, "tests/e2e/qv-close-window");
  const ids = execFileSync("xdotool", ["search", "--name", `^${title}$`], { encoding: "utf8" }).trim().split(/\s+/);
  for (const id of ids) execFileSync(helper, [id]);
}

// The processes of the program's session (the wrapper starts it with setsid), the program
// itself left out: its web processes and every child it started, whatever their group.
export function sessionProcesses(programPid) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === programPid) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      // fields[0] is the state, [3] the session id.
      if (Number(fields[3]) === programPid && fields[0] !== "Z") {
        found.push({ pid: Number(entry), command: readFileSync(`/proc/${entry}/cmdline`, "utf8").replaceAll("\0", " ").trim() });
      }
    } catch { /* ended meanwhile */ }
  }
  return found;
}

// A resource folder like the repository's (entries linked) with extra files, e.g. a stand-in
// media engine in bin/ffmpeg. Answers its path.
export function resourceFolderWith(base, files) {
  const folder = join(base, "resources");
  mkdirSync(folder, { recursive: true });
  for (const entry of readdirSync(join(repoRoot, "resources"))) {
    symlinkSync(join(repoRoot, "resources", entry), join(folder, entry));
  }
  for (const [relative, { text, mode }] of Object.entries(files)) {
    const path = join(folder, relative);
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, text);
    if (mode) chmodSync(path, mode);
  }
  return folder;
}
