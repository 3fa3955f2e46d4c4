// What a program that went wrong under the tests leaves behind, gathered into the failed
// file's output: how the program ended, its processes and their memory, the core and a
// backtrace of every process of it that crashed (a web process, say), and the ends of its
// output and of app.log. The test folder goes with the file, so what is not printed is lost.
//   node crash-report.mjs DATA_HOME...   (scripts/e2e.sh, for a file ended by its limit)
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { constants } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

/** The folder the program runs in: a process of it that crashes leaves its core there. */
export const DUMP_FOLDER = "crash-dumps";
/** The program's own output (and its web processes'), kept beside its data folder. */
export const OUTPUT_FILE = "program-output.log";
/** Written once a report was printed, so the batch script does not print it again. */
const REPORTED_MARK = "crash-reported";

const LOG_LINES = 40;
const OUTPUT_LINES = 60;
const BACKTRACE_FRAMES = 40;

function tail(text, lines) {
  const all = text.replace(/\n+$/, "").split("\n");
  const kept = all.slice(-lines);
  return (all.length > lines ? [`(... ${all.length - lines} earlier lines)`] : []).concat(kept);
}

function readText(path) {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return null;
  }
}

// The first name of each number (SIGABRT, not its alias SIGIOT).
const signalNames = {};
for (const [name, number] of Object.entries(constants.signals)) signalNames[number] ??= name;

/** "status 0", or the signal a shell's status above 128 stands for. */
export function describeStatus(status) {
  if (status > 128 && signalNames[status - 128]) return `status ${status} (killed by ${signalNames[status - 128]})`;
  return `status ${status}`;
}

// The processes of the program's session (its web processes, network process, media
// engines), with their state and resident memory: a page that hangs shows as a busy
// process still there, one that ran out of memory as a large one.
function processesOf(programPid) {
  const found = [];
  let entries = [];
  try {
    entries = readdirSync("/proc");
  } catch {
    return found;
  }
  for (const entry of entries) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = readText(`/proc/${entry}/stat`);
    if (!stat) continue;
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    if (Number(entry) !== programPid && Number(fields[3]) !== programPid) continue;
    const status = readText(`/proc/${entry}/status`) ?? "";
    const rss = /VmRSS:\s+(\d+) kB/.exec(status)?.[1];
    const command = (readText(`/proc/${entry}/cmdline`) ?? "").replaceAll("\0", " ").trim();
    found.push(`  ${entry} ${fields[0]} ${rss ? `${Math.round(Number(rss) / 1024)} MB` : "-"} ${command.slice(0, 160)}`);
  }
  return found;
}

// The program a core came from, as the kernel wrote it in the core's notes.
function programOfCore(core) {
  try {
    const described = execFileSync("file", ["-b", core], { encoding: "utf8", timeout: 20000 });
    return /execfn: '([^']+)'/.exec(described)?.[1] ?? /from '([^' ]+)/.exec(described)?.[1] ?? null;
  } catch {
    return null;
  }
}

function isRunning(pid) {
  const stat = readText(`/proc/${pid}/stat`);
  return stat !== null && stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
}

/** The crashed thread's backtrace and the list of threads, read from `core` with gdb. */
export function backtraceOf(core) {
  const program = programOfCore(core);
  const args = ["-batch", "-nx", "-q",
    "-ex", "set pagination off", "-ex", "set print frame-arguments none",
    "-ex", "info threads", "-ex", "echo ---\\n", "-ex", `bt ${BACKTRACE_FRAMES}`];
  try {
    const text = execFileSync("gdb", [...args, ...(program ? [program] : []), core],
                              { encoding: "utf8", timeout: 120000, stdio: ["ignore", "pipe", "pipe"], maxBuffer: 16 << 20 });
    const [head, frames = ""] = text.split("\n---\n");
    // The thread list only counts: a web process has dozens, and the crashed one is the story.
    const threads = head.split("\n").filter((line) => /^\*? +\d+ +Thread /.test(line)).length;
    const about = head.split("\n").filter((line) => /^(Core was generated|Program terminated)/.test(line));
    return [`  from ${program ?? "an unknown program"}:`, ...about.map((line) => `    ${line}`),
      `    ${threads} threads; the one that crashed:`,
      ...frames.split("\n").filter((line) => line.trim()).slice(0, BACKTRACE_FRAMES).map((line) => `    ${line}`)];
  } catch (error) {
    return [`  from ${program ?? "an unknown program"}: no backtrace (${String(error.message).split("\n")[0]})`];
  }
}

