// The media library through the real program: a clip imported with add_media is listed,
// probed in the background ("media-probed" reaches the console), staged and taken live as
// the listed Media item, and plays in the projector from the loopback media server; an
// imported picture taken live is drawn whole in the projector.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { test, before, after, startSession, invoke, switchToLabel, waitingFor } from "./harness.mjs";
import { decodePng, nonBlackPixels } from "./png.mjs";

let session;
before(async () => { session = await startSession(); });
after(async () => { await session?.stop(); });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(label, script, what, limitMs = 20000) {
  await switchToLabel(session, label);
  waitingFor(what);
  const until = Date.now() + limitMs;
  let last;
  while (Date.now() < until) {
    last = await session.driver.executeScript(script);
    if (last) return last;
    await sleep(100);
  }
  throw new Error(`${label}: ${what} never happened (last: ${JSON.stringify(last)})`);
}

test("an imported clip is listed, probed, taken live and played in the projector", async () => {
  const clip = join(tmpdir(), "library-clip.webm");
  execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=4:size=320x180:rate=25",
                          "-c:v", "libvpx", "-b:v", "300k", clip], { timeout: 60000 });
  await switchToLabel(session, "main");
  const added = await invoke(session, "add_media", { path: clip });
  assert.ok(added.ok, added.error);
  const item = added.value;
  assert.equal(item.media_type, "Video");
  assert.ok(item.path.startsWith(join(session.dataDir, "media")), item.path);

  const probed = await waitFor("main", `return (window.__qvEventLog || [])
      .filter((e) => e.name === 'media-probed' && e.payload.id === '${item.id}').map((e) => e.payload)[0] || null;`,
                               "the clip's media-probed event", 40000);
  assert.equal(probed.width, 320);
  assert.ok(probed.duration > 3.5 && probed.duration < 4.5, `duration ${probed.duration}`);
  assert.ok(probed.thumbnail_path, "no thumbnail");

  const listed = await invoke(session, "list_media");
  assert.ok(listed.ok, listed.error);
  const entry = listed.value.find((candidate) => candidate.id === item.id);
  assert.ok(entry, "the clip is not listed");
  const staged = await invoke(session, "stage_item", { item: { type: "Media", data: entry } });
  assert.ok(staged.ok, staged.error);
  const committed = await invoke(session, "commit_staged");
  assert.ok(committed.ok, committed.error);
  assert.equal(committed.value.data.id, item.id);

  const source = await waitFor("output", `const v = document.querySelector('[data-testid=live-video]');
    return v && v.readyState >= 1 && Number.isFinite(v.duration) ? v.currentSrc : '';`, "the clip's metadata");
  assert.match(source, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}\//);
});

test("an imported picture taken live is drawn whole in the projector", async () => {
  // A bright picture of the projector's shape: drawn, it lights most of the window.
  const picture = join(tmpdir(), "library-picture.png");
  execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=0xE0A030:size=640x360",
                          "-frames:v", "1", picture], { timeout: 60000 });
  await switchToLabel(session, "main");
  assert.ok((await invoke(session, "toggle_output_window")).ok);
  const added = await invoke(session, "add_media", { path: picture });
  assert.ok(added.ok, added.error);
  assert.equal(added.value.media_type, "Image");
  const settings = await invoke(session, "get_settings");
  assert.ok((await invoke(session, "save_settings", { settings: { ...settings.value, slide_transition: "none" } })).ok);
  assert.ok((await invoke(session, "send_live_item", { item: { type: "Media", data: added.value } })).ok);

  // The picture is decoded and drawn into the item's own canvas, at the picture's size.
  const size = await waitFor("output", `const c = document.querySelector('[data-testid=picture-item]');
    return c && c.width > 0 ? [c.width, c.height] : null;`, "the picture drawn in the projector", 30000);
  assert.deepEqual(size, [640, 360]);
  const shown = decodePng(Buffer.from(await session.driver.takeScreenshot(), "base64"));
  const lit = nonBlackPixels(shown) / (shown.width * shown.height);
  assert.ok(lit > 0.5, `only ${(lit * 100).toFixed(1)} % of the projector is lit`);
});
