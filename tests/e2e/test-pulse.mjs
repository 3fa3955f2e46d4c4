// A PulseAudio server of a test's own with one sine source, so the media engine lists an
// input without a sound card. The program reaches it through PULSE_SERVER.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { waitingFor } from "./harness.mjs";

// The description under which the engine lists the sine source.
export const SINE_INPUT = "Sine source at 440 Hz";

/** Starts the server in `folder`; answers { server (for PULSE_SERVER), stop() }. */
export async function startPulse(folder, limitMs = 10000) {
  const runtime = join(folder, "pulse");
  mkdirSync(runtime, { recursive: true });
  const socket = join(runtime, "native");
  const env = { ...process.env, XDG_RUNTIME_DIR: runtime, HOME: runtime };
  const child = spawn("pulseaudio", ["-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
    `--load=module-native-protocol-unix socket=${socket}`,
    "--load=module-sine-source source_name=qv_e2e_sine rate=48000 frequency=440"],
  { env, stdio: "ignore" });
  const server = `unix:${socket}`;
  waitingFor("the test PulseAudio server");
  const until = Date.now() + limitMs;
  for (;;) {
    try {
      execFileSync("pactl", ["info"], { env: { ...env, PULSE_SERVER: server }, stdio: "ignore", timeout: 2000 });
      break;
    } catch {
      if (Date.now() > until) {
        child.kill();
        throw new Error(`the test PulseAudio server did not answer within ${limitMs} ms`);
      }
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  return { server, stop: () => child.kill() };
}
