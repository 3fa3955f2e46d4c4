// Memory of the whole program through a Sunday service (not run by CI): a song library of a
// church's size, four songs, a picture and a 10 s H.264/AAC clip, a 12-slide and a 150-slide
// PowerPoint deck (rendered to picture slides), and John 3:16-18 are taken live from the
// console with its keyboard while the projector and the stage window are shown (all seven
// windows exist); the Presentations workspace shows the 150-slide deck's slides, as an
// operator leaves it. Then 500 more takes walk the same items again. The figure is the PSS
// summed over the program and every process of its session (its web processes, the network
// process, converters), read from /proc/<pid>/smaps_rollup, after the service and every 100
// takes, beside the memory no other process maps (private: PSS moves with whatever else runs
// on the machine, since library pages are shared); the growth over the 500 takes is printed
// last. Each process's share is printed too, so a growth shows which web process holds it
// (the console's or the audience's), with where in the process it lies (malloc heap and
// arenas, anonymous maps, shared memory, files) and how many decoded full-size pictures it holds.
// bench/live/memory_kinds.mjs tells which kind of item the growth comes with.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/live/memory_service.mjs [takes]
// (after scripts/setup.sh; QUORVANE_BIN names another program, QV_SONGS the library's size,
// 3000 by default).
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { commandCaller, pssOf, showWindowsForTakes } from "./service_session.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const e2e = join(here, "../../tests/e2e");
const { startSession, invoke, switchToLabel, sessionProcesses } = await import(join(e2e, "harness.mjs"));
const { setLocaleAndReload, waitForConsole, waitForScript } = await import(join(e2e, "console-helpers.mjs"));
const { answerNextCalls, writePptx } = await import(join(e2e, "studio-fixtures.mjs"));

const TAKES = Number(process.argv[2] ?? 500);
const SONGS = Number(process.env.QV_SONGS ?? 3000);
const MiB = 1024 * 1024;
const PICTURE_BYTES = 1920 * 1080 * 4;
/** A picture allocated by the C library: its 16-byte header, rounded up to whole pages. */
const PICTURE_MAP_BYTES = Math.ceil((PICTURE_BYTES + 16) / 4096) * 4096;
const ARENA_ALIGN = 64n * 1024n * 1024n;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));


/** Bytes of one process that no other process maps (clean and dirty), 0 when it has ended.
 *  Unlike PSS it does not move with the other programs on the machine: a library's pages
 *  are shared with every process that maps them, another session's included. */
function privateOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").split("\n")
      .filter((l) => l.startsWith("Private_Clean:") || l.startsWith("Private_Dirty:"))
      .reduce((sum, l) => sum + Number(l.split(/\s+/)[1]) * 1024, 0);
  } catch {
    return 0;
  }
}

function memory(session) {
  const program = session.programPid();
  const parts = [{ pid: program, command: "quorvane", pss: pssOf(program), own: privateOf(program) }];
  for (const { pid, command } of sessionProcesses(program)) {
    parts.push({ pid, command: command.split(" ")[0].split("/").at(-1), pss: pssOf(pid), own: privateOf(pid) });
  }
  return { total: parts.reduce((sum, p) => sum + p.pss, 0), own: parts.reduce((sum, p) => sum + p.own, 0), parts };
}

/** Where one process's PSS lies, from /proc/<pid>/smaps: the malloc heap, anonymous maps
 *  (the engine's own allocators and the JavaScript heap map their memory this way), shared
 *  memory (memfd, /dev/shm, SysV: the backing stores and buffers handed between processes),
 *  files (code and data of libraries, fonts), and the rest; with the three biggest maps. */
