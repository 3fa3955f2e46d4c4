// Screenshots of the Songs and Media workspaces for design review (not a test): in English and
// Spanish at 1280x800, the song library, a song's runner, the editor, and the media library.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node songs-media-screens.mjs [out-folder]
import { startSession, switchToLabel, invoke } from "./harness.mjs";
import { screenshotSaver, setLocaleAndReload, waitForConsole, waitForScript } from "./console-helpers.mjs";

const session = await startSession();
const { driver } = session;
const shot = screenshotSaver(session, process.argv[2] ?? "/tmp/qv-songs-media-shots");
const settle = () => new Promise((r) => setTimeout(r, 400));
const openTab = (id) =>
  waitForScript(session,
    `const rail = [...document.querySelectorAll('.qv-rail-button')].find((b) => b.dataset.workspace === arguments[0]
       || b.querySelector('.qv-rail-label')?.textContent === arguments[1] || (b.title || '').startsWith(arguments[1]));
     if (rail) rail.click();
     return !!document.querySelector('[data-active-workspace=' + arguments[0] + ']');`,
    `the ${id} workspace`, { args: [id, id === "songs" ? (globalThis.songsLabel) : globalThis.mediaLabel], limitMs: 15000 });
try {
  await switchToLabel(session, "main");
  await driver.manage().window().setRect({ width: 1280, height: 800, x: 0, y: 0 });
  for (let n = 0; n < 14; n++) {
    await invoke(session, "save_song", { song: {
      id: "", title: `Song ${String(n + 1).padStart(2, "0")}`, author: n % 3 ? "Fanny Crosby" : null, key: n % 2 ? "G" : null,
      sections: [{ id: "v", label: "Verse 1", lines: ["Blessed assurance, Jesus is mine", "Oh what a foretaste of glory divine",
                                                      "Heir of salvation, purchase of God"] },
                 { id: "c", label: "Chorus", lines: ["This is my story, this is my song", "Praising my Saviour all the day long"] }],
      arrangement: [], style: n % 4 ? "LowerThird" : "FullSlide" } });
  }
  for (const [locale, songs, media] of [["en", "Songs", "Media"], ["es", "Canciones", "Medios"]]) {
    globalThis.songsLabel = songs;
    globalThis.mediaLabel = media;
    await setLocaleAndReload(session, locale);
    await waitForConsole(session);
    await openTab("songs");
    await waitForScript(session, "return document.querySelectorAll('[data-testid=song-card]').length > 0;", "song cards");
    await settle();
    await shot(`1280x800-${locale}-songs-library`);
    await driver.executeScript("document.querySelector('[data-testid=song-card] .qv-song-thumb').click();");
    await waitForScript(session, "return !!document.querySelector('[data-testid=song-runner]');", "the runner");
    await settle();
    await shot(`1280x800-${locale}-songs-runner`);
    await driver.executeScript("document.querySelector('[data-testid=song-runner] button').click();");
    await driver.executeScript("[...document.querySelectorAll('.qv-lib-header button')].at(-1).click();");
    await waitForScript(session, "return !!document.querySelector('[role=dialog]');", "the editor");
    await settle();
    await shot(`1280x800-${locale}-songs-editor`);
    await driver.executeScript("document.querySelector('[role=dialog] .qv-dialog-header button').click();");
    await openTab("media");
    await settle();
    await shot(`1280x800-${locale}-media`);
    // Camera mode: its badge and subtitle, before a camera is chosen.
    await driver.executeScript("[...document.querySelectorAll('.qv-lib-chip')].at(-1).click();");
    await waitForScript(session, "return !!document.querySelector('[data-testid=media-camera-state]');", "camera mode");
    await settle();
    await shot(`1280x800-${locale}-media-camera`);
    await driver.executeScript("document.querySelector('.qv-lib-chip').click();");
  }
} finally {
  await session.stop();
}
