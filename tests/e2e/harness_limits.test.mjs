// The harness's own time limits: a test that never finishes fails alone, naming what it last
// waited for, the next test still runs, and the file's clean-up still runs. And the report a
// failed test prints of a program that crashed. No program starts.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { test } from "./harness.mjs";
import { crashReport, DUMP_FOLDER, OUTPUT_FILE } from "./crash-report.mjs";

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

test("the report of a program whose process crashed has its backtrace, its output and the end of app.log", (t) => {
  const dataHome = mkdtempSync(join(tmpdir(), "qv-report-"));
  t.after(() => rmSync(dataHome, { recursive: true, force: true }));
  const dumps = join(dataHome, DUMP_FOLDER);
  mkdirSync(dumps);
  mkdirSync(join(dataHome, "io.quorvane.app", "logs"), { recursive: true });
  const log = Array.from({ length: 50 }, (_, n) => `line ${n}`);
  log.push("The page of window 'main' stopped (it crashed); reloading it.");
  writeFileSync(join(dataHome, "io.quorvane.app", "logs", "app.log"), `${log.join("\n")}\n`);
  writeFileSync(join(dataHome, OUTPUT_FILE), "(WebKitWebProcess) a warning of the web process\n");
  writeFileSync(join(dataHome, "program-pid"), "999999999\n");
  writeFileSync(join(dataHome, "exit-status"), "134\n");
  // A process that crashes where the harness runs the program, as the program's wrapper lets it.
  spawnSync("sh", ["-c", "ulimit -c unlimited; kill -SEGV $$"], { cwd: dumps });
  const pattern = readFileSync("/proc/sys/kernel/core_pattern", "utf8").trim();
  const dumped = existsSync(join(dumps, "core"));

  const { text, summary } = crashReport({ dataHome, reason: "the test failed" });
  assert.match(text, /ended with status 134 \(killed by SIGABRT\)/);
  assert.match(text, /a warning of the web process/);
  assert.match(text, /line 49\n {2}The page of window 'main' stopped \(it crashed\)/);
  assert.doesNotMatch(text, /line 5\n/, "only the end of app.log is printed");
  assert.ok(summary.includes("The page of window 'main' stopped (it crashed); reloading it."), summary.join("; "));
  if (pattern.includes("/") || pattern.startsWith("|")) {
    // This kernel keeps cores elsewhere: the report says where, and has none to read.
    assert.match(text, /crash dumps: none here \(this kernel sends them to /);
    return;
  }
  assert.ok(dumped, `no core with core_pattern ${pattern}`);
  assert.match(text, /crash dump core:\n {2}from \S*sh:/);
  assert.match(text, /Program terminated with signal SIGSEGV/);
  assert.match(text, /#0 /, "the backtrace's frames");
  assert.ok(summary.includes("a core of sh (SIGSEGV)") || summary.includes("a core of dash (SIGSEGV)"), summary.join("; "));
  assert.equal(existsSync(join(dumps, "core")), false, "a core read is removed: it is large");
});
