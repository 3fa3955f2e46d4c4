// The slide editor in the real program (not run by CI), opened from the presentations
// workspace on decks saved through the bridge into a fresh data folder; timed inside the
// console on its own clock:
//   drag      a box dragged across a slide of 50 elements by WebDriver pointer moves (a
//             few drags of many small moves): for each move, the pointermove event (seen
//             first, in the capture phase at the window) to the page's canvas holding the
//             moved box (the commit that writes its new place), and to the next animation
//             frame; the moves of a drag after the threshold only. Then the same drag
//             driven from inside the page at a mouse's pace (a move every 16 ms), without
//             the driver's own pacing: its script per move and the gaps between frames
//   opening   the click on the deck's Edit button to the first animation frame whose page
//             holds the canvas with the first slide's elements and the strip with all 150
//             slides, and to a task queued by that frame (run once it is drawn); a deck of
//             150 slides of 6 elements, and the ~2 MB deck below, each opened several times
//   history   the ~2 MB deck (150 slides) after 200 history steps (drags of a box on a
//             slide, each one step): the page's JS heap (performance.memory, where the web
//             engine has it) and the resident memory of the program's web processes,
//             before and after
// Goals: a drag keeps up with the pointer (under a frame, 16 ms, a move); a 150-slide deck
// opens to a canvas and strip an operator can use in under a second; the history of 200
// steps on a 2 MB deck stays within a few times the deck's size.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/live/slide_editor.mjs [openings]
// (after scripts/setup.sh; QUORVANE_BIN names another program). 5 openings of each deck unless told.
import { readFileSync, statSync, writeFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { summary } from "./figures.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const e2e = join(here, "../../tests/e2e");
const { startSession, invoke, switchToLabel, sessionProcesses } = await import(join(e2e, "harness.mjs"));
const { setLocaleAndReload, waitForConsole } = await import(join(e2e, "console-helpers.mjs"));
const { answerNextCalls } = await import(join(e2e, "studio-fixtures.mjs"));
const { Origin } = await import(join(e2e, "node_modules/selenium-webdriver/index.js"));

const OPENINGS = Number(process.argv[2] ?? 5);
const DRAGS = 5;
const MOVES_PER_DRAG = 60;
const HISTORY_STEPS = 200;
const NEXT_SLIDE = "Next slide";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const LINES = ["The Lord is my shepherd; I shall not want.", "He makes me lie down in green pastures.",
               "He leads me beside still waters; he restores my soul.", "Surely goodness and mercy shall follow me.",
               "Grace to you and peace from God our Father.", "Come, let us sing for joy to the Lord."];
const doc = (text) => ({ type: "doc", content: text.split("\n").map((line) =>
  ({ type: "paragraph", content: [{ type: "text", text: line }] })) });
const text = (id, x, y, w, h, words) => ({ id, kind: "text", x, y, w, h, z_index: 1, content: doc(words), font_size: 28,
  font_family: "Arial", color: "#ffffff", align: "left", v_align: "top" });
const shape = (id, x, y, w, h) => ({ id, kind: "shape", shape: "rect", x, y, w, h, z_index: 1, fillColor: "#3a7bd5" });
const slide = (id, elements) => ({ id, background: { type: "color", value: "#10243a" }, elements });
const deck = (id, name, slides) => ({ id, name, version: 2, theme: null, masters: null, slides });

// 50 elements on a 10 × 5 grid: text boxes and shapes in turn; the dragged box is the first.
const FIFTY = deck("b0e1c2d3-0000-4000-8000-000000000050", "Bench 50 elements", [slide("fifty", [
  shape("drag-me", 2, 2, 6, 8),
  ...Array.from({ length: 49 }, (_, i) => {
    const n = i + 1;
    const [x, y] = [2 + (n % 10) * 9.8, 2 + Math.floor(n / 10) * 19.5];
    return n % 2 ? text(`e${n}`, x, y, 8, 15, LINES[n % LINES.length]) : shape(`e${n}`, x, y, 8, 15);
  }),
])]);
const HUNDRED_FIFTY = deck("b0e1c2d3-0000-4000-8000-000000000150", "Bench 150 slides",
  Array.from({ length: 150 }, (_, s) => slide(`s150-${s}`, [
    text(`t${s}`, 10, 8, 80, 14, `Point ${s + 1}`),
    ...Array.from({ length: 4 }, (_, n) => text(`b${s}-${n}`, 10, 26 + n * 16, 80, 14, LINES[(s + n) % LINES.length])),
    shape(`bar${s}`, 10, 92, 80, 2),
  ])));
// About 2 MB: 150 slides of 9 text boxes with a long paragraph each, and a box to drag.
const PARAGRAPH = Array.from({ length: 27 }, (_, i) => LINES[i % LINES.length]).join(" ");
const TWO_MB = deck("b0e1c2d3-0000-4000-8000-000000002000", "Bench 2 MB",
  Array.from({ length: 150 }, (_, s) => slide(`s2mb-${s}`, [
    ...Array.from({ length: 9 }, (_, n) => text(`p${s}-${n}`, 4 + (n % 3) * 31, 4 + Math.floor(n / 3) * 30, 29, 28,
                                                `${s + 1}.${n + 1} ${PARAGRAPH}`)),
    shape(`handle${s}`, 45, 92, 8, 6),
  ])));

// Arms the page for one opening: the click on the Edit button, then the first frame whose
// page holds the canvas with `elements` boxes (not those it held before) and the strip
// with `slides` slides.
const ARM_OPEN = `
  const [elements, slides] = arguments;
  const bench = window.__qvEditorOpen = { click: null, ready: null, drawn: null };
  // An import replaces a deck of the same shape: the new one has new element ids.
  const first = () => document.querySelector('[data-testid=editor-slide] [data-testid=editor-element]')?.dataset.elementId;
  const before = first();
  const ready = () => first() !== before && document.querySelectorAll('[data-testid=editor-slide] [data-testid=editor-element]').length === elements
    && document.querySelectorAll('[data-testid=editor-strip] > li').length === slides;
  const observer = new MutationObserver(() => {
    if (bench.click === null || !ready()) return;
    observer.disconnect();
    requestAnimationFrame(() => {
      bench.ready = performance.now();
      setTimeout(() => { bench.drawn = performance.now(); }, 0);
    });
  });
  observer.observe(document.body, { childList: true, subtree: true });`;

// Every pointermove during a drag: the script it runs, from the event (seen first, in the
// capture phase at the window) to a microtask queued once the event has passed the page
// (the window's bubble phase, after the editor's handler): the render the handler's store
// update queues runs before it; whether the box had moved by then is kept. And the time
// to the next animation frame.
const ARM_DRAG = `
  const box = document.querySelector('[data-element-id="drag-me"]');
  const moves = window.__qvMoves = [];
  let open = null;
  window.addEventListener('pointermove', (event) => {
    if (!(event.buttons & 1)) return;
    const record = open = { at: performance.now(), left: box.style.left, script: null, moved: false, frame: null };
    moves.push(record);
    requestAnimationFrame(() => { record.frame = performance.now() - record.at; });
  }, true);
  window.addEventListener('pointermove', () => {
    const record = open;
    open = null;
    if (record) queueMicrotask(() => {
      record.script = performance.now() - record.at;
      record.moved = box.style.left !== record.left;
    });
  });`;

// The same drag driven from inside the page, without the driver: a pointerdown on the box,
// a pointermove every 16 ms (as a mouse sends them) and a pointerup, dispatched on the
// slide (pointer capture is left out: a made-up pointer cannot be captured). Kept: each
// move's script (dispatch to a microtask queued after it, by when the render the store
// update queues has run) and the gaps between animation frames during the drag.
const PAGE_DRAG = `
  const done = arguments[arguments.length - 1];
  const [moves, stepX] = arguments;
  const slide = document.querySelector('[data-testid=editor-slide]');
  const box = document.querySelector('[data-element-id="drag-me"]');
  const capture = Element.prototype.setPointerCapture;
  Element.prototype.setPointerCapture = function () {};
  const r = box.getBoundingClientRect();
  let x = r.left + r.width / 2;
  let y = r.top + r.height / 2;
  const fire = (type) => slide.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1,
    pointerType: 'mouse', isPrimary: true, button: 0, buttons: type === 'pointerup' ? 0 : 1, clientX: x, clientY: y }));
  const script = [];
  const frames = [];
  let finished = false;
  let last = null;
  const tick = (time) => {
    if (last !== null) frames.push(time - last);
    last = time;
    if (!finished) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  const began = performance.now();
  fire('pointerdown');
  let sent = 0;
  const step = () => {
    x += stepX;
    y += stepX / 3;
    const left = box.style.left;
    const at = performance.now();
    fire('pointermove');
    queueMicrotask(() => { if (box.style.left !== left) script.push(performance.now() - at); });
    if (++sent < moves) { setTimeout(step, 16); return; }
    fire('pointerup');
    finished = true;
    Element.prototype.setPointerCapture = capture;
    const wall = performance.now() - began;
    setTimeout(() => done({ script, frames, wall }), 200);
  };
  setTimeout(step, 16);`;

const session = await startSession();
const { driver } = session;
const loads = [loadavg()];

const waitFor = async (script, what, limitMs = 20000, ...args) => {
  const until = Date.now() + limitMs;
  for (;;) {
    // A call that meets the page mid-update fails now and then; the next one answers.
    const value = await driver.executeScript(script, ...args).catch(() => null);
    if (value) return value;
    if (Date.now() > until) throw new Error(`waited ${limitMs} ms for ${what}`);
    await sleep(100);
  }
};
const openEditor = async (name, elements, slides) => {
  await driver.executeScript(ARM_OPEN, elements, slides);
  await driver.executeScript(`
    const edit = document.querySelector('[data-testid=studio-decks] button[aria-label="Edit presentation: ' + arguments[0] + '"]');
    window.__qvEditorOpen.click = performance.now();
    edit.click();`, name);
  await sleep(1500);  // nothing polls the page while it opens
  const bench = await waitFor("const b = window.__qvEditorOpen; return b.drawn !== null && b;", `the editor on ${name}`);
  return { ready: bench.ready - bench.click, drawn: bench.drawn - bench.click };
};
const closeEditor = async () => {
  await waitFor("return document.querySelector('[data-testid=editor-save-state]')?.textContent.startsWith('Saved');",
                "the editor's deck saved");
  await driver.executeScript(
    "document.querySelector('[data-testid=slide-editor] button[aria-label=\"Close editor\"]').click();");
  await waitFor("return !document.querySelector('[data-testid=slide-editor]');", "the editor to close");
};
const slideRect = () => driver.executeScript(`
  const r = document.querySelector('[data-testid=editor-slide]').getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };`);
// The box of the element with this id; with null, of the slide's last element.
const boxOf = (id) => driver.executeScript(`
  const o = arguments[0] === null
    ? [...document.querySelectorAll('[data-testid=editor-slide] [data-testid=editor-element]')].pop()
    : document.querySelector('[data-element-id="' + arguments[0] + '"]');
  return ['left', 'top', 'width', 'height'].map((side) => parseFloat(o.style[side]));`, id);
const centreOf = async (id) => {
  const [x, y, w, h] = await boxOf(id);
  const r = await slideRect();
  return { x: Math.round(r.left + ((x + w / 2) / 100) * r.width), y: Math.round(r.top + ((y + h / 2) / 100) * r.height) };
};
const residentKb = () => Object.fromEntries(sessionProcesses(session.programPid())
  .filter((p) => /WebKitWebProcess/.test(p.command))
  .map((p) => {
    const line = readFileSync(`/proc/${p.pid}/status`, "utf8").split("\n").find((l) => l.startsWith("VmRSS:"));
    return [p.pid, Number(line?.match(/\d+/)?.[0] ?? 0)];
  }));
const heap = () => driver.executeScript(
  "return performance.memory ? { used: performance.memory.usedJSHeapSize, total: performance.memory.totalJSHeapSize } : null;");

try {
  await switchToLabel(session, "main");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
  for (const stored of [FIFTY, HUNDRED_FIFTY]) {
    const saved = await invoke(session, "save_studio_presentation", { presentation: stored });
    if (!saved.ok) throw new Error(`the deck "${stored.name}" was refused: ${saved.error}`);
  }
  console.log(`decks: ${FIFTY.slides[0].elements.length} elements on one slide; 150 slides of 6 elements `
    + `(${(JSON.stringify(HUNDRED_FIFTY).length / 1024).toFixed(0)} KB); 150 slides of 10 elements `
    + `(${(JSON.stringify(TWO_MB).length / 1024 / 1024).toFixed(2)} MB as JSON)`);
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
  await waitFor(`const rail = [...document.querySelectorAll('.qv-rail-button')].find((b) => (b.title || '').startsWith('Presentations'));
    if (rail && !document.querySelector('[data-active-workspace=studio]')) rail.click();
    return document.querySelectorAll('[data-testid=studio-decks] > li').length === 2;`, "the two decks listed");
  await sleep(1000);

  // Dragging on a slide of 50 elements.
  await openEditor(FIFTY.name, 50, 1);
  await sleep(500);
  const start = await centreOf("drag-me");
  await driver.actions().move({ origin: Origin.VIEWPORT, ...start }).press().release().perform();  // selects it
  await sleep(600);  // not a double click
  const idle = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const gaps = [];
    let last = null;
    const until = performance.now() + 2000;
    const tick = (time) => {
      if (last !== null) gaps.push(time - last);
      last = time;
      if (time < until) requestAnimationFrame(tick); else done(gaps);
    };
    requestAnimationFrame(tick);`);
  await driver.executeScript(ARM_DRAG);
  for (let drag = 0; drag < DRAGS; drag++) {
    const from = await centreOf("drag-me");
    const step = drag % 2 ? -5 : 5;
    let actions = driver.actions().move({ origin: Origin.VIEWPORT, ...from }).press();
    for (let i = 1; i <= MOVES_PER_DRAG; i++)
      actions = actions.move({ origin: Origin.VIEWPORT, x: from.x + step * i, y: from.y + Math.round(step * i * 0.4), duration: 16 });
    await actions.release().perform();
    await sleep(700);
  }
  const moves = await driver.executeScript("return window.__qvMoves;");
  const moved = moves.filter((m) => m.moved);
  loads.push(loadavg());
  summary(`drag on a slide of 50 elements: script per pointer move, box moved and drawn into the page (${DRAGS} drags of ${MOVES_PER_DRAG} moves)`,
          moved.map((m) => m.script));
  summary("  pointer move to the next animation frame (the driver's own event pacing included)",
          moved.filter((m) => m.frame !== null).map((m) => m.frame));
  console.log(`  moves seen ${moves.length}, of which moved the box ${moved.length} (the rest: under the threshold, or the same place)`);
  summary("  for comparison, gaps between animation frames with the editor idle for 2 s before the drags", idle);
  const pageScript = [];
  const walls = [];
  const pageFrames = [];
  for (let drag = 0; drag < DRAGS; drag++) {
    await sleep(600);
    const result = await driver.executeAsyncScript(PAGE_DRAG, MOVES_PER_DRAG * 2, drag % 2 ? -4 : 4);
    pageScript.push(...result.script);
    walls.push(result.wall);
    pageFrames.push(...result.frames);
  }
  loads.push(loadavg());
  summary(`  the same drag from inside the page (a move every 16 ms, ${DRAGS} drags of ${MOVES_PER_DRAG * 2}): script per move`, pageScript);
  summary("  gaps between animation frames during those drags", pageFrames);
  console.log(`  each of those drags took ${walls.map((w) => w.toFixed(0)).join(", ")} ms for ${MOVES_PER_DRAG * 2} moves `
    + `(${(MOVES_PER_DRAG * 2 * 16)} ms if nothing held the page up)`);
  await closeEditor();

  // Opening the 150-slide deck from the workspace.
  const ready = [];
  const drawn = [];
  for (let i = 0; i < OPENINGS; i++) {
    await sleep(800);
    const times = await openEditor(HUNDRED_FIFTY.name, 6, 150);
    ready.push(times.ready);
    drawn.push(times.drawn);
    loads.push(loadavg());
    if (i < OPENINGS - 1) await closeEditor();
  }
  summary(`open "${HUNDRED_FIFTY.name}": Edit click to the frame with the canvas and the 150-slide strip`, ready);
  summary("  to the end of that frame (drawn)", drawn);

  // The ~2 MB deck is more than one command's arguments hold (1 MiB), so it cannot be stored
  // through the bridge; it comes in as the editor's import of a deck file (the open dialog
  // answered in the page), timed from the menu item's click to the same frame. The editor's
  // own save of it fails for the same reason, which the figures below report.
  const file = join(session.dataHome, "bench-2mb.quorvane-deck.json");
  writeFileSync(file, JSON.stringify({ version: 2, presentation: TWO_MB, exported_at: Date.now() }, null, 2));
  console.log(`the ~2 MB deck file: ${(statSync(file).size / 1048576).toFixed(2)} MB`);
  const imports = { ready: [], drawn: [] };
  await driver.executeScript(`
    window.__qvToasts = [];
    new MutationObserver(() => {
      const text = document.querySelector('.qv-toast')?.textContent;
      if (text && window.__qvToasts[window.__qvToasts.length - 1] !== text) window.__qvToasts.push(text);
    }).observe(document.body, { childList: true, subtree: true, characterData: true });`);
  for (let i = 0; i < OPENINGS; i++) {
    if (i > 0) {
      // The imported deck cannot be saved (see above), and an import waits for the open
      // deck's save: the editor is closed without saving and the 150-slide deck opened again.
      await driver.executeScript(
        "document.querySelector('[data-testid=slide-editor] button[aria-label=\"Close editor\"]').click();");
      await waitFor(`const discard = [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === 'Discard');
        if (discard) discard.click();
        return !document.querySelector('[data-testid=slide-editor]');`, "the editor closed without saving");
      await sleep(800);
      await openEditor(HUNDRED_FIFTY.name, 6, 150);
    }
    await sleep(800);
    await answerNextCalls(driver, { "plugin:dialog|open": [{ value: file }] });
    await driver.executeScript(ARM_OPEN, 10, 150);
    await driver.executeScript(`
      const menu = [...document.querySelectorAll('[data-testid=slide-editor] .qv-editor-header details')]
        .find((d) => d.querySelector('summary').textContent === 'File');
      menu.setAttribute('open', '');
      const item = [...menu.querySelectorAll('[role=menuitem]')].find((b) => b.textContent === 'Import…');
      window.__qvEditorOpen.click = performance.now();
      item.click();`);
    await sleep(1500);
    const bench = await waitFor("const b = window.__qvEditorOpen; return b.drawn !== null && b;", "the imported deck")
      .catch(async (error) => {
        throw new Error(`${error.message}; toasts: ${JSON.stringify(await driver.executeScript("return window.__qvToasts;"))}; page: ${JSON.stringify(await driver.executeScript(
          "return [window.__qvEditorOpen, document.querySelectorAll('[data-testid=editor-slide] [data-testid=editor-element]').length, document.querySelectorAll('[data-testid=editor-strip] > li').length, document.querySelector('[data-testid=editor-slide] [data-testid=editor-element]')?.dataset.elementId];"))}`);
      });
    imports.ready.push(bench.ready - bench.click);
    imports.drawn.push(bench.drawn - bench.click);
    loads.push(loadavg());
  }
  summary("import of the ~2 MB deck file: menu click to the frame with the canvas and the 150-slide strip", imports.ready);
  summary("  to the end of that frame (drawn)", imports.drawn);
  console.log(`  the editor's save state after the import: "${await driver.executeScript(
    "return document.querySelector('[data-testid=editor-save-state]')?.textContent;")}"`);

  // 200 history steps on the 2 MB deck (left open by the last import): each a drag of the
  // box at the foot of a slide, on slides 1 to 10 in turn.
  await sleep(1500);
  const heapBefore = await heap();
  const rssBefore = residentKb();
  let steps = 0;
  for (let s = 0; s < 10; s++) {
    if (s > 0) {
      await driver.executeScript(
        "document.querySelector('[data-testid=slide-editor] .qv-editor-main > .qv-editor-nav button[aria-label=\"' + arguments[0] + '\"]').click();",
        NEXT_SLIDE);
      await waitFor("return document.querySelector('[data-testid=editor-strip] > li.current')?.dataset.slideIndex === String(arguments[0]);",
                    `slide ${s + 1} current`, 10000, s);
    }
    const from = await centreOf(null);  // the box at the slide's foot (an import gave it a new id)
    for (let d = 0; d < HISTORY_STEPS / 10; d++) {
      const dx = d % 2 ? -12 : 12;
      await driver.actions().move({ origin: Origin.VIEWPORT, x: from.x + (d % 2 ? 12 : 0), y: from.y }).press()
        .move({ origin: Origin.VIEWPORT, x: from.x + (d % 2 ? 12 : 0) + dx, y: from.y, duration: 30 }).release().perform();
      steps += 1;
      await sleep(520);  // past the double-click time, so each press starts a drag
    }
  }
  await sleep(2000);
  const heapAfter = await heap();
  const rssAfter = residentKb();
  const undoable = await driver.executeScript(
    "return !document.querySelector('[data-testid=slide-editor] button[aria-label=\"Undo (Ctrl+Z)\"]').disabled;");
  console.log(`history: ${steps} drags made on the 2 MB deck (undo ${undoable ? "available" : "NOT available"}; save state "${
    await driver.executeScript("return document.querySelector('[data-testid=editor-save-state]')?.textContent;")}")`);
  if (heapBefore && heapAfter) {
    console.log(`  JS heap used: ${(heapBefore.used / 1048576).toFixed(1)} MB before, ${(heapAfter.used / 1048576).toFixed(1)} MB after `
      + `(total ${(heapAfter.total / 1048576).toFixed(1)} MB)`);
  } else {
    console.log("  JS heap: unavailable (this web engine has no performance.memory)");
  }
  for (const pid of Object.keys(rssAfter)) {
    const before = rssBefore[pid] ?? 0;
    console.log(`  web process ${pid}: resident ${(before / 1024).toFixed(0)} MB before, ${(rssAfter[pid] / 1024).toFixed(0)} MB after `
      + `(${((rssAfter[pid] - before) / 1024).toFixed(1)} MB more)`);
  }
  loads.push(loadavg());
  console.log("goals: a pointer move under 16 ms; a 150-slide deck usable within 1 s; 200 steps on a 2 MB deck within a few times its size");
  const worst = loads.reduce((high, load) => Math.max(high, load[0]), 0);
  console.log(`machine load (1-minute average): ${loads[0][0].toFixed(2)} at the start, ${worst.toFixed(2)} at most, on ${cpus().length} cores`);
} finally {
  await session.stop();
}
