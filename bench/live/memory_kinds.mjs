// Which kind of item makes the web processes grow (not run by CI): the projector and the
// stage window are shown and the console takes, with its Enter key, N items of one kind
// after another: verses, song pages, verses again (what the first takes cost once and what
// each take costs), then 20 distinct 1920x1080 pictures as picture items (an <img> in the
// audience windows), the same 20 again, then the same pictures as slide backgrounds (a CSS
// background), and those again. A kind whose second round grows as much as its first holds
// something per take, not per picture. After each round (and 5 s to settle) the PSS of each
// web process is printed, in the order they started: the console's group first, then the
// audience windows' (output, capture, overflow).
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/live/memory_kinds.mjs [takes per round]
// (after scripts/setup.sh; QUORVANE_BIN names another program; 150 takes per round by default).
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { commandCaller, pssOf, showWindowsForTakes } from "./service_session.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const e2e = join(here, "../../tests/e2e");
const { startSession, invoke, switchToLabel, sessionProcesses } = await import(join(e2e, "harness.mjs"));
const { setLocaleAndReload, waitForConsole } = await import(join(e2e, "console-helpers.mjs"));

const TAKES = Number(process.argv[2] ?? 150);
const PICTURES = 20;
const MiB = 1024 * 1024;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));


const session = await startSession();
// Made once the session runs: a start that fails leaves nothing behind.
const scratch = mkdtempSync(join(tmpdir(), "qv-memory-kinds-"));
function report(name) {
  const web = sessionProcesses(session.programPid()).filter((p) => p.command.includes("WebKitWebProcess"))
    .sort((a, b) => a.pid - b.pid);
  console.log(`${name}: ${web.map((p) => `web[${p.pid}] ${(pssOf(p.pid) / MiB).toFixed(0)} MiB`).join(", ")}`);
}
try {
  await switchToLabel(session, "main");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
  const call = commandCaller(session, { invoke, switchToLabel });
  const pictures = [];
  for (let i = 0; i < PICTURES; i++) {
    const path = join(scratch, `picture-${i}.png`);
    execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:duration=1",
                            "-vf", `hue=h=${i * 18}`, "-frames:v", "1", path], { timeout: 60000 });
    pictures.push(await call("add_media", { path }));
  }
  const take = await showWindowsForTakes(session, call, { invoke, switchToLabel });
  const verse = (n) => ({ type: "Verse", data: { book: "John", chapter: 3, verse: 16 + (n % 3), version: "KJV",
    text: ["For God so loved the world", "For God sent not his Son into the world", "He that believeth on him"][n % 3] } });
  const songPage = (n) => ({ type: "Song", data: { song_id: "kinds", title: "Amazing Grace", author: null,
    section_label: `Verse ${(n % 4) + 1}`, section_id: `v${n % 4}`, lines: [`Line ${n % 4}`, "and the next"],
    slide_index: n % 4, total_slides: 4, line_start: null, style: "FullSlide", font: null, font_size: null,
    font_weight: null, color: null, background: null, lt_template_id: null } });
  const pictureItem = (n) => ({ type: "Media", data: pictures[n % PICTURES] });
  const pictureSlide = (n) => ({ type: "CustomSlide", data: { presentation_id: "kinds", presentation_name: "Pictures",
    slide_index: n % PICTURES, slide_count: PICTURES, background: { type: "image", value: pictures[n % PICTURES].path, objectFit: "cover" },
    elements: [], notes: null, theme: null, section: null, transition: null } });
  report("started");
  for (const [name, make] of [["verses", verse], ["song pages", songPage], ["verses again", verse],
                              ["picture items", pictureItem], ["picture items again", pictureItem],
                              ["picture slides", pictureSlide], ["picture slides again", pictureSlide]]) {
    for (let i = 0; i < TAKES; i++) await take(make(i));
    await sleep(5000);
    report(`after ${TAKES} ${name}`);
  }
  console.log(`load: ${readFileSync("/proc/loadavg", "utf8").trim()}`);
} finally {
  await session.stop();
  rmSync(scratch, { recursive: true, force: true });
}
