// Custom slides through the real program: a five-slide deck saved through the bridge is
// listed; its third slide, staged and taken live, is drawn on the projector, on the stage
// view, in the console's preview card and inside a scene zone, with the identity and the
// caption the console gives it; the arrow keys step through the deck and stop at its ends;
// a slide picked in the scene builder's drawer shows in its zone. With QV_SHOTS=<folder>
// the pictures are saved there for review.
import assert from "node:assert/strict";
import { test, before, after, invoke, switchToLabel } from "./harness.mjs";
import { screenshotSaver, startConsole, waitForConsole, waitForScript } from "./console-helpers.mjs";

let session;
before(async () => {
  session = await startConsole();
  assert.ok((await invoke(session, "toggle_output_window")).ok);
  assert.ok((await invoke(session, "toggle_stage_window")).ok);
  await switchToLabel(session, "main");
  const settings = await invoke(session, "get_settings");
  assert.ok((await invoke(session, "save_settings", { settings: { ...settings.value, slide_transition: "none" } })).ok);
});
after(async () => { await session?.stop(); });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shot = (name) => screenshotSaver(session, process.env.QV_SHOTS)(name);
const waitFor = (label, script, what, limitMs = 10000, ...args) =>
  waitForScript(session, script, what, { label, limitMs, args });

const DECK_ID = "5b1f3c2a-7d4e-4f60-9a8b-0c1d2e3f4a5b";
const doc = (text) => ({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text }] }] });
const SLIDES = [1, 2, 3, 4, 5].map((n) => ({
  id: `slide-${n}`,
  background: n === 3 ? { type: "gradient", angle: 135, from: "#1a1a2e", to: "#3a1a4e" } : { type: "color", value: "#10243a" },
  elements: [
    { id: `title-${n}`, kind: "text", x: 10, y: 30, w: 80, h: 30, z_index: 1, content: doc(`Point ${n} of the sermon`),
      font_size: 64, font_family: "Arial", color: "#ffffff", align: "center", v_align: "middle" },
    { id: `bar-${n}`, kind: "shape", x: 10, y: 70, w: 80, h: 2, z_index: 1, shape: "rect", fillColor: "#f7b500" },
  ],
}));
const DECK = { id: DECK_ID, name: "Harvest", slides: SLIDES, version: 2, theme: { defaultFontFamily: "Georgia" } };

// The item the console builds for slide `index` of the deck.
const slideItem = (index) => ({
  type: "CustomSlide",
  data: {
    presentation_id: DECK_ID, presentation_name: DECK.name, slide_index: index, slide_count: SLIDES.length,
    background: SLIDES[index].background, elements: SLIDES[index].elements, notes: null, theme: DECK.theme,
    section: null, transition: null,
  },
});

// A script answering whether the slide drawn inside `scope` shows `text`.
const slideShows = (scope, text) =>
  `return (document.querySelector(${JSON.stringify(scope + " [data-testid=slide-view]")})?.textContent ?? '')
     .includes(${JSON.stringify(text)});`;

async function takeLive(index) {
  await switchToLabel(session, "main");
  assert.ok((await invoke(session, "stage_item", { item: slideItem(index) })).ok);
  const committed = await invoke(session, "commit_staged");
  assert.ok(committed.ok, committed.error);
  await waitFor("output", slideShows("[data-testid=frame-root]", `Point ${index + 1}`), `slide ${index + 1} on the projector`);
}

async function consoleKey(key) {
  await switchToLabel(session, "main");
  await waitForConsole(session);
  await session.driver.executeScript("window.focus(); document.activeElement && document.activeElement.blur();");
  await session.driver.actions().sendKeys(key).perform();
}

test("a deck saved through the bridge is listed and loads back", async () => {
  await switchToLabel(session, "main");
  const saved = await invoke(session, "save_studio_presentation", { presentation: DECK });
  assert.ok(saved.ok, saved.error);
  const listed = await invoke(session, "list_studio_presentations");
  assert.ok(listed.ok, listed.error);
  const entry = listed.value.find((summary) => summary.id === DECK_ID);
  assert.deepEqual([entry.name, entry.slide_count, entry.version], ["Harvest", 5, 2]);
  const loaded = await invoke(session, "load_studio_presentation", { id: DECK_ID });
  assert.equal(loaded.value.slides[2].elements[0].content.content[0].content[0].text, "Point 3 of the sermon");
  // The stage view may list decks; it may not change them.
  await switchToLabel(session, "stage");
  assert.ok((await invoke(session, "list_studio_presentations")).ok);
  const refused = await invoke(session, "delete_studio_presentation", { id: DECK_ID });
  assert.equal(refused.ok, false);
});

test("slide 3 of 5 goes live on the projector, the stage view and the preview card", async () => {
  await takeLive(2);
  const painted = await waitFor("output", "return (window.__qvPaints || []).map((p) => p.key).find((k) => k === arguments[0]);",
                                "the slide's identity among the painted items", 10000, `custom-${DECK_ID}-2`);
  assert.equal(painted, `custom-${DECK_ID}-2`);
  await sleep(500);
  await shot("projector-slide-3");

  const caption = await waitFor("main", "return document.querySelector('[data-testid=live-progress]')?.textContent;",
                                "the live caption");
  assert.equal(caption, "Slide 3/5");
  assert.equal(await session.driver.executeScript(
    "return document.querySelector('[data-testid=live-label]')?.textContent;"), "Harvest – Slide 3");
  await waitFor("main", slideShows("[data-testid=card-slide]", "Point 3"), "the slide in a preview card");
  await waitFor("stage", slideShows("[data-testid=stage-now]", "Point 3"), "the slide in Now Live");
  await shot("stage-slide-3");
});

