// Closing the console ends every process the program started, not only the program: here a
// media-engine probe still running (a stand-in engine that sleeps) and the web processes.
// A console closed on purpose also leaves no crash-recovery record behind.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { test, before, after, startSession, switchToLabel, readExitStatus, closeWindowByTitle, sessionProcesses, resourceFolderWith, invoke } from "./harness.mjs";

const STAND_IN_ENGINE = "#!/bin/sh\n# Answers nothing for a long time, like an engine that hangs.\nsleep 120\n";

let session;

before(async () => {
  session = await startSession({
    prepare: (home) => ({
      QUORVANE_RESOURCE_DIR: resourceFolderWith(home, { "bin/ffmpeg": { text: STAND_IN_ENGINE, mode: 0o755 } }),
    }),
  });
});
after(async () => { await session?.stop(); });

async function waitFor(check, limitMs) {
  const until = Date.now() + limitMs;
  while (Date.now() < until) {
    if (check()) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return check();
}

test("closing the console ends a media-engine probe that is still running and clears the recovery record", async () => {
  await switchToLabel(session, "main");
  const program = session.programPid();
  const data = { activeServiceId: "default", scheduleEntries: [], lastUpdate: Date.now() };
  const saved = await invoke(session, "save_recovery", { data });
  assert.ok(saved.ok, saved.error);
  const record = join(session.dataDir, "recovery.json");
  assert.ok(existsSync(record), "the recovery record was never written");
  // system_info probes the engine; its answer is not awaited, the probe is still running.
  await session.driver.executeScript("window.__bridge.invoke('system_info', {}).catch(() => {}); return true;");
  assert.ok(await waitFor(() => sessionProcesses(program).some((p) => p.command.includes("bin/ffmpeg")), 10000),
            "the stand-in engine never started");

  closeWindowByTitle("Quorvane - Church Production Suite");
  assert.equal(await readExitStatus(session, 8000), 0);
  await waitFor(() => sessionProcesses(program).length === 0, 20000);
  assert.deepEqual(sessionProcesses(program), [], "processes of the program were left running");
  assert.ok(!existsSync(record), "a clean close left the recovery record behind");
});
