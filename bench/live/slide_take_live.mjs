// Custom slides in the real program (not run by CI): a slide of 10 elements (text boxes
// with documents, a shape and a picture-free layout) sent live from the console, timed
// from just before the console's call to the first animation frame in `output` that
// holds it, on one clock (the epoch: performance.timeOrigin + now in both windows). Timed
// with the slide's own transition none and with "fade" and "dissolve" of 400 ms; the
// figure does not include the transition itself, which starts with that frame. Then 150
// slides of 10 elements drawn at once as thumbnails (a scene of 150 zones, each slide in
// its own small box), from the call to the first frame that holds them all.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/live/slide_take_live.mjs [takes]
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { summary } from "./figures.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const e2e = join(here, "../../tests/e2e");
const { startSession, invoke, switchToLabel } = await import(join(e2e, "harness.mjs"));

const TAKES = Number(process.argv[2] ?? 60);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const doc = (text) => ({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text, marks: [{ type: "bold" }] }] }] });
const slideItem = (index, transition) => ({
  type: "CustomSlide",
  data: {
    presentation_id: "bench-deck", presentation_name: "Bench", slide_index: index, slide_count: 1000,
    background: { type: "gradient", angle: 135, from: "#1a1a2e", to: "#3a1a4e" },
    elements: [
      ...Array.from({ length: 8 }, (_, line) => ({
        id: `t${line}`, kind: "text", x: 10, y: 4 + line * 11, w: 80, h: 10, z_index: 1, font_size: 40,
        content: doc(`Slide ${index}, line ${line}: grace and peace to you`), align: "center", v_align: "middle",
        autoSize: line === 0 ? "shrink" : "fixed",
      })),
      { id: "bar", kind: "shape", shape: "rounded", x: 5, y: 92, w: 90, h: 3, z_index: 2, fillColor: "#f7b500" },
      { id: "dot", kind: "shape", shape: "circle", x: 90, y: 2, w: 6, h: 10, z_index: 2, fillColor: "#2ec4b6" },
    ],
    notes: null, theme: null, section: null, transition: transition === "none" ? { type: "none", duration: 0 } : { type: transition, duration: 400 },
  },
});

const session = await startSession();
const { driver } = session;
try {
  await switchToLabel(session, "main");
  await invoke(session, "toggle_output_window");
  await sleep(1500);
  for (const [round, transition] of ["none", "fade", "dissolve"].entries()) {
    const takes = [];
    for (let i = 0; i < TAKES; i++) {
      await switchToLabel(session, "main");
      const index = round * 1000 + i;
      const started = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        const at = performance.timeOrigin + performance.now();
        window.__bridge.invoke('send_live_item', { item: arguments[0] }).then(() => done(at), () => done(null));`,
        slideItem(index, transition));
      await sleep(transition === "none" ? 300 : 600);
      await switchToLabel(session, "output");
      const painted = await driver.wait(async () => driver.executeScript(
        "const p = (window.__qvPaints || []).filter((x) => x.key === arguments[0]); return p.length ? p[0].at : null;",
        `custom-bench-deck-${index}`), 5000, "the output never painted the slide");
      if (started !== null) takes.push(painted - started);
    }
    summary(`slide of 10 elements live, transition "${transition}" (call to first frame in output)`, takes);
  }

  // 150 thumbnails: a 15 x 10 grid of zones, each a slide of 10 elements (two of them
  // shrink-to-fit text), with short texts so that the scene stays within an item's text bound.
  const thumbnail = (index) => ({
    ...slideItem(index, "none").data,
    presentation_id: "thumbs",
    elements: Array.from({ length: 10 }, (_, element) => element < 8
      ? { id: `e${element}`, kind: "text", x: 5, y: element * 12, w: 90, h: 11, z_index: 1, font_size: 40,
          content: `S${index} L${element}`, autoSize: element < 2 ? "shrink" : null }
      : { id: `e${element}`, kind: "shape", shape: element === 8 ? "circle" : "rect", x: 80, y: 80, w: 10, h: 10, z_index: 2 }),
  });
  const grid = [];
  for (let cell = 0; cell < 150; cell++) {
    grid.push({ id: `z${cell}`, item: { type: "CustomSlide", data: thumbnail(cell) },
                x: (cell % 15) / 15, y: Math.floor(cell / 15) / 10, w: 1 / 15, h: 1 / 10, z: 1 });
  }
  const thumbs = [];
  for (let round = 0; round < 5; round++) {
    await switchToLabel(session, "main");
    const scene = { type: "SceneComposition", data: { scene_id: `thumbs-${round}`, name: "Thumbnails", zones: grid } };
    const started = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      const at = performance.timeOrigin + performance.now();
      window.__bridge.invoke('send_live_item', { item: arguments[0] }).then(() => done(at), (e) => done(String(e)));`, scene);
    if (typeof started !== "number") throw new Error(`the thumbnails were refused: ${started}`);
    await switchToLabel(session, "output");
    const drawn = await driver.wait(async () => driver.executeScript(
      `return document.querySelectorAll('.frame-zone [data-testid=slide-view]').length === 150
         ? new Promise((done) => requestAnimationFrame(() => done(performance.timeOrigin + performance.now()))) : null;`),
      20000, "the output never drew the 150 thumbnails");
    thumbs.push(drawn - started);
    await switchToLabel(session, "main");
    await invoke(session, "send_live_item", { item: slideItem(0, "none") });
    await sleep(500);
  }
  summary("150 thumbnails of 10 elements (call to the frame that holds them all)", thumbs);
} finally {
  await session.stop();
}