function breakdown(pid) {
  let text;
  try {
    text = readFileSync(`/proc/${pid}/smaps`, "utf8");
  } catch {
    return null;
  }
  const kinds = { heap: 0, anon: 0, arenas: 0, shm: 0, file: 0, other: 0 };
  // Decoded 1920x1080 pictures: each is mapped on its own, 1920*1080*4 bytes, or a page more
  // where the C library's allocator maps it with its header, and neighbouring maps merge, so
  // an anonymous map of a whole multiple of either size is that many decoded pictures.
  let pictures = 0;
  let picturePss = 0;
  const maps = [];
  let current = null;
  for (const line of text.split("\n")) {
    const header = /^([0-9a-f]+)-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (header) {
      const name = header[2];
      // The C library's arenas for threads other than the main one: anonymous maps on a
      // 64 MiB boundary. What they hold after a settle is mostly freed memory kept for reuse.
      const arena = BigInt(`0x${header[1]}`) % ARENA_ALIGN === 0n;
      const kind = name === "[heap]" ? "heap"
        : name === "" ? (arena ? "arenas" : "anon")
        : /^\/memfd:|^\/dev\/shm|^\/SYSV|\(deleted\)$/.test(name) ? "shm"
        : name.startsWith("/") ? "file" : "other";
      current = { name: name || "anon", kind, size: 0, pss: 0 };
      maps.push(current);
    } else if (current && line.startsWith("Size:")) {
      current.size = Number(line.split(/\s+/)[1]) * 1024;
    } else if (current && line.startsWith("Pss:")) {
      current.pss = Number(line.split(/\s+/)[1]) * 1024;
      kinds[current.kind] += current.pss;
      const pictureMaps = current.kind !== "anon" ? 0
        : [PICTURE_BYTES, PICTURE_MAP_BYTES].map((bytes) => current.size / bytes).find(Number.isInteger) ?? 0;
      if (pictureMaps > 0) {
        pictures += pictureMaps;
        picturePss += current.pss;
      }
    }
  }
  const biggest = maps.sort((a, b) => b.pss - a.pss).slice(0, 3)
    .map((m) => `${m.name.split("/").at(-1)} ${(m.pss / MiB).toFixed(0)}/${(m.size / MiB).toFixed(0)}`);
  return `heap ${(kinds.heap / MiB).toFixed(0)}, anon ${(kinds.anon / MiB).toFixed(0)}, ` +
    `arenas ${(kinds.arenas / MiB).toFixed(0)}, shm ${(kinds.shm / MiB).toFixed(0)}, ` +
    `file ${(kinds.file / MiB).toFixed(0)}, other ${(kinds.other / MiB).toFixed(0)}; ` +
    `${pictures} decoded 1920x1080 pictures (${(picturePss / MiB).toFixed(0)} of the anon); biggest (PSS/size) ${biggest.join(", ")}`;
}

function report(name, figures) {
  const detail = figures.parts.filter((p) => p.pss > 0).sort((a, b) => b.pss - a.pss)
    .map((p) => `${p.command}[${p.pid}] ${(p.pss / MiB).toFixed(0)}`).join(", ");
  console.log(`${name}: PSS ${(figures.total / MiB).toFixed(1)} MiB, private ${(figures.own / MiB).toFixed(1)} MiB (${detail})`);
  for (const part of figures.parts.filter((p) => p.pss > 20 * MiB)) {
    console.log(`  ${part.command}[${part.pid}]: ${breakdown(part.pid) ?? "ended"}`);
  }
}

/** What each window holds in its page: elements, pictures, videos and canvases, and how
 *  many distinct picture addresses, so a growth can be told apart from the pages' own
 *  nodes (a window that keeps old items) and from the engine's caches (pages that stay
 *  the same size). */
async function census(session) {
  const { driver } = session;
  const parts = [];
  for (const handle of await driver.getAllWindowHandles()) {
    await driver.switchTo().window(handle);
    const seen = await driver.executeScript(`
      const pictures = [...document.images].map((image) => image.currentSrc || image.src);
      return { label: window.__shell ? window.__shell.label : '?', nodes: document.getElementsByTagName('*').length,
               images: pictures.length, distinct: new Set(pictures).size,
               videos: document.getElementsByTagName('video').length, canvases: document.getElementsByTagName('canvas').length };`);
    parts.push(`${seen.label} ${seen.nodes} nodes/${seen.images} img (${seen.distinct} distinct)/${seen.videos} video/${seen.canvases} canvas`);
  }
  console.log(`  pages: ${parts.join("; ")}`);
}

/** Waits for the windows to settle (garbage collection, decoded pictures let go), then reads. */
async function settledMemory(session) {
  await sleep(5000);
  return memory(session);
}