test("a scene zone that holds the slide draws it inside the zone", async () => {
  await switchToLabel(session, "main");
  const scene = {
    type: "SceneComposition",
    data: { scene_id: "e2e-scene", name: "Slide corner", zones: [
      { id: "corner", item: slideItem(2), x: 0.5, y: 0.5, w: 0.5, h: 0.5, z: 1 },
    ] },
  };
  assert.ok((await invoke(session, "send_live_item", { item: scene })).ok);
  const inZone = await waitFor("output", `const zone = document.querySelector('.frame-zone');
    const slide = zone?.querySelector('[data-testid=slide-view]');
    return slide && slide.textContent.includes('Point 3') ? slide.getBoundingClientRect().width : 0;`,
                               "the slide in its zone");
  assert.ok(Math.abs(inZone - 960) < 2, `the zone's slide is ${inZone} px wide`);
});

test("the arrow keys step through the deck and stop at its first and last slide", async () => {
  await switchToLabel(session, "main");
  // The console steps through the slides it holds for the deck, as the presentations
  // workspace hands them over.
  await session.driver.executeScript(
    "window.__qvDeliverEvent('studio-slides-sync', arguments[0], 'main');", { id: DECK_ID, slides: SLIDES });
  // A key that leads nowhere leaves the slide on air.
  const keyStays = async (index, key) => {
    await takeLive(index);
    const caption = `Slide ${index + 1}/5`;
    await waitFor("main", "return document.querySelector('[data-testid=live-progress]')?.textContent === arguments[0];",
                  `${caption} in the console`, 10000, caption);
    await consoleKey(key);
    await sleep(1000);
    assert.equal(await session.driver.executeScript(
      "return document.querySelector('[data-testid=live-progress]')?.textContent;"), caption);
  };
  await keyStays(4, "\uE014"); // Right: nothing after the last slide
  await keyStays(0, "\uE012"); // Left: nothing before the first slide
  await consoleKey("\uE014"); // Right: the second slide
  await waitFor("output", slideShows("[data-testid=frame-root]", "Point 2"), "slide 2 on the projector");
});

test("a slide picked in the scene builder's drawer shows in its zone", async () => {
  await switchToLabel(session, "main");
  // The deck list and its slides as the presentations workspace sends them to every window.
  const listed = await invoke(session, "list_studio_presentations");
  await session.driver.executeScript(
    `window.__qvDeliverEvent('studio-sync', arguments[0], 'main');
     window.__qvDeliverEvent('studio-slides-sync', arguments[1], 'main');`, listed.value, { id: DECK_ID, slides: SLIDES });
  await session.driver.executeScript(`
    const label = (b) => b.querySelector('.qv-rail-label')?.textContent;
    if (![...document.querySelectorAll('.qv-rail-button')].some((b) => label(b) === 'Scene Builder'))
      [...document.querySelectorAll('.qv-rail-button')].find((b) => label(b) === 'More')?.click();`);
  await waitFor("main", `const b = [...document.querySelectorAll('.qv-rail-button')]
    .find((b) => b.querySelector('.qv-rail-label')?.textContent === 'Scene Builder');
    if (b) b.click();
    return !!document.querySelector('[data-testid=scene-canvas]');`, "the builder's canvas");
  await waitFor("main", `document.querySelector('[data-preset=pip]')?.click();
    return document.querySelectorAll('.sb-hit').length === 2;`, "the two PiP zones");
  await waitFor("main", `document.querySelector('[data-testid=zone-content]')?.click();
    return !!document.querySelector('.sb-drawer');`, "the zone content drawer");
  await waitFor("main", `const tab = [...document.querySelectorAll('.sb-drawer .sb-tab')]
      .find((b) => b.getAttribute('aria-selected') === 'true' && /slides/i.test(b.textContent));
    if (tab) return true;
    [...document.querySelectorAll('.sb-drawer .sb-tab')].find((b) => /slides/i.test(b.textContent))?.click();
    return false;`, "the Slides tab");
  await waitFor("main", `const deck = [...document.querySelectorAll('.sb-drawer .sb-pick')]
      .find((b) => b.textContent.includes('Harvest'));
    if (!deck) return false;
    if (deck.getAttribute('aria-expanded') !== 'true') deck.click();
    const slides = document.querySelectorAll('.sb-drawer .sb-slide');
    if (slides.length !== 5) return false;
    slides[3].click();
    return true;`, "the deck's slides in the drawer");
  const drawn = await waitFor("main", `const slide = document.querySelector('.sb-canvas .frame-zone [data-testid=slide-view]');
    return slide && slide.textContent.includes('Point 4') ? slide.textContent : '';`, "slide 4 in the builder's zone");
  assert.match(drawn, /Point 4 of the sermon/);
  await shot("builder-slide-zone");
});
