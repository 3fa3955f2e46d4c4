// restart_application replaces the program with a fresh start of itself; the web processes
// of the old one are ended and reaped first, so none is left behind, not even as a zombie.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { test, before, after, startSession, switchToLabel, appLog } from "./harness.mjs";

let session;

before(async () => { session = await startSession(); });
after(async () => { await session?.stop(); });

function childrenOf(pid) {
  const found = [];
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      found.push(...readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number));
    } catch { /* the thread ended meanwhile */ }
  }
  return found;
}

async function waitFor(check, limitMs) {
  const until = Date.now() + limitMs;
  while (Date.now() < until) {
    if (check()) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return check();
}

test("restart_application reaps the old program's web processes", async () => {
  await switchToLabel(session, "main");
  const program = session.programPid();
  const before = childrenOf(program);
  assert.ok(before.length > 0, "the program has no web processes to begin with");
  // The command never answers: the program ends and starts again in the same process.
  // It is asked for a moment after this script returns, so the driver's call ends first.
  await session.driver.executeScript(
    "setTimeout(() => window.__bridge.invoke('restart_application', {}).catch(() => {}), 200); return true;");
  const restarted = () => (appLog(session).match(/App state managed\. Ready\./g) || []).length >= 2;
  assert.ok(await waitFor(restarted, 15000), "the program did not start again");
  assert.ok(existsSync(`/proc/${program}`), "the restart ended the process instead of replacing it");
  const left = before.filter((pid) => existsSync(`/proc/${pid}`));
  assert.deepEqual(left, [], "old web processes are still there (running or unreaped)");
});
