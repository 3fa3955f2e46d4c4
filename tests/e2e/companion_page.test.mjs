// The companion page in WebKit (MiniBrowser) and in headless Chromium against the real
// remote server:
// pairing from the QR link, the live state, a reload that authenticates without a
// code, and the return to pairing once the operator revokes the phone. As root the
// phone runs in a network namespace of its own with only loopback up.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { repoRoot, test, waitingFor } from "./harness.mjs";
import { chromium, miniBrowser } from "./companion-browser.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const qvCall = process.env.QV_CALL_BIN ?? join(repoRoot, "build/src/tools/qv-call");
const resources = join(repoRoot, "resources");
const companion = join(resources, "companion-dist");
const canIsolate = process.getuid?.() === 0 && existsSync("/usr/bin/unshare") &&
  spawnSync("unshare", ["-n", "sh", "-c", "ip link set lo up"], { timeout: 10000 }).status === 0;

function runPhone(engine) {
  const work = mkdtempSync(join(tmpdir(), "qv-companion-phone-"));
  const script = resolve(here, "companion_phone.mjs");
  const command = canIsolate ? "unshare" : process.execPath;
  const args = canIsolate
    ? ["-n", "sh", "-c", 'ip link set lo up && exec "$0" "$@"', process.execPath, script, qvCall, work, companion, resources, engine]
    : [script, qvCall, work, companion, resources, engine];
  try {
    waitingFor(`the companion phone's run in ${engine}`);
    const output = execFileSync(command, args, { encoding: "utf8", timeout: 240000, cwd: here });
    return Object.fromEntries(output.trim().split("\n").map((line) => JSON.parse(line)).map((r) => [r.step, r.value]));
  } catch (error) {
    throw new Error(`the companion phone failed: ${error.stdout ?? ""}${error.stderr ?? ""}${error.message}`);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

const pageMissing = !existsSync(join(companion, "remote.html")) && "the companion page is not built (npm run build)";
for (const [engine, missing] of [["minibrowser", !miniBrowser && "MiniBrowser is not installed"],
                                 ["chromium", !chromium && "chromium and chromium-driver are not installed"]]) {
  test(`${engine}: a phone pairs from the QR link, follows the live verse, takes control and steps to the next verse; a second phone is refused control and follows it; the first re-authenticates after a reload and is revoked`, {
    timeout: 280000,
    skip: pageMissing || missing,
  }, () => {
    const steps = runPhone(engine);
    assert.equal(steps.error, undefined);
    // The pairing code left the address: the page is at /remote.html without a fragment.
    assert.match(steps.paired.url, /\/remote\.html$/);
    assert.deepEqual(steps.paired.devices, [{ connected: true }]);
    assert.match(steps.live, /John 3:16 \(KJV\)\s*For God so loved the world/);
    // With the scripture permission: take control, then "Next" moves the live verse.
    assert.equal(steps.next.controlling, "You have control");
    assert.match(steps.next.next, /John 3:17 \(KJV\)/);
    console.log(`${engine}: tap on Next to the new verse drawn: ${steps.next.tapToVerseMs} ms`);
    // A second phone sees the first in control, is refused control, and follows its "Next".
    assert.match(steps.second.live, /John 3:17/);
    // Each phone is named by its platform and a number of its own.
    assert.match(steps.second.state, /^Phone \d{2} has control$/);
    assert.equal(steps.second.refused, "Another device holds control");
    assert.match(steps.second.followed, /John 3:18 \(KJV\)/);
    assert.equal(steps.second.firstStill, "You have control");
    assert.equal(new Set(steps.second.tokens).size, 2, "each phone keeps a token of its own");
    assert.match(steps.reloaded, /John 3:18/);
    assert.deepEqual(steps.revoked, { message: "This device has been revoked. Pair it again.", token: null });
  });
}
