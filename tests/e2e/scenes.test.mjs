// Scenes through the real program: a picture-in-picture scene (a verse zone that follows
// the on-air verse and a zone with WebKit's mock camera) is built in the scene builder with the mouse and the
// keyboard, saved, and applied from the scenes panel; the projector draws the composition,
// and a verse taken live afterwards changes only the verse zone.
// With QV_SHOTS=<folder> the pictures are saved there for review.
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { test, before, after, invoke, switchToLabel } from "./harness.mjs";
import { screenshotSaver, startConsole, waitForScript } from "./console-helpers.mjs";

let session;
before(async () => {
  // WebKit's mock camera stands in for a real one.
  session = await startConsole({ env: { QUORVANE_MOCK_CAPTURE_DEVICES: "1" } });
});
after(async () => { await session?.stop(); });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shot = (name) => screenshotSaver(session, process.env.QV_SHOTS)(name);

const waitFor = (label, script, what, limitMs = 8000, ...args) =>
  waitForScript(session, script, what, { label, limitMs, args });

const find = (css) => session.driver.findElement(By.css(css));
/** Clicks the element `css` once it is there and enabled. A pointer click that something else
 *  takes for a moment (a toast fading out, a window's first layout) is made on the element. */
async function click(css) {
  await waitFor("main", "const e = document.querySelector(arguments[0]); return !!e && !e.disabled;", `the element ${css}`,
                8000, css);
  try {
    await (await find(css)).click();
  } catch (error) {
    if (error?.name !== "ElementClickInterceptedError" && error?.name !== "WebDriverError") throw error;
    await session.driver.executeScript("document.querySelector(arguments[0]).click();", css);
  }
}
/** Clicks the enabled button whose text is exactly `text` (inside `within`). */
async function clickText(text, within = "body") {
  await waitFor("main", `const button = [...document.querySelectorAll(arguments[1] + ' button')]
      .find((b) => b.textContent.trim() === arguments[0] && !b.disabled);
    if (!button) return false;
    button.click();
    return true;`, `the button ${text}`, 8000, text, within);
}

const JOHN_3_17 = { book: "John", chapter: 3, verse: 17, version: "KJV",
                    text: "For God sent not his Son into the world to condemn the world" };

