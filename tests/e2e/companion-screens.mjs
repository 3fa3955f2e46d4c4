// Screenshots of the companion page for design review (not a test), in MiniBrowser at a
// phone's 390x844 and a tablet's 820x1180, in English, Spanish and French (the language
// the browser reports is set by a small script added to a copy of the page): pairing, the live screen before and while holding control,
// the scripture pickers and the song sections, with long names throughout.
//   xvfb-run -a -s "-screen 0 1920x1200x24" node companion-screens.mjs QV_CALL [out-folder]
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { openPhone, startServe, until } from "./companion-browser.mjs";
import { repoRoot } from "./harness.mjs";

const qvCall = process.argv[2] ?? join(repoRoot, "build/src/tools/qv-call");
const out = process.argv[3] ?? "/tmp/qv-companion-shots";
const SIZES = [[390, 844], [820, 1180]];
const LOCALES = ["en", "es", "fr"];
const resources = join(repoRoot, "resources");
const ALL = { scripture: true, song: true, camera: false, lower_third: true, presentation: true };
// 48 characters, the longest name a device may have.
const LONG_NAME = "Hospitality team's borrowed tablet, balcony left";
const SONG = {
  id: "",
  title: "Great Is Thy Faithfulness, O God My Father (congregational arrangement in D)",
  author: "Thomas Chisholm",
  sections: [
    { id: "v1", label: "Verse 1", lines: ["Great is Thy faithfulness"] },
    { id: "c", label: "Chorus (repeat twice, softly the second time)", lines: ["Morning by morning"] },
    { id: "v2", label: "Verse 2", lines: ["Summer and winter"] },
    { id: "b", label: "Bridge", lines: ["Pardon for sin"] },
  ],
  arrangement_steps: [{ section_id: "v1" }, { section_id: "c" }, { section_id: "v2" }, { section_id: "c" }, { section_id: "b" }],
  schema_version: 2,
  style: "FullSlide",
};
const VERSE = {
  item: { type: "Verse", data: { book: "1 Thessalonians", chapter: 5, verse: 16, text: "Rejoice evermore. Pray without ceasing. In every thing give thanks: for this is the will of God in Christ Jesus concerning you.", version: "KJV" } },
};

mkdirSync(out, { recursive: true });
const work = mkdtempSync(join(tmpdir(), "qv-companion-shots-"));
// MiniBrowser reports the system's language; the copy reads the one to report from storage.
const companion = join(work, "companion");
cpSync(join(resources, "companion-dist"), companion, { recursive: true });
writeFileSync(join(companion, "assets", "screens-language.js"),
  "const l = localStorage.getItem('screens.language'); if (l) Object.defineProperty(navigator, 'languages', { get: () => [l] });\n");
const page = join(companion, "remote.html");
writeFileSync(page, readFileSync(page, "utf8").replace("<script type=\"module\"", "<script src=\"/assets/screens-language.js\"></script>\n    <script type=\"module\""));
const { call, stop } = startServe(qvCall, join(work, "data"), companion, resources);
const phones = [];
try {
  const status = await call("remote_enable", "remote_enable's status");
  await call(`save_song ${JSON.stringify({ song: SONG })}`, "save_song");
  await call(`go_live_item ${JSON.stringify(VERSE)}`, "go_live_item");
  let paired = null;
  for (const locale of LOCALES) {
    for (const [width, height] of SIZES) {
      const name = (what) => join(out, `${locale}-${width}x${height}-${what}.png`);
      const phone = await openPhone(`the ${locale} ${width}px phone`, { width, height });
      phones.push(phone);
      const { driver } = phone;
      const shot = async (what) => {
        await driver.executeAsyncScript("document.fonts.ready.then(() => arguments[arguments.length - 1]())");
        writeFileSync(name(what), await driver.takeScreenshot(), "base64");
      };
      const code = (await call("remote_regenerate_pairing", "a fresh pairing code")).pairing_code;
      await driver.get(`https://127.0.0.1:${status.port}/remote`);
      await driver.executeScript(
        "localStorage.setItem('screens.language', arguments[0]); localStorage.setItem('quorvane.remote.deviceName', arguments[1]);",
        locale, LONG_NAME);
      await driver.navigate().refresh();
      await until("the pairing form", async () => (await driver.findElements(By.css("form.qr-pair"))).length > 0);
      await shot("pairing");
      await driver.get(`https://127.0.0.1:${status.port}/remote#pair=${code}`);
      await until("the live card", () => phone.text("[data-testid='live-item']"));
      const devices = (await call("remote_status", "the status")).devices;
      const device = devices.find((d) => d.id !== paired) ?? devices[devices.length - 1];
      await shot("viewer");
      await call(`remote_set_permissions ${JSON.stringify({ deviceId: device.id, permissions: ALL })}`, "remote_set_permissions");
      await until("the tabs", async () => (await driver.findElements(By.css("[role='tab']"))).length > 2);
      if (paired) {
        await shot("live-other-holds");
        await phones.shift().close();
        await call(`remote_revoke_device ${JSON.stringify({ deviceId: paired })}`, "the last phone's revocation");
        await until("control free", async () => (await driver.findElements(By.css(".qr-control .qr-primary"))).length > 0 &&
          !(await phone.text("[data-testid='controller-state']")).includes("tablet"));
      }
      paired = device.id;
      await shot("live-free");
      await driver.findElement(By.css(".qr-control .qr-primary")).click();
      await until("control held", async () => (await driver.findElements(By.css("[data-testid='next']"))).length > 0);
      await shot("live-holding");
      const tabs = await driver.findElements(By.css("[role='tab']"));
      await tabs[1].click();
      await until("the book picker", async () => (await driver.findElements(By.css("select option"))).length > 3);
      await shot("scripture");
      await tabs[2].click();
      await until("the song list", async () => (await driver.findElements(By.css(".qr-screen button"))).length > 1);
      await driver.findElement(By.css(".qr-row")).click();
      await until("the song's sections", async () => (await driver.findElements(By.css(".qr-section"))).length > 0);
      await shot("songs");
      for (const [index, what] of [[3, "service"], [4, "slides"], [5, "timers"], [6, "lower-thirds"]]) {
        if (tabs[index]) {
          await tabs[index].click();
          await shot(what);
        }
      }
      console.log(locale, width, await driver.executeScript("return navigator.languages.join(',')"));
    }
  }
} finally {
  for (const phone of phones) await phone.close();
  await stop();
  rmSync(work, { recursive: true, force: true });
}
