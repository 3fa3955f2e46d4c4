// The remote server seen by a test phone (remote_phone.mjs): pairing, a restart, a verse
// taken live and the switch-off. The server binds every interface, so as root the phone
// and its program run in a network namespace of their own with only loopback up;
// nothing leaves it.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { test, waitingFor, repoRoot } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const qvCall = process.env.QV_CALL_BIN ?? join(repoRoot, "build/src/tools/qv-call");

// A namespace of its own needs root and a kernel that allows one (some containers do not).
const canIsolate = process.getuid?.() === 0 && existsSync("/usr/bin/unshare") &&
  spawnSync("unshare", ["-n", "sh", "-c", "ip link set lo up"], { timeout: 10000 }).status === 0;
// A private network of two addresses on a veth pair and no default route: the server
// sees a LAN, and nothing can leave the namespace.
const TEST_LAN =
  "ip link add qv0 type veth peer name qv1 && ip addr add 10.200.0.2/24 dev qv0 && " +
  "ip addr add 10.200.0.3/24 dev qv1 && ip link set qv0 up && ip link set qv1 up && ";

function runPhone({ lan = false } = {}) {
  const work = mkdtempSync(join(tmpdir(), "qv-remote-phone-"));
  const script = resolve(here, "remote_phone.mjs");
  const setup = "ip link set lo up && " + (lan ? TEST_LAN : "") + 'exec "$0" "$@"';
  const command = canIsolate ? "unshare" : process.execPath;
  const args = canIsolate
    ? ["-n", "sh", "-c", setup, process.execPath, script, qvCall, work]
    : [script, qvCall, work];
  const env = { ...process.env, ...(lan ? { PHONE_HOST: "10.200.0.2" } : {}) };
  try {
    waitingFor("the test phone's run");
    const output = execFileSync(command, args, { encoding: "utf8", timeout: 120000, env });
    return Object.fromEntries(output.trim().split("\n").map((line) => JSON.parse(line)).map((r) => [r.step, r.value]));
  } catch (error) {
    throw new Error(`the test phone failed: ${error.stdout ?? ""}${error.stderr ?? ""}${error.message}`);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

test("a phone pairs, follows a verse after a restart, and is cut off by remote_disable", { timeout: 180000 }, () => {
  const steps = runPhone();
  assert.equal(steps.error, undefined);
  assert.equal(steps.enabled.enabled, true);
  assert.match(steps.enabled.code, /^[2-9A-F]{8}$/);
  assert.equal(steps.health, "ok");
  assert.equal(steps.paired.ok, true);
  assert.match(steps.paired.token, /^[0-9a-f]{32}$/);
  assert.equal(steps.paired.snapshot, "snapshot");
  assert.deepEqual(steps.restarted, { samePort: true, sameCert: true });
  assert.equal(steps.authenticated, "snapshot");
  assert.equal(steps.live, "John");
  assert.deepEqual(steps.disabled, { enabled: false, code: 1000, reason: "remote_disabled" });
});

test("on a test LAN the certificate and the status name the LAN address", { timeout: 180000, skip: !canIsolate && "needs root and unshare" }, () => {
  const steps = runPhone({ lan: true });
  assert.equal(steps.error, undefined);
  const port = steps.enabled.port;
  // The LAN addresses in interface order, loopback last.
  const urls = steps.enabled.urls;
  assert.equal(urls.at(-1), `https://127.0.0.1:${port}/remote`);
  assert.deepEqual(urls.slice(0, -1).sort(), [`https://10.200.0.2:${port}/remote`, `https://10.200.0.3:${port}/remote`]);
  assert.equal(steps.health, "ok");
  assert.equal(steps.paired.ok, true);
  assert.equal(steps.live, "John");
  assert.deepEqual(steps.disabled, { enabled: false, code: 1000, reason: "remote_disabled" });
});