test("a picture-in-picture scene is built, saved and applied; a verse taken live updates only its verse zone", async () => {
  await switchToLabel(session, "main");
  assert.ok((await invoke(session, "toggle_output_window")).ok);
  const settings = await invoke(session, "get_settings");
  assert.ok((await invoke(session, "save_settings", {
    settings: { ...settings.value, auto_split_verses: false, slide_transition: "none" } })).ok);

  // The builder, from the navigation rail.
  await session.driver.executeScript(`
    const label = (b) => b.querySelector('.qv-rail-label')?.textContent;
    let builder = [...document.querySelectorAll('.qv-rail-button')].find((b) => label(b) === 'Scene Builder');
    if (!builder) [...document.querySelectorAll('.qv-rail-button')].find((b) => label(b) === 'More')?.click();`);
  await waitFor("main", `return [...document.querySelectorAll('.qv-rail-button')]
    .some((b) => b.querySelector('.qv-rail-label')?.textContent === 'Scene Builder');`, "the Scene Builder rail button");
  await session.driver.executeScript(`[...document.querySelectorAll('.qv-rail-button')]
    .find((b) => b.querySelector('.qv-rail-label')?.textContent === 'Scene Builder').click();`);
  await waitFor("main", "return !!document.querySelector('[data-testid=scene-canvas]');", "the builder's canvas");
  await shot("builder-empty");

  await (await find("input[aria-label='Scene name']")).sendKeys("Sermon PiP");
  await click("[data-preset=pip]");
  await waitFor("main", "return document.querySelectorAll('.sb-hit').length === 2;", "the two PiP zones");

  // The full-frame zone (selected first) shows a verse and follows the on-air verse.
  await click("[data-testid=zone-content]");
  await clickText("Bible", ".sb-drawer");
  await clickText("Fetch", ".sb-drawer");
  await waitFor("main", "return document.querySelector('.sb-hit')?.getAttribute('aria-label') === 'John 3:16';",
                "the verse in the first zone");
  await click("[data-follow=verse]");

  // The small zone shows the camera, then moves three steps left with the arrow keys.
  await session.driver.executeScript("document.querySelectorAll('.sb-zone-pick')[1].click();");
  await click("[data-testid=zone-content]");
  await waitFor("main", "return !!document.querySelector('.sb-drawer .sb-pick[data-device-id]');", "the mock camera");
  await click(".sb-drawer .sb-pick[data-device-id]");
  await waitFor("main", "return document.querySelectorAll('.sb-hit')[1]?.getAttribute('aria-label') === 'Camera';",
                "the camera in the second zone");
  await waitFor("main", `const video = document.querySelectorAll('.sb-canvas .frame-zone')[1]?.querySelector('video');
    return !!video && !!video.srcObject && video.readyState >= 2;`, "the camera's picture on the canvas");
  const small = await find(".sb-hit.is-selected");
  await small.click();
  await small.sendKeys("\uE012", "\uE012", "\uE012"); // ArrowLeft × 3
  await waitFor("main", "return document.querySelector('.sb-hit.is-selected')?.style.left === '65%';",
                "the keyboard move");
  await shot("builder-pip");

  await clickText("Save", ".sb-bar");
  await waitFor("main", "return !!document.querySelector('[data-active-workspace=scenes] .sc-row');", "the scenes list");
  const listed = await invoke(session, "list_scenes");
  const stored = listed.value.find((known) => known.name === "Sermon PiP");
  assert.ok(stored, JSON.stringify(listed));
  const [verseZone, cameraZone] = stored.layout.zones;
  assert.equal(verseZone.item.type, "Verse");
  assert.deepEqual(verseZone.source, { type: "verse" });
  assert.equal(cameraZone.item.type, "Camera");
  assert.ok(Math.abs(cameraZone.x - 0.65) < 1e-9, `camera zone x ${cameraZone.x}`);
  await shot("scenes-list");

  // Apply asks first: the scene replaces the program with a two-zone composition.
  await clickText("Apply", `li[data-scene-id="${stored.id}"]`);
  const dialog = await waitFor("main", "return document.querySelector('[role=alertdialog]')?.textContent ?? '';",
                               "the apply dialog");
  assert.match(dialog, /Replaces the live program with a 2-zone composition\./);
  await shot("scenes-apply-dialog");
  await clickText("Apply Scene", "[role=alertdialog]");

  const zoneTexts = "[...document.querySelectorAll('.frame-zone')].map((z) => z.textContent)";
  const first = await waitFor("output", `const t = ${zoneTexts};
    return t.length === 2 && t[0].includes('For God so loved') ? t : null;`, "the composition on the projector");
  assert.equal(first.length, 2);
  // The camera zone holds the camera layer; it is marked to see that it is never drawn anew.
  // The projector opens the mock camera itself: the zone's video plays a live stream.
  await waitFor("output", `const v = document.querySelectorAll('.frame-zone')[1]?.querySelector('video');
    return !!v && v.srcObject instanceof MediaStream && v.srcObject.getVideoTracks().some((t) => t.readyState === 'live');`,
                "the camera's picture in its zone");
  await session.driver.executeScript("document.querySelectorAll('.frame-zone')[1].dataset.e2eMark = 'kept';");
  await sleep(500);
  await shot("output-composition");

  // A verse taken live with Enter goes into the verse zone; the camera zone stays as it was.
  await switchToLabel(session, "main");
  assert.ok((await invoke(session, "stage_item", { item: { type: "Verse", data: JOHN_3_17 } })).ok);
  await waitFor("main", `const e = document.querySelector('[data-testid=stage-label]');
    return !!e && e.textContent.includes('John 3:17');`, "the staged verse in the console");
  await session.driver.executeScript("window.focus(); document.activeElement && document.activeElement.blur();");
  await session.driver.actions().sendKeys("\uE007").perform(); // Enter: go live
  const after = await waitFor("output", `const t = ${zoneTexts};
    return t.length === 2 && t[0].includes('sent not his Son') ? t : null;`, "the new verse in the verse zone");
  assert.equal(after.length, 2);
  assert.equal(await session.driver.executeScript("return document.querySelectorAll('.frame-zone')[1].dataset.e2eMark;"),
               "kept");
  await shot("output-verse-routed");

  await switchToLabel(session, "main");
  const snapshot = await invoke(session, "presentation_snapshot");
  assert.equal(snapshot.value.live.type, "SceneComposition");
  assert.equal(snapshot.value.live.data.scene_id, stored.id);
  assert.equal(snapshot.value.live.data.zones[0].item.data.verse, 17);
  assert.deepEqual(snapshot.value.live.data.zones[1], cameraZone);
});