const session = await startSession();
// Made once the session runs: a start that fails leaves nothing behind.
const scratch = mkdtempSync(join(tmpdir(), "qv-memory-"));
const { driver } = session;
const call = commandCaller(session, { invoke, switchToLabel });
try {
  await switchToLabel(session, "main");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);

  // The library: SONGS songs saved from the page, 50 at a time.
  const lyric = (n) => ({
    id: "", title: `Library song ${String(n).padStart(5, "0")}`, author: n % 3 ? "Fanny Crosby" : null, key: n % 2 ? "G" : null,
    sections: [
      { id: "v1", label: "Verse 1", lines: ["Blessed assurance, Jesus is mine", "Oh what a foretaste of glory divine", "Heir of salvation, purchase of God", "Born of His Spirit, washed in His blood"] },
      { id: "c", label: "Chorus", lines: ["This is my story, this is my song", "Praising my Saviour all the day long"] },
      { id: "v2", label: "Verse 2", lines: ["Perfect submission, perfect delight", "Visions of rapture now burst on my sight"] },
    ],
    arrangement: [], style: n % 4 ? "LowerThird" : "FullSlide",
  });
  for (let first = 0; first < SONGS; first += 50) {
    const batch = Array.from({ length: Math.min(50, SONGS - first) }, (_, i) => lyric(first + i));
    const failed = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      Promise.allSettled(arguments[0].map((song) => window.__bridge.invoke('save_song', { song })))
        .then((all) => done(all.filter((r) => r.status === 'rejected').map((r) => String(r.reason))));`, batch);
    if (failed.length) throw new Error(`save_song: ${failed[0]}`);
  }
  const service = [];
  for (const [n, title] of ["Amazing Grace", "Cuán grande es Él", "Be Thou My Vision", "Holy, Holy, Holy"].entries()) {
    service.push(await call("save_song", { song: { ...lyric(n), title } }));
  }
  const songs = service.map((song) => song);

  // A picture and a clip.
  const picture = join(scratch, "Welcome.png");
  execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080", "-frames:v", "1", picture], { timeout: 60000 });
  const clip = join(scratch, "Announcements.mp4");
  execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=10:size=1280x720:rate=30",
                          "-f", "lavfi", "-i", "sine=frequency=440:duration=10", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                          "-c:a", "aac", "-shortest", clip], { timeout: 120000 });
  const media = [await call("add_media", { path: picture }), await call("add_media", { path: clip })];

  // The decks, imported as the operator does, from the Presentations workspace.
  const decks = [];
  for (const [name, count] of [["Welcome", 12], ["Harvest Sunday", 150]]) {
    const pptx = join(scratch, `${name}.pptx`);
    writePptx(pptx, count);
    await switchToLabel(session, "main");
    await driver.executeScript("document.activeElement && document.activeElement.blur();");
    await driver.actions().sendKeys("\uE034").perform(); // F4
    await waitForScript(session, "return !!document.querySelector('[data-testid=studio-pptx]');", "the presentations workspace", { limitMs: 15000 });
    await answerNextCalls(driver, { "plugin:dialog|open": [{ value: pptx }] });
    await driver.executeScript("document.querySelector('[data-testid=studio-pptx]').click();");
    await waitForScript(session,
      "return document.querySelectorAll('[data-testid=studio-details] .qv-studio-slide').length === arguments[0];",
      `the ${count} slides of ${name}`, { limitMs: 300000, args: [count] });
    const summary = (await call("list_studio_presentations")).find((deck) => deck.name === name);
    const deck = await call("load_studio_presentation", { id: summary.id });
    decks.push({ id: summary.id, name, slides: deck.slides, theme: deck.theme ?? null });
  }
  const slideItem = (deck, index) => ({ type: "CustomSlide", data: {
    presentation_id: deck.id, presentation_name: deck.name, slide_index: index, slide_count: deck.slides.length,
    background: deck.slides[index].background ?? null, elements: deck.slides[index].elements ?? [],
    notes: deck.slides[index].notes ?? null, theme: deck.theme, section: deck.slides[index].section ?? null,
    transition: deck.slides[index].transition ?? null } });
  const songPage = (song, index) => {
    const lines = song.sections[index % song.sections.length].lines;
    return { type: "Song", data: { song_id: song.id, title: song.title, author: song.author ?? null,
      section_label: song.sections[index % song.sections.length].label, section_id: song.sections[index % song.sections.length].id,
      lines: lines.slice(0, 2), slide_index: index, total_slides: song.sections.length, line_start: null, style: "FullSlide",
      font: null, font_size: null, font_weight: null, color: null, background: null, lt_template_id: null } };
  };
  const verse = (n) => ({ type: "Verse", data: { book: "John", chapter: 3, verse: n, version: "KJV",
    text: ["For God so loved the world, that he gave his only begotten Son", "For God sent not his Son into the world to condemn the world",
           "He that believeth on him is not condemned"][n - 16] } });

  // The order of service.
  const order = [
    { type: "Media", data: media[0] },
    ...decks[0].slides.map((_, i) => slideItem(decks[0], i)),
    ...songs.flatMap((song) => [0, 1, 2, 3].map((i) => songPage(song, i))),
    verse(16), verse(17), verse(18),
    { type: "Media", data: media[1] },
    ...decks[1].slides.map((_, i) => slideItem(decks[1], i)),
  ];

  const take = await showWindowsForTakes(session, call, { invoke, switchToLabel });
  const started = memory(session);
  report("started, library and decks loaded", started);
  for (const item of order) await take(item);
  const afterService = await settledMemory(session);
  report(`after the service (${order.length} takes)`, afterService);
  await census(session);

  const readings = [afterService];
  for (let i = 0; i < TAKES; i++) {
    if (i % 50 === 0) await switchToLabel(session, "main");
    await take(order[i % order.length]);
    if ((i + 1) % 100 === 0) {
      const figures = await settledMemory(session);
      readings.push(figures);
      report(`after ${i + 1} more takes`, figures);
      await census(session);
      await switchToLabel(session, "main");
    }
  }
  const growth = readings.at(-1).total - readings[0].total;
  const ownGrowth = readings.at(-1).own - readings[0].own;
  console.log(`growth over ${TAKES} takes: ${(growth / MiB).toFixed(1)} MiB PSS, ${(ownGrowth / MiB).toFixed(1)} MiB private; ` +
    `load: ${readFileSync("/proc/loadavg", "utf8").trim()}`);
} finally {
  await session.stop();
  // The clip and the decks made for the run.
  rmSync(scratch, { recursive: true, force: true });
}
