// Live output through the real program: a verse staged and committed from the console
// reaches the audience window as "live-item-update" with that verse; an item sent to the
// overflow bus reaches the windows as a bus event naming that bus, while the primary
// output's live item stays as it was; closing a shown output window hides its output.
import assert from "node:assert/strict";
import { test, before, after, startSession, invoke, switchToLabel, closeWindowByTitle } from "./harness.mjs";

let session;
before(async () => { session = await startSession(); });
after(async () => { await session?.stop(); });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const VERSE = { type: "Verse", data: { book: "John", chapter: 3, verse: 16, text: "For God so loved the world",
                                       version: "KJV" } };
const MEDIA = { type: "Media", data: { id: "m1", name: "Clip", path: "/tmp/clip.mp4", media_type: "Video" } };

// The events a window received, as the shell's automation log keeps them.
async function eventsIn(label, name) {
  await switchToLabel(session, label);
  return session.driver.executeScript(
    "return (window.__qvEventLog || []).filter((e) => e.name === arguments[0]);", name);
}

async function waitForEvent(label, name, matches, limitMs = 20000) {
  const until = Date.now() + limitMs;
  let seen = [];
  while (Date.now() < until) {
    seen = await eventsIn(label, name);
    const hit = seen.find(matches);
    if (hit) return hit;
    await sleep(100);
  }
  throw new Error(`${label} never received a matching ${name}: ${JSON.stringify(seen).slice(0, 400)}`);
}

test("a verse staged and committed in the console goes live in the output window", async () => {
  await switchToLabel(session, "main");
  const staged = await invoke(session, "stage_item", { item: VERSE });
  assert.ok(staged.ok, staged.error);
  const committed = await invoke(session, "commit_staged");
  assert.ok(committed.ok, committed.error);
  assert.equal(committed.value.type, "Verse");

  const update = await waitForEvent("output", "live-item-update",
                                    (e) => e.payload.detected_item?.data?.text === VERSE.data.text);
  assert.equal(update.payload.detected_item.type, "Verse");
  assert.equal(typeof update.payload.revision, "number");

  await switchToLabel(session, "output");
  const snapshot = await invoke(session, "presentation_snapshot");
  assert.ok(snapshot.ok, snapshot.error);
  assert.equal(snapshot.value.live.data.text, VERSE.data.text);
  assert.equal(snapshot.value.revision, update.payload.revision);
});

test("an item sent to the overflow bus is announced for that bus only", async () => {
  await switchToLabel(session, "main");
  const sent = await invoke(session, "output_bus_send_live_item", { busId: "aux-overflow", item: MEDIA });
  assert.ok(sent.ok, sent.error);
  const event = await waitForEvent("overflow", "output-bus-live-item-update",
                                   (e) => e.payload.busId === "aux-overflow" && e.payload.item?.data?.id === "m1");
  assert.equal(event.payload.revision, 1);

  // The overflow window follows that bus; the projection follows the primary output, whose
  // live item did not change.
  await switchToLabel(session, "overflow");
  const configs = await invoke(session, "outputs_list");
  assert.ok(configs.ok, configs.error);
  const byWindow = Object.fromEntries(configs.value.filter((c) => c.window_label).map((c) => [c.window_label, c]));
  assert.equal(byWindow.overflow.program_bus, "aux-overflow");
  assert.equal(byWindow.output.program_bus, "primary");
  // An audience window reads the primary output through its snapshot.
  const primary = await invoke(session, "presentation_snapshot");
  assert.ok(primary.ok, primary.error);
  assert.equal(primary.value.live.type, "Verse");
  const bus = await invoke(session, "output_bus_snapshot", { busId: "aux-overflow" });
  assert.equal(bus.value.live.data.id, "m1");
});

test("stream keys never reach an audience window", async () => {
  await switchToLabel(session, "main");
  const list = await invoke(session, "outputs_list");
  const configs = list.value;
  configs.find((c) => c.id === "stream-main").streaming.stream_key = "e2e-secret-key";
  const updated = await invoke(session, "outputs_update", { configs });
  assert.ok(updated.ok, updated.error);
  const events = await eventsIn("output", "output-config-changed");
  assert.ok(events.length > 0, "the output window heard the change");
  assert.ok(!JSON.stringify(events).includes("e2e-secret-key"));
  const seen = await invoke(session, "outputs_list");
  assert.ok(!JSON.stringify(seen.value).includes("e2e-secret-key"));
});

test("closing a shown output window hides its output and stores the flag", async () => {
  await switchToLabel(session, "main");
  const shown = await invoke(session, "outputs_set_visible", { id: "output", visible: true });
  assert.ok(shown.ok, shown.error);
  assert.equal((await invoke(session, "outputs_list")).value.find((c) => c.id === "output").visible, true);
  closeWindowByTitle("Quorvane - Output");
  const until = Date.now() + 20000;
  let stored = true;
  while (stored && Date.now() < until) {
    await sleep(100);
    stored = (await invoke(session, "outputs_list")).value.find((c) => c.id === "output").visible;
  }
  assert.equal(stored, false);
  const states = await invoke(session, "outputs_states");
  assert.equal(states.value.find((s) => s.id === "output").visible, false);
});
