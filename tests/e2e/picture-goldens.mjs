// Comparing a window's picture with its golden picture: the golden is written when asked
// (QV_UPDATE_GOLDENS=1) and never otherwise; a picture fails when more than
// `maxDiffRatio` of its pixels differ, and the picture and the difference are written
// next to the failure's message.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import pixelmatch from "pixelmatch";
import { PNG } from "pngjs";
import { waitingFor } from "./harness.mjs";

export const updatingGoldens = process.env.QV_UPDATE_GOLDENS === "1";

export function matchesGolden(t, { folder, name, picture, maxDiffRatio }) {
  const file = join(folder, `${name}.png`);
  if (updatingGoldens || !existsSync(file)) {
    assert.ok(updatingGoldens, `no golden ${file}: run with QV_UPDATE_GOLDENS=1 and look at it`);
    mkdirSync(folder, { recursive: true });
    writeFileSync(file, PNG.sync.write(picture));
    return;
  }
  const golden = PNG.sync.read(readFileSync(file));
  assert.deepEqual([picture.width, picture.height], [golden.width, golden.height], "picture size");
  const diff = new PNG({ width: golden.width, height: golden.height });
  const differing = pixelmatch(picture.data, golden.data, diff.data, golden.width, golden.height, { threshold: 0.1 });
  const ratio = differing / (golden.width * golden.height);
  t.diagnostic(`${differing} pixels differ`);
  if (ratio > maxDiffRatio) {
    const out = mkdtempSync(join(tmpdir(), `qv-golden-${name}-`));
    writeFileSync(join(out, "actual.png"), PNG.sync.write(picture));
    writeFileSync(join(out, "diff.png"), PNG.sync.write(diff));
    assert.fail(`${(ratio * 100).toFixed(2)} % of the pixels differ from ${file}; see ${out}`);
  }
}

/** The window's picture once it holds still: two screenshots half a second apart are the
 *  same. Entries, measurements and resizes settle over a few frames, later on a busy machine. */
export async function settledPicture(driver, { limitMs = 20000 } = {}) {
  waitingFor("the picture to hold still");
  const until = Date.now() + limitMs;
  let last = await driver.takeScreenshot();
  for (;;) {
    await new Promise((r) => setTimeout(r, 500));
    const next = await driver.takeScreenshot();
    if (next === last) return PNG.sync.read(Buffer.from(next, "base64"));
    if (Date.now() > until) throw new Error(`the picture never held still for half a second in ${limitMs / 1000} s`);
    last = next;
  }
}
