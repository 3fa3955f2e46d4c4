// Runs a test-phone script (one JSON line per step) against qv-call. The server binds
// every interface, so as root the script runs in a network namespace of its own with
// only loopback up (and, on request, a private two-address LAN); nothing leaves it.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { waitingFor, repoRoot } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const qvCall = process.env.QV_CALL_BIN ?? join(repoRoot, "build/src/tools/qv-call");

// A namespace of its own needs root and a kernel that allows one (some containers do not).
export const canIsolate = process.getuid?.() === 0 && existsSync("/usr/bin/unshare") &&
  spawnSync("unshare", ["-n", "sh", "-c", "ip link set lo up"], { timeout: 10000 }).status === 0;
// A private network of two addresses on a veth pair and no default route: the server
// sees a LAN, and nothing can leave the namespace.
const TEST_LAN =
  "ip link add qv0 type veth peer name qv1 && ip addr add 10.200.0.2/24 dev qv0 && " +
  "ip addr add 10.200.0.3/24 dev qv1 && ip link set qv0 up && ip link set qv1 up && ";

// The steps the script reported, by name.
export function runPhoneScript(scriptName, { lan = false } = {}) {
  const work = mkdtempSync(join(tmpdir(), "qv-remote-phone-"));
  const script = resolve(here, scriptName);
  const setup = "ip link set lo up && " + (lan ? TEST_LAN : "") + 'exec "$0" "$@"';
  const command = canIsolate ? "unshare" : process.execPath;
  const args = canIsolate
    ? ["-n", "sh", "-c", setup, process.execPath, script, qvCall, work]
    : [script, qvCall, work];
  const env = { ...process.env, ...(lan ? { PHONE_HOST: "10.200.0.2" } : {}) };
  try {
    waitingFor(`the test phone's run (${scriptName})`);
    const output = execFileSync(command, args, { encoding: "utf8", timeout: 120000, env });
    return Object.fromEntries(output.trim().split("\n").map((line) => JSON.parse(line)).map((r) => [r.step, r.value]));
  } catch (error) {
    throw new Error(`the test phone failed: ${error.stdout ?? ""}${error.stderr ?? ""}${error.message}`);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}
