// A fixture slide as the audience sees it: drawn by the real projector window at
// 1920x1080 and again with the window at 320x180, each compared with its golden picture
// in goldens/slides/. The slide holds every shape, a rotated and flipped picture, a
// shrunk and a grown text box and a gradient background. Pictures may differ in a few
// anti-aliased pixels; a case fails when more than MAX_DIFF_RATIO of them differ.
//   QV_UPDATE_GOLDENS=1 node --test slide_goldens.test.mjs    (writes the goldens anew)
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { PNG } from "pngjs";
import { test, before, after, startSession, invoke, switchToLabel, waitingFor } from "./harness.mjs";
import { matchesGolden, settledPicture } from "./picture-goldens.mjs";

const goldens = join(dirname(fileURLToPath(import.meta.url)), "goldens", "slides");
// As for the lower thirds: text anti-aliasing and the compositor's rounding stay well below.
const MAX_DIFF_RATIO = 0.0005;

/** A 240x120 picture whose quarters differ, so that a turn or a mirror shows. */
function fixturePicture() {
  const png = new PNG({ width: 240, height: 120 });
  for (let y = 0; y < 120; y++) {
    for (let x = 0; x < 240; x++) {
      const at = (y * 240 + x) * 4;
      const [r, g, b] = x < 120 ? (y < 60 ? [220, 40, 40] : [240, 200, 40]) : y < 60 ? [40, 90, 220] : [40, 180, 90];
      png.data.set([r, g, b, 255], at);
    }
  }
  return PNG.sync.write(png);
}

let session;
before(async () => {
  session = await startSession();
  mkdirSync(join(session.dataDir, "media"), { recursive: true });
  writeFileSync(join(session.dataDir, "media", "quarters.png"), fixturePicture());
  await switchToLabel(session, "main");
  const settings = await invoke(session, "get_settings");
  assert.ok((await invoke(session, "save_settings", {
    settings: { ...settings.value, slide_transition: "none", background: { type: "Color", value: "#000000" } } })).ok);
  assert.ok((await invoke(session, "toggle_output_window")).ok);
});
after(async () => {
  await session?.stop();
});

const doc = (...lines) => ({
  type: "doc",
  content: lines.map((text) => ({ type: "paragraph", content: [{ type: "text", text }] })),
});
const base = { rotation: null, font_family: "Arial", color: "#ffffff" };
const shape = (id, kind, x, extra = {}) => ({
  ...base, id, kind: "shape", shape: kind, x, y: 8, w: 14, h: 20, z_index: 2, fillColor: "#f7b500", ...extra,
});
const LONG = "Grace and peace to you from God our Father and the Lord Jesus Christ, who gave himself for our sins.";

const FIXTURE = {
  type: "CustomSlide",
  data: {
    presentation_id: "golden-deck", presentation_name: "Goldens", slide_index: 0, slide_count: 1,
    background: { type: "gradient", angle: 120, from: "#14213d", to: "#5a189a" },
    elements: [
      shape("rect", "rect", 4, { strokeColor: "#ffffff", strokeWidth: 20 }),
      shape("rounded", "rounded", 22, { borderRadius: 54, fillColor: "#2ec4b6" }),
      shape("circle", "circle", 40, { fillColor: "#e71d36" }),
      shape("triangle", "triangle", 58, { fillColor: "#ff9f1c" }),
      shape("line", "line", 76, { strokeColor: "#ffffff" }),
      { ...base, id: "picture", kind: "image", content: "quarters.png", x: 6, y: 40, w: 30, h: 30, z_index: 3,
        rotation: 30, flipX: true, objectFit: "contain", border: { width: 4, color: "#ffffff" }, borderRadius: 12 },
      { ...base, id: "shrunk", kind: "text", content: doc(LONG, LONG), x: 42, y: 40, w: 24, h: 22, z_index: 3,
        font_size: 60, autoSize: "shrink", align: "left", v_align: "top" },
      { ...base, id: "grown", kind: "text", content: doc("A box that grows", "to hold", "every line", "of its text"),
        x: 70, y: 40, w: 26, h: 10, z_index: 3, font_size: 44, autoSize: "grow", align: "center",
        v_align: "top", color: "#111111", shadow: false },
      { ...base, id: "grown-fill", kind: "shape", shape: "rect", x: 70, y: 40, w: 26, h: 52, z_index: 2, fillColor: "#f1faee" },
    ],
    notes: null, theme: null, section: null, transition: null,
  },
};

/** The projector's picture once the fixture slide has settled at the window's size. */
async function projectorPicture() {
  await switchToLabel(session, "output");
  const { driver } = session;
  waitingFor("the fixture slide on the projector");
  await driver.wait(async () => driver.executeScript(`
    const slide = document.querySelector('[data-testid=frame-root] [data-testid=slide-view]');
    const picture = slide?.querySelector('img');
    return !!slide && slide.textContent.includes('grows') && !!picture && picture.complete && picture.naturalWidth > 0;`),
  10000, "the fixture slide on the projector");
  return settledPicture(driver);
}

const compare = (t, name, picture) => matchesGolden(t, { folder: goldens, name, picture, maxDiffRatio: MAX_DIFF_RATIO });

test("the fixture slide at 1920x1080 matches its golden", async (t) => {
  await switchToLabel(session, "main");
  const sent = await invoke(session, "send_live_item", { item: FIXTURE });
  assert.ok(sent.ok, sent.error);
  await switchToLabel(session, "output");
  assert.deepEqual(await session.driver.executeScript("return [window.innerWidth, window.innerHeight];"), [1920, 1080]);
  const picture = await projectorPicture();
  // The grown box took the height its four lines need, more than its own 10 %.
  const grown = await session.driver.executeScript(
    "return document.querySelectorAll('[data-testid=frame-root] .slide-element')[7].getBoundingClientRect().height;");
  assert.ok(grown > 108 * 2, `the grown box is ${grown} px high`);
  compare(t, "fixture-1920x1080", picture);
});

test("the fixture slide at 320x180 matches its golden", async (t) => {
  await switchToLabel(session, "output");
  await session.driver.manage().window().setRect({ width: 320, height: 180, x: 0, y: 0 });
  waitingFor("the projector window at 320x180");
  await session.driver.wait(async () => session.driver.executeScript(
    "return window.innerWidth === 320 && window.innerHeight === 180;"), 10000, "the projector window at 320x180");
  compare(t, "fixture-320x180", await projectorPicture());
});
