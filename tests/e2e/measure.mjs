// Figures for the closing notes, printed and never asserted: time from start to
// "App state managed. Ready.", memory (PSS) of the whole process tree with all seven windows,
// and the bridge's round trip for a trivial command and for a 1 MiB argument.
// Run inside a display: scripts/e2e.sh runs it after the tests.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, existsSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { programPath, startSession, switchToLabel, invoke } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function children() {
  const byParent = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!byParent.has(parent)) byParent.set(parent, []);
      byParent.get(parent).push(Number(entry));
    } catch { /* gone */ }
  }
  return byParent;
}

function treePss(root) {
  const byParent = children();
  let total = 0;
  const todo = [root];
  const seen = [];
  while (todo.length) {
    const pid = todo.pop();
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const kb = Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      seen.push(`${name} ${Math.round(kb / 1024)}`);
      total += kb;
    } catch { /* gone */ }
    todo.push(...(byParent.get(pid) ?? []));
  }
  return { mib: total / 1024, processes: seen };
}

async function startupAndMemory() {
  const dataHome = mkdtempSync(join(tmpdir(), "qv-measure-"));
  const log = join(dataHome, "io.quorvane.app", "logs", "app.log");
  const started = process.hrtime.bigint();
  const child = spawn(programPath(), [], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: "1", GSETTINGS_BACKEND: "memory" },
    stdio: ["ignore", "ignore", "pipe"],
  });
  const readyWindows = {};
  let stderrText = "";
  child.stderr.on("data", (chunk) => {
    stderrText += chunk;
    for (const match of stderrText.matchAll(/window '(\w+)' ready (\d+) ms/g)) readyWindows[match[1]] = Number(match[2]);
  });
  let readyMs = null;
  while (readyMs === null) {
    if (existsSync(log) && readFileSync(log, "utf8").includes("App state managed. Ready.")) {
      readyMs = Number(process.hrtime.bigint() - started) / 1e6;
    } else if (Number(process.hrtime.bigint() - started) / 1e6 > 15000) {
      break;
    } else {
      await sleep(2);
    }
  }
  await sleep(4000);  // every window has loaded its page by now
  const memory = treePss(child.pid);
  child.kill("SIGTERM");
  return { readyMs, memory, readyWindows };
}

function percentile(values, fraction) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * fraction))];
}

async function bridgeRoundTrip() {
  const session = await startSession();
  try {
    await switchToLabel(session, "main");
    const trivial = (await invoke(session, "bible_fts_status")).ok ? "bible_fts_status" : "get_available_monitors";
    const times = await session.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const name = arguments[0];
      (async () => {
        const small = [];
        const first = performance.now();
        for (let i = 0; i < 500; i++) {
          const t = performance.now();
          await window.__bridge.invoke(name, {});
          small.push(performance.now() - t);
        }
        const mean = (performance.now() - first) / 500;
        const big = [];
        // Just under the 1 MiB a call may carry: the largest argument a window can send.
        const payload = { data: "x".repeat((1 << 20) - 64) };
        for (let i = 0; i < 10; i++) {
          const t = performance.now();
          await window.__bridge.invoke(name, payload);
          big.push(performance.now() - t);
        }
        done({ small, big, mean });
      })().catch((e) => done({ error: String(e) }));`, trivial);
    return { trivial, ...times };
  } finally {
    await session.stop();
  }
}

const { readyMs, memory, readyWindows } = await startupAndMemory();
console.log(`start to "App state managed. Ready.": ${readyMs?.toFixed(0)} ms (seen in app.log from outside)`);
const pageTimes = Object.entries(readyWindows).map(([label, ms]) => `${label} ${ms}`).join(", ");
console.log(`pages ready (ms after the shell started): ${pageTimes || "none reported"}; ` +
            `all windows: ${Object.keys(readyWindows).length === 7 ? Math.max(...Object.values(readyWindows)) + " ms" : "not all"}`);
console.log(`process tree PSS with all seven windows: ${memory.mib.toFixed(0)} MiB [${memory.processes.join(", ")}]`);
const trip = await bridgeRoundTrip();
if (trip.error) {
  console.log(`bridge round trip: failed: ${trip.error}`);
} else {
  console.log(`bridge round trip (${trip.trivial}): p50 ${percentile(trip.small, 0.5).toFixed(2)} ms, ` +
              `p95 ${percentile(trip.small, 0.95).toFixed(2)} ms, mean ${trip.mean.toFixed(3)} ms over ${trip.small.length} calls ` +
              `(the page's clock counts whole milliseconds)`);
  console.log(`bridge round trip with a 1 MiB argument: p50 ${percentile(trip.big, 0.5).toFixed(1)} ms`);
}
