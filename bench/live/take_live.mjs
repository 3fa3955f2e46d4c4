// Take-live latency in the real program (not run by CI): the Enter key in the console
// takes the staged verse live; the time runs from the console's take mark to the first
// animation frame that shows the new item in `output`. Every figure is on one clock, the
// epoch (performance.timeOrigin + now in the windows, the Unix clock in the core, which
// stamps "live-item-update" with sent_at), so a take splits into:
//   back end  the console's commit_staged leaving (its mark) to the event leaving the core
//   delivery  the event leaving the core to its arrival in `output`
//   render    arrival to the first animation frame that holds the new item
// Also the auto-fit of 800-character verses (each new, so nothing is fitted before, and
// staged first, as the console does with the next verse), and how long a hidden `output`
// takes to draw its verse once shown, and whether its first frame shows the waiting text.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/live/take_live.mjs [takes]
// (after scripts/setup.sh; QUORVANE_BIN names another program). The takes are timed with
// the default transition (fade) and with none; QV_TRANSITIONS=none,zoom names others.
// QV_TAKE_RECORDING=1920x1080x30 times them while a recording of that size and rate runs
// (started before the first take, thrown away after the last); QV_TAKE_ONLY=1 skips the
// figures after the takes. Held to two cores: taskset -c 0,1 xvfb-run ... node ...
// Each transition's takes end with the share of a core that every process of the run used
// meanwhile (the program, its web processes, the engine, the X server) and the busy threads
// of the program (the capture's "wgc-capture" and "capture-copy", "recording-writer").
// QV_TAKE_STREAMING=1920x1080x30 also broadcasts, at that size and rate, to one local
// receiver (the engine listening on a free loopback port, throwing what it gets away); its
// line at the end says how many frames went out. The receiver counts among the run's
// processes (its id is printed), so the shares show each engine apart.
// QV_TAKE_ENGINE_POLICY=batch|idle|nice:N sets the engine's scheduling from outside once the
// recording runs, to weigh a lower priority for it; the recording's line then shows whether
// the engine kept up (30 frames a second, no error).
import { execFileSync, spawn } from "node:child_process";
import { createServer } from "node:net";
import { readFileSync, readdirSync } from "node:fs";
import { createRequire } from "node:module";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { summary } from "./figures.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const e2e = join(here, "../../tests/e2e");
const { startSession, invoke, switchToLabel } = await import(join(e2e, "harness.mjs"));
const { setLocaleAndReload, waitForConsole } = await import(join(e2e, "console-helpers.mjs"));
createRequire(import.meta.url);

const TAKES = Number(process.argv[2] ?? 200);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const TICKS = 100; // clock ticks a second (USER_HZ)

// utime + stime in ticks, the name and the parent of a /proc stat line.
const statOf = (path) => {
  try {
    const text = readFileSync(path, "utf8");
    const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
    return { name: text.slice(text.indexOf("(") + 1, text.lastIndexOf(")")), parent: Number(fields[1]),
             ticks: Number(fields[11]) + Number(fields[12]) };
  } catch {
    return null;
  }
};

// The CPU time so far of every process of this run: the program and every process under
// it (its web processes, the engine, which runs in a process group of its own) and the X
// server and driver started with this script (under its parent, xvfb-run), by process name
// and id, and of the
// program's own threads, by thread name with its session id dropped ("capture-copy-3fa9"
// counts as "capture-copy").
const cpuSample = (programPid) => {
  const all = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = statOf(`/proc/${entry}/stat`);
    if (stat) all.set(Number(entry), stat);
  }
  const under = (pid) => {
    if (pid === process.pid) return false;
    for (let at = pid; at > 1; at = all.get(at)?.parent ?? 0) if (at === programPid || at === process.ppid) return true;
    return false;
  };
  const processes = new Map();
  for (const [pid, stat] of all) {
    if (!under(pid)) continue;
    const name = pid === programPid ? "program" : `${stat.name}/${pid}`;
    processes.set(name, stat.ticks);
  }
  const threads = new Map();
  try {
    for (const task of readdirSync(`/proc/${programPid}/task`)) {
      const thread = statOf(`/proc/${programPid}/task/${task}/stat`);
      if (!thread) continue;
      const key = thread.name.replace(/-[0-9a-f]*$/, "");
      threads.set(key, (threads.get(key) ?? 0) + thread.ticks);
    }
  } catch { /* the program ended */ }
  return { at: Date.now(), processes, threads };
};

