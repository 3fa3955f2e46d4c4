// The remote server seen by a test phone (remote_phone.mjs): pairing, a restart, a verse
// taken live and the switch-off. The server binds every interface, so as root the phone
// and its program run in a network namespace of their own with only loopback up;
// nothing leaves it.
import assert from "node:assert/strict";
import { test } from "./harness.mjs";
import { canIsolate, runPhoneScript } from "./remote_phone_run.mjs";

const runPhone = (options) => runPhoneScript("remote_phone.mjs", options);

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
