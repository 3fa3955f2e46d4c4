// The harness's own time limits: a test that never finishes fails alone, naming what it last
// waited for, the next test still runs, and the file's clean-up still runs. No program starts.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { test } from "./harness.mjs";

const harness = pathToFileURL(join(import.meta.dirname, "harness.mjs")).href;

function runFixture(body) {
  const folder = mkdtempSync(join(tmpdir(), "qv-limits-"));
  const file = join(folder, "fixture.test.mjs");
  writeFileSync(file, `import { test, before, after, waitingFor } from ${JSON.stringify(harness)};\n${body}`);
  // The runner marks its children; without the mark removed the fixture would not run at all.
  const env = { ...process.env };
  delete env.NODE_TEST_CONTEXT;
  const run = spawnSync(process.execPath, ["--test", "--test-force-exit", "--test-reporter=tap", file],
                        { encoding: "utf8", timeout: 60000, env });
  return { status: run.status, output: `${run.stdout}${run.stderr}` };
}

test("a stuck test fails alone with what it waited for, and the file's clean-up still runs", () => {
  const { status, output } = runFixture(`
    test("stuck", { timeout: 300 }, async () => {
      waitingFor("the projection to show John 3:16");
      await new Promise(() => {});
    });
    test("after the stuck one", () => {});
    after(() => console.log("clean-up ran"));
  `);
  assert.notEqual(status, 0, output);
  assert.match(output, /the test "stuck" ran past its 0\.3 s limit; the last wait it started was for the projection to show John 3:16/);
  assert.match(output, /ok 2 - after the stuck one/);
  assert.match(output, /clean-up ran/);
});

test("a set-up that never ends fails the file instead of hanging it", () => {
  const { status, output } = runFixture(`
    before(async () => { await new Promise(() => {}); }, { timeout: 300 });
    test("never reached", () => {});
  `);
  assert.notEqual(status, 0, output);
  assert.match(output, /the file's set-up ran past its 0\.3 s limit/);
});