// Prints the share of a core each process and each busy program thread used between two samples.
const cpuReport = (label, before, after) => {
  const seconds = (after.at - before.at) / 1000;
  const shares = (a, b) => [...b.entries()]
    .map(([name, ticks]) => [name, (ticks - (a.get(name) ?? 0)) / TICKS / seconds])
    .filter(([, share]) => share >= 0.005)
    .sort((x, y) => y[1] - x[1])
    .map(([name, share]) => `${name} ${share.toFixed(2)}`).join(", ");
  console.log(`  cpu during ${label} (cores): ${shares(before.processes, after.processes)}`);
  console.log(`    program threads: ${shares(before.threads, after.threads)}`);
};

// A free loopback port: bound once by the system's choice and let go.
const freePort = () => new Promise((resolve, reject) => {
  const server = createServer();
  server.once("error", reject);
  server.listen(0, "127.0.0.1", () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  });
});

// A local RTMP server for one stream: the engine in listening mode, decoding nothing.
const startReceiver = async () => {
  const port = await freePort();
  const receiver = spawn("ffmpeg", ["-hide_banner", "-loglevel", "error", "-listen", "1", "-i",
                                    `rtmp://127.0.0.1:${port}/live/bench`, "-c", "copy", "-f", "null", "-"],
                         { stdio: ["ignore", "ignore", "inherit"] });
  const listening = () => readFileSync("/proc/net/tcp", "utf8").split("\n")
    .some((line) => line.includes(`0100007F:${port.toString(16).toUpperCase().padStart(4, "0")}`) && line.includes(" 0A "));
  for (let waited = 0; !listening(); waited += 50) {
    if (waited > 20000 || receiver.exitCode !== null) throw new Error("the local receiver never listened");
    await sleep(50);
  }
  return { port, receiver };
};

