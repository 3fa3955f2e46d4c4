// The lower third as the audience sees it: each case is shown through the back end and the
// real projector window (1920x1080) is compared with its golden picture in
// goldens/lower-third/. Pictures may differ in a few anti-aliased pixels; a case fails when
// more than MAX_DIFF_RATIO of them differ. The differing pictures are written next to a
// failure's message.
//   QV_UPDATE_GOLDENS=1 node --test lower_third_goldens.test.mjs    (writes the goldens anew)
import assert from "node:assert/strict";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { test, before, after, startSession, invoke, switchToLabel } from "./harness.mjs";
import { matchesGolden, settledPicture } from "./picture-goldens.mjs";

const goldens = join(dirname(fileURLToPath(import.meta.url)), "goldens", "lower-third");
// Share of the picture's pixels allowed to differ (text anti-aliasing, the compositor's
// rounding): about a thousand pixels, well below what a changed line of text or a moved
// edge makes (a different variant of the same box differs in over 0.6 %).
const MAX_DIFF_RATIO = 0.0005;

let session;
before(async () => {
  session = await startSession();
  await switchToLabel(session, "main");
  assert.ok((await invoke(session, "toggle_output_window")).ok);
  // A mid-tone background, so the box's translucent fill, edges and shadow show.
  const settings = await invoke(session, "get_settings");
  assert.ok(settings.ok, settings.error);
  const saved = await invoke(session, "save_settings", {
    settings: { ...settings.value, background: { type: "Color", value: "#4a6a8a" } },
  });
  assert.ok(saved.ok, saved.error);
});
after(async () => {
  await session?.stop();
});


const nameplate = { kind: "Nameplate", data: { name: "Grace Adeyemi", title: "Worship Pastor" } };
const lyrics = {
  kind: "Lyrics",
  data: { line1: "Amazing grace, how sweet the sound", line2: "That saved a wretch like me", section_label: "Verse 1" },
};

// Each golden: the content and the template members laid over the default template.
const CASES = [
  ["default-nameplate", nameplate, {}],
  ["classic-lyrics", lyrics, { variant: "classic" }],
  ["modern-centre", nameplate, { variant: "modern", hAlign: "center", offsetX: 0 }],
  ["banner-lyrics", lyrics, { variant: "banner" }],
  ["plaque-gradient", nameplate, { variant: "plaque", bgType: "gradient", hAlign: "right", boxShadow: true }],
  [
    "full-width-top-border",
    { kind: "FreeText", data: { text: "Welcome — service begins at 10:30" } },
    { widthPct: 100, vAlign: "top", offsetY: 0, borderRadius: 0, borderEnabled: true, borderWidth: 2 },
  ],
];

/** The projector's picture once the lower third has finished entering. */
async function projectorShows(data, template) {
  await switchToLabel(session, "main");
  const shown = await invoke(session, "show_lower_third", { data, template: { id: "golden", name: "Golden", ...template } });
  assert.ok(shown.ok, shown.error);
  await switchToLabel(session, "output");
  const { driver } = session;
  await driver.wait(
    async () =>
      driver.executeScript(
        "const boxes = document.querySelectorAll('[data-testid=lower-third] .lt-box');" +
          "return boxes.length === 1 && boxes[0].textContent.includes(arguments[0])" +
          " && getComputedStyle(boxes[0]).opacity === '1';",
        data.data.name ?? data.data.line1 ?? data.data.text,
      ),
    8000,
    "the lower third never settled on the projector",
  );
  return settledPicture(driver);  // the entry's spring and blur settle after the opacity
}

test("the projector is the full 1920x1080 picture", async () => {
  await switchToLabel(session, "output");
  const size = await session.driver.executeScript("return [window.innerWidth, window.innerHeight];");
  assert.deepEqual(size, [1920, 1080]);
});

for (const [name, data, template] of CASES) {
  test(`lower third "${name}" matches its golden`, async (t) => {
    const picture = await projectorShows(data, template);
    matchesGolden(t, { folder: goldens, name, picture, maxDiffRatio: MAX_DIFF_RATIO });
  });
}

test("hiding the lower third leaves the projector without it", async () => {
  await switchToLabel(session, "main");
  assert.ok((await invoke(session, "hide_lower_third")).ok);
  await switchToLabel(session, "output");
  await session.driver.wait(
    async () => session.driver.executeScript("return !document.querySelector('[data-testid=lower-third]');"),
    20000,
    "the lower third stayed after the hide",
  );
});

test("a ticker with one cycle hides itself after its pass, through the projector", async () => {
  await switchToLabel(session, "main");
  const shown = await invoke(session, "show_lower_third", {
    data: { kind: "FreeText", data: { text: "Parking lot B is full" } },
    template: { id: "ticker", name: "Ticker", scrollEnabled: true, scrollSpeed: 10, scrollCount: 1 },
  });
  assert.ok(shown.ok, shown.error);
  await switchToLabel(session, "output");
  const { driver } = session;
  await driver.wait(
    async () => driver.executeScript("return !!document.querySelector('[data-testid=lt-strip]');"),
    20000,
    "the ticker never showed",
  );
  // One pass takes 5 s at speed 10; the projector then sends the hide for every window.
  await driver.wait(
    async () => driver.executeScript("return !document.querySelector('[data-testid=lower-third]');"),
    15000,
    "the ticker did not hide after its cycle",
  );
  const snapshot = await invoke(session, "presentation_snapshot");
  assert.ok(snapshot.ok, snapshot.error);
  assert.equal(snapshot.value.lower_third, null);
});
