// A kept session whose dashboard upload had not finished when the program last ended is
// tried again at the next start. Here the computer's dashboard link is damaged, so the upload
// fails for good: the operator sees the sentence as the console's service issue, app.log has
// the failure line, and the upload is no longer pending. (A computer never linked makes no
// attempt at all and keeps the mark; the C++ tests hold that case.)
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test, before, after, startSession, switchToLabel, waitUntil, appLog } from "./harness.mjs";

const SESSION_ID = "0f8e2c1a-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
const STARTED_AT = 1765965000000;
const SESSION = {
  audioDevice: "Test tone",
  endedAt: STARTED_AT + 60000,
  id: SESSION_ID,
  mode: "service",
  performance: null,
  provider: "deepgram",
  startedAt: STARTED_AT,
  stopReason: null,
  suggestions: [],
  transcript: [{ confidence: 0.9, id: "t1", isFinal: true, text: "In the beginning was the Word", timestamp: STARTED_AT }],
  version: "KJV",
};

let session;
const sqlite = (dataDir, statement) =>
  execFileSync("sqlite3", [join(dataDir, "quorvane_data.db"), statement], { encoding: "utf8", timeout: 10000 });

before(async () => {
  session = await startSession({
    prepare: (dataHome) => {
      // The database as the last run left it: the kept session and its unfinished upload.
      const dataDir = join(dataHome, "io.quorvane.app");
      mkdirSync(dataDir, { recursive: true });
      const text = JSON.stringify(SESSION).replaceAll("'", "''");
      sqlite(dataDir, [
        "CREATE TABLE ai_scripture_sessions (id TEXT PRIMARY KEY, data TEXT NOT NULL);",
        "CREATE TABLE ai_scripture_pending_uploads (id TEXT PRIMARY KEY, data TEXT NOT NULL);",
        `INSERT INTO ai_scripture_sessions VALUES ('${SESSION_ID}', '${text}');`,
        `INSERT INTO ai_scripture_pending_uploads VALUES ('${SESSION_ID}', '{}');`,
      ].join("\n"));
      writeFileSync(join(dataDir, "cloud-device.json"), "{", { mode: 0o600 });
      return {};
    },
  });
});

after(async () => { await session?.stop(); });

test("an unfinished upload found at start-up that fails for good is told to the operator once", async () => {
  await switchToLabel(session, "main");
  const issue = await waitUntil("the service issue naming the transcript upload", 30000, async () => {
    const found = await session.driver.executeScript(
      "const pill = document.querySelector('.qv-service-issue .qv-pill-button'); return pill && pill.title;");
    return typeof found === "string" && found.includes("transcript") ? found : null;
  });
  assert.match(issue, /^The transcript of the listening session of .+ could not be uploaded to the dashboard: /);
  assert.match(issue, /dashboard device credential could not be read/);
  const log = appLog(session);
  assert.match(log, /\[ai-scripture\] trying again the dashboard upload of session 0f8e2c1a-/);
  assert.equal((log.match(/dashboard transcript sync failed: /g) || []).length, 1);
  await waitUntil("the upload to be no longer pending", 10000,
    async () => sqlite(session.dataDir, "SELECT count(*) FROM ai_scripture_pending_uploads;").trim() === "0");
  // The session itself is still kept.
  assert.equal(sqlite(session.dataDir, "SELECT count(*) FROM ai_scripture_sessions;").trim(), "1");
});