const session = await startSession();
let streamReceiver = null;
const { driver } = session;
try {
  await switchToLabel(session, "main");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
  await invoke(session, "toggle_output_window");
  const recordingSize = process.env.QV_TAKE_RECORDING;
  if (recordingSize) {
    const [width, height, fps] = recordingSize.split("x").map(Number);
    const started = await invoke(session, "recording_start", { width, height, fps, audioDevice: null });
    if (!started.ok) throw new Error(`the recording did not start: ${started.error}`);
    console.error(`recording ${width}x${height} at ${fps} fps during the takes`);
    const policy = process.env.QV_TAKE_ENGINE_POLICY;
    if (policy) {
      // The engine's scheduling tried from outside: "batch" (SCHED_BATCH), "idle" (SCHED_IDLE)
      // or "nice:N", on every thread of every engine process under the program.
      await sleep(2000);
      const program = session.programPid();
      const stats = new Map(readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))
        .map((entry) => [Number(entry), statOf(`/proc/${entry}/stat`)]).filter(([, stat]) => stat));
      const underProgram = (pid) => {
        for (let at = stats.get(pid)?.parent ?? 0; at > 1; at = stats.get(at)?.parent ?? 0) if (at === program) return true;
        return false;
      };
      const programName = stats.get(program)?.name;
      const engines = [...stats.keys()].filter((pid) => underProgram(pid)
        && !stats.get(pid).name.startsWith("WebKit") && stats.get(pid).name !== programName).map(String);
      for (const pid of engines) {
        if (policy.startsWith("nice:")) {
          for (const task of readdirSync(`/proc/${pid}/task`)) execFileSync("renice", ["-n", policy.slice(5), "-p", task]);
        } else {
          execFileSync("chrt", ["-a", policy === "idle" ? "-i" : "-b", "-p", "0", pid]);
        }
        console.error(`engine ${pid}: ${policy}`);
      }
    }
  }
  const streamingSize = process.env.QV_TAKE_STREAMING;
  if (streamingSize) {
    const [width, height, fps] = streamingSize.split("x").map(Number);
    streamReceiver = await startReceiver();
    const destinations = [{ id: "bench", label: "Bench receiver", mode: "rtmp", enabled: true, audio: false,
                            url: `rtmp://127.0.0.1:${streamReceiver.port}/live`, streamKey: "bench" }];
    const started = await invoke(session, "stream_rtmp_start", { destinations, width, height, fps, audioDevice: null });
    if (!started.ok) throw new Error(`the broadcast did not start: ${started.error}`);
    console.error(`streaming ${width}x${height} at ${fps} fps to the receiver ${streamReceiver.receiver.pid} during the takes`);
  }
  const first = { type: "Verse", data: { book: "Genesis", chapter: 1, verse: 1, version: "KJV",
                                         text: "In the beginning God created the heaven and the earth." } };

  // The takes of one transition: each stages a verse of its own, waits until the console
  // shows it staged, and takes it with the Enter key.
  const measureTakes = async (transition) => {
    await switchToLabel(session, "main");
    const settings = (await invoke(session, "get_settings")).value;
    await invoke(session, "save_settings", { settings: { ...settings, slide_transition: transition,
                                                         verse_split_threshold: 2000 } });
    await invoke(session, "stage_item", { item: first });
    await sleep(500);
    const takes = [];
    const backEnd = [];
    const delivery = [];
    const render = [];
    const toFrame = [];
    const before = await driver.executeScript("return performance.getEntriesByName('qv-take').length;");
    const cpuBefore = cpuSample(session.programPid());
    for (let i = 0; i < TAKES; i++) {
      await switchToLabel(session, "main");
      // The Bible's next verse may be missing in a fresh data folder, so each take stages its own.
      const verse = 2 + (i % 2 ? 1 : 0) + 2 * (i % 50);
      await invoke(session, "stage_item", { item: { ...first, data: { ...first.data, verse, text: `${first.data.text} (${transition} ${i})` } } });
      await driver.wait(async () => driver.executeScript(
        "const e = document.querySelector('[data-testid=stage-label]'); return !!e && e.textContent.includes(arguments[0]);",
        `Genesis 1:${verse}`), 5000, `the console never showed Genesis 1:${verse} staged`);
      // An operator stages well before the take; the windows fit the staged verse meanwhile.
      await sleep(300);
      await driver.executeScript("document.activeElement && document.activeElement.blur();");
      await driver.actions().sendKeys("\uE007").perform();
      // Nothing polls the windows while the take runs (a script run in a page delays its
      // drawing): both windows write down their times, which are read afterwards.
      await sleep(transition === "none" ? 400 : 700);
      const marks = await driver.wait(async () => driver.executeScript(
        `const m = performance.getEntriesByName('qv-take'); const s = performance.getEntriesByName('qv-take-invoke');
         return m.length > arguments[0]
           ? [performance.timeOrigin + m[m.length - 1].startTime, s.length > arguments[0] ? performance.timeOrigin + s[s.length - 1].startTime : null] : null;`,
        before + i), 5000, "the console never marked the take");
      const [marked, invoked] = marks;
      await switchToLabel(session, "output");
      const painted = await driver.wait(async () => driver.executeScript(
        `const p = (window.__qvPaints || []).filter((x) => x.at >= arguments[0]); return p.length ? p[0].at : null;`, marked),
        5000, "the output never painted the taken verse");
      const arrival = invoked === null ? null : await driver.executeScript(
        `const t = (window.__qvTakes || []).filter((x) => x.sentAt >= arguments[0]); return t.length ? t[0] : null;`, invoked);
      const committed = await driver.executeScript(
        `const c = performance.getEntriesByName('qv-item-commit').map((m) => performance.timeOrigin + m.startTime)
           .filter((at) => at >= arguments[0]); return c.length ? c[0] : null;`, marked);
      if (committed !== null) toFrame.push(painted - committed);
      takes.push(painted - marked);
      if (arrival) {
        backEnd.push(arrival.sentAt - invoked);
        delivery.push(arrival.receivedAt - arrival.sentAt);
        render.push(painted - arrival.receivedAt);
      }
      if ((i + 1) % 50 === 0) console.error(`${transition}: ${i + 1} takes`);
    }
    summary(`take live, transition "${transition}" (key to first painted frame in output)`, takes);
    cpuReport("these takes", cpuBefore, cpuSample(session.programPid()));
    if (backEnd.length) {
      summary("  back-end share (command out of the console to event out of the core)", backEnd);
      summary("  delivery (event out of the core to output)", delivery);
      summary("  render (event in output to its first frame)", render);
    }
    if (toFrame.length) summary("  of which the commit in output to its first frame", toFrame);
  };
  // The default transition first, then none: a take must not wait for a transition.
  for (const transition of (process.env.QV_TRANSITIONS ?? "fade,none").split(",")) await measureTakes(transition);
  if (recordingSize) {
    await switchToLabel(session, "main");
    const status = (await invoke(session, "recording_status")).value;
    const seconds = (Date.now() - status.startedMs) / 1000;
    console.log(`recording: ${status.framesWritten} frames written in ${seconds.toFixed(1)} s ` +
                `(${(status.framesWritten / seconds).toFixed(1)} a second), error ${status.error ?? "none"}`);
    await invoke(session, "recording_abort");
  }
  if (streamingSize) {
    await switchToLabel(session, "main");
    const status = (await invoke(session, "stream_rtmp_status")).value;
    const seconds = (Date.now() - status.startedMs) / 1000;
    for (const dest of status.destinations) {
      console.log(`streaming: ${dest.frames} frames sent in ${seconds.toFixed(1)} s ` +
                  `(${(dest.frames / seconds).toFixed(1)} a second), error ${dest.error ?? "none"}`);
    }
    await invoke(session, "stream_rtmp_stop");
  }
  if (!process.env.QV_TAKE_ONLY) {
    await switchToLabel(session, "main");
    const rounds = [];
    for (let i = 0; i < TAKES; i++) {
      await invoke(session, "stage_item", { item: first });
      const t = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        const start = performance.now();
        window.__bridge.invoke('commit_staged', {}).then(() => done(performance.now() - start), () => done(-1));`);
      rounds.push(t);
    }
    summary("commit_staged round trip from the console", rounds);

    const long = { type: "Verse", data: { book: "Esther", chapter: 8, verse: 9, version: "KJV",
      text: ("Then were the king's scribes called at that time in the third month, that is, the month Sivan, on the three and twentieth day thereof; ").repeat(6).slice(0, 800) } };
    // Every verse is new (its text differs), so no fitted size is kept for it.
    const fitOf = async (staged, i) => {
      const text = `${long.data.text.slice(0, 790)} ${String(i).padStart(4, "0")}.`;
      const item = { ...long, data: { ...long.data, verse: 9 + i, text } };
      await switchToLabel(session, "main");
      if (staged) {
        await invoke(session, "stage_item", { item });
        await sleep(250);
        await invoke(session, "commit_staged");
      } else {
        await invoke(session, "send_live_item", { item });
      }
      await sleep(250);
      await switchToLabel(session, "output");
      return driver.executeScript("const m = performance.getEntriesByName('qv-verse-fit'); return m.length ? m[m.length - 1].duration : null;");
    };
    const cold = [];
    const staged = [];
    for (let i = 0; i < 20; i++) {
      const fit = await fitOf(false, i);
      if (fit !== null) cold.push(fit);
      const prefitted = await fitOf(true, 100 + i);
      if (prefitted !== null) staged.push(prefitted);
    }
    summary("auto-fit of an 800-character verse sent live unseen", cold);
    summary("auto-fit of an 800-character verse taken from staged", staged);

    // A hidden projector keeps drawing what is live; shown, its first frame holds the verse.
    const shows = [];
    let waitingSeen = 0;
    for (let i = 0; i < 10; i++) {
      await switchToLabel(session, "main");
      await invoke(session, "toggle_output_window"); // hide
      await sleep(300);
      await invoke(session, "send_live_item", { item: { ...first, data: { ...first.data, verse: 2 + i, text: `Shown verse ${i}` } } });
      await sleep(300);
      const asked = await driver.executeScript("return performance.timeOrigin + performance.now();");
      await invoke(session, "toggle_output_window"); // show
      await sleep(600);
      await switchToLabel(session, "output");
      const shown = await driver.wait(async () => driver.executeScript(
        "const p = (window.__qvPaints || []).filter((x) => x.key.startsWith('shown') && x.at >= arguments[0]); return p.length ? p[0] : null;", asked), 5000);
      if (shown.key !== "shown:item") waitingSeen += 1;
      shows.push(shown.at - asked);
    }
    summary("output shown to its first frame", shows);
    console.log(`first frames without the verse: ${waitingSeen} of ${shows.length}`);
  }
} finally {
  await session.stop();
  streamReceiver?.receiver.kill();
}
