// Time to the first frame of a large local video in the projector window (not run by CI):
// played from the loopback media server (what the audience windows do) against the former
// way, reading the whole file through the asset: scheme into a blob: address. Each round
// loads the same file into a fresh muted <video> in `output` and times from setting up the
// load to "loadeddata" (the first frame is there); after each load it reads the resident
// memory of the program's WebKit processes. Rounds alternate between the two ways.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/live/media_first_frame.mjs [rounds] [megabytes]
// (after scripts/setup.sh; QUORVANE_BIN names another program; QV_BENCH_VIDEO names a ready file)
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readFileSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const e2e = join(here, "../../tests/e2e");
const { startSession, invoke, switchToLabel, sessionProcesses } = await import(join(e2e, "harness.mjs"));
const { setLocaleAndReload, waitForConsole } = await import(join(e2e, "console-helpers.mjs"));

const ROUNDS = Number(process.argv[2] ?? 3);
const MEGABYTES = Number(process.argv[3] ?? 100);

// A VP8 WebM of about MEGABYTES: a short clip of noisy frames (which keep the encoder at its bit
// rate) repeated without encoding again. Made once and kept in the temporary folder.
function benchVideo() {
  if (process.env.QV_BENCH_VIDEO) return process.env.QV_BENCH_VIDEO;
  const path = join(tmpdir(), `qv-bench-video-${MEGABYTES}mb.webm`);
  if (existsSync(path)) return path;
  const clip = join(tmpdir(), "qv-bench-video-clip.webm");
  execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=2",
                          "-vf", "noise=alls=40:allf=t", "-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8",
                          "-b:v", "20M", "-minrate", "20M", "-maxrate", "20M", "-bufsize", "20M", clip]);
  const repeats = Math.max(1, Math.ceil((MEGABYTES * 1048576) / statSync(clip).size));
  execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-stream_loop", String(repeats - 1), "-i", clip, "-c", "copy", path]);
  return path;
}

function webKitMegabytes(session) {
  let kilobytes = 0;
  for (const { pid, command } of sessionProcesses(session.programPid())) {
    // The blob's bytes live in the network process, the player's buffers in the web process.
    if (!command.includes("WebKitWebProcess") && !command.includes("WebKitNetworkProcess")) continue;
    try {
      const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith("VmRSS:"));
      kilobytes += Number(line?.split(/\s+/)[1] ?? 0);
    } catch { /* ended meanwhile */ }
  }
  return kilobytes / 1024;
}

const LOAD = `
  const [way, path, base, done] = arguments;
  document.querySelectorAll('video[data-bench]').forEach((old) => {
    if (old.src.startsWith('blob:')) URL.revokeObjectURL(old.src);
    old.removeAttribute('src'); old.load(); old.remove();
  });
  const video = document.createElement('video');
  video.dataset.bench = way;
  video.muted = true;
  video.style.cssText = 'position:fixed;left:0;top:0;width:320px;height:180px;z-index:999';
  document.body.appendChild(video);
  const encoded = encodeURIComponent(path);
  const started = performance.now();
  const ms = () => performance.now() - started;
  const limit = setTimeout(() => done({ ms: ms(), error: 'no first frame within 120 s' }), 120000);
  video.addEventListener('loadeddata', () => { clearTimeout(limit); done({ ms: ms() }); }, { once: true });
  video.addEventListener('error', () => {
    clearTimeout(limit);
    done({ ms: ms(), error: 'media error ' + (video.error && video.error.code) });
  }, { once: true });
  if (way === 'server') {
    video.src = base + encoded;
  } else {
    fetch('asset://localhost/' + encoded)
      .then((response) => response.blob())
      .then((blob) => { video.src = URL.createObjectURL(blob); })
      .catch((error) => { clearTimeout(limit); done({ ms: ms(), error: String(error) }); });
  }`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const source = benchVideo();

// One program per way, so the memory one way keeps does not show in the other's figures.
async function measure(way) {
  const session = await startSession();
  const { driver } = session;
  try {
    await switchToLabel(session, "main");
    await setLocaleAndReload(session, "en");
    await waitForConsole(session);
    await invoke(session, "toggle_output_window");
    const media = join(session.dataDir, "media");
    mkdirSync(media, { recursive: true });
    const path = join(media, "bench.webm");
    copyFileSync(source, path);
    const base = (await invoke(session, "plugin:media|base_url")).value;
    if (!base) throw new Error("the media server is not running");
    await switchToLabel(session, "output");
    await driver.manage().setTimeouts({ script: 130000 });
    const before = webKitMegabytes(session);
    const times = [];
    const failures = [];
    let peak = 0;
    for (let round = 0; round < ROUNDS; round++) {
      const result = await driver.executeAsyncScript(LOAD, way, path, base);
      peak = Math.max(peak, webKitMegabytes(session) - before);
      if (result.error) failures.push(`${result.error} after ${result.ms.toFixed(0)} ms`);
      else times.push(result.ms);
    }
    return { times, failures, peak };
  } finally {
    await session.stop();
  }
}

console.log(`video: ${(statSync(source).size / 1048576).toFixed(1)} MiB (VP8 WebM), ${ROUNDS} loads each`);
for (const way of ["server", "blob"]) {
  const { times, failures, peak } = await measure(way);
  const label = way === "server" ? "media server" : "whole file to blob";
  const shown = times.length
    ? `median ${median(times).toFixed(0)} ms (${times.map((ms) => ms.toFixed(0)).join(", ")} ms)`
    : "no first frame";
  const failed = failures.length ? `; failed ${failures.length}x: ${failures.join("; ")}` : "";
  console.log(`first frame, ${label}: ${shown}${failed}; WebKit processes grew by up to ${peak.toFixed(0)} MiB`);
}