/**
 * The report of the program whose data folder is `dataHome`: how it ended (or that it runs),
 * its processes, its crash dumps with their backtraces (the dumps are then removed: they are
 * large), and the ends of its output and app.log. `programPid` 0 reads it from the folder.
 * Answers the report's `text` and a `summary` of what went wrong (empty when nothing did),
 * short enough for a failed test's message.
 */
// Waits (a few seconds at most) until the file stops growing: the program writes app.log from
// a thread of its own, which a busy machine runs late, and the kernel may still be writing a core.
function settled(path, quietMs, limitMs) {
  const until = Date.now() + limitMs;
  let size = -1;
  for (;;) {
    let now = -1;
    try {
      now = statSync(path).size;
    } catch { /* not there (yet) */ }
    if (now === size || Date.now() >= until) return;
    size = now;
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, quietMs);
  }
}

export function crashReport({ dataHome, programPid = 0, reason = "" }) {
  const pid = programPid || Number((readText(join(dataHome, "program-pid")) ?? "").trim()) || 0;
  const lines = [`e2e: what the program of ${dataHome} left${reason ? ` (${reason})` : ""}`];
  const summary = [];
  const status = (readText(join(dataHome, "exit-status")) ?? "").trim();
  if (pid && isRunning(pid)) {
    // WebKitWebDriver counts the session as over once the process it started (the wrapper,
    // the program's parent) ends, whatever the program does.
    const stat = readText(`/proc/${pid}/stat`) ?? "";
    const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) || 0;
    const wrapper = parent > 1 && /quorvane-wrapper/.test(readText(`/proc/${parent}/cmdline`) ?? "") ? `its wrapper ${parent} runs` : "its wrapper has ended";
    lines.push(`program (pid ${pid}): running, ${wrapper}; its processes (pid, state, memory, command):`, ...processesOf(pid));
  } else if (status !== "") {
    lines.push(`program (pid ${pid}): ended with ${describeStatus(Number(status))}`);
    if (Number(status) > 128) summary.push(`the program ended with ${describeStatus(Number(status))}`);
  } else {
    lines.push(pid ? `program (pid ${pid}): gone, with no status` : "program: never started");
  }

  const dumps = join(dataHome, DUMP_FOLDER);
  const cores = existsSync(dumps) ? readdirSync(dumps).filter((name) => /^core/.test(name)) : [];
  if (cores.length === 0) {
    // A kernel set to hand cores elsewhere (a pipe, another folder) leaves none here.
    const pattern = (readText("/proc/sys/kernel/core_pattern") ?? "").trim();
    lines.push(pattern.includes("/") || pattern.startsWith("|") ? `crash dumps: none here (this kernel sends them to ${pattern})` : "crash dumps: none");
  }
  for (const name of cores) {
    settled(join(dumps, name), 1000, 60000);
    const backtrace = backtraceOf(join(dumps, name));
    lines.push(`crash dump ${name}:`, ...backtrace);
    const program = /from (\S+?):?$/.exec(backtrace[0])?.[1] ?? "a process";
    const signal = backtrace.map((line) => /terminated with signal (\w+)/.exec(line)?.[1]).find(Boolean);
    summary.push(`a core of ${program.split("/").pop()}${signal ? ` (${signal})` : ""}`);
    rmSync(join(dumps, name), { force: true });
  }

  const output = readText(join(dataHome, OUTPUT_FILE));
  if (output?.trim()) lines.push(`program output (${OUTPUT_FILE}):`, ...tail(output, OUTPUT_LINES).map((line) => `  ${line}`));
  const logPath = join(dataHome, "io.quorvane.app", "logs", "app.log");
  if (pid && isRunning(pid)) settled(logPath, 500, 3000);
  const log = readText(logPath);
  if (log?.trim()) lines.push("app.log:", ...tail(log, LOG_LINES).map((line) => `  ${line}`));
  // The shell logs every web process that went (crashed, out of memory, ended), with its window.
  summary.push(...(log ?? "").split("\n").filter((line) => /The page of window .* stopped \(/.test(line)).slice(-3).map((line) => line.trim()));
  try {
    writeFileSync(join(dataHome, REPORTED_MARK), "");
  } catch { /* the folder is gone */ }
  return { text: lines.join("\n"), summary };
}

/** Whether a report of this data folder was printed already. */
export function wasReported(dataHome) {
  return existsSync(join(dataHome, REPORTED_MARK));
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  for (const dataHome of process.argv.slice(2)) {
    if (!wasReported(dataHome)) console.log(crashReport({ dataHome, reason: "its test file did not finish" }).text);
  }
}
