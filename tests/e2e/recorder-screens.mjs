// Screenshots of the Recorder for design review (not a test): in English, Spanish and French at
// 1280x800, idle and while recording.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node recorder-screens.mjs [out-folder]
import { startSession, switchToLabel, invoke } from "./harness.mjs";
import { screenshotSaver, setLocaleAndReload, waitForConsole, waitForScript } from "./console-helpers.mjs";

const session = await startSession();
const { driver } = session;
const shot = screenshotSaver(session, process.argv[2] ?? "/tmp/qv-recorder-shots");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const labels = { en: ["Recordings", "Record", "Stop & Save"], es: ["Grabaciones", "Grabar", "Detener y guardar"],
                 fr: ["Enregistrements", "Démarrer l’enregistrement", "Arrêter et enregistrer"] };
const clickText = (text) =>
  driver.executeScript(
    `const b = [...document.querySelectorAll('.qv-recorder button')].find((e) => e.textContent.trim() === arguments[0]);
     if (b) b.click();
     return !!b;`, text);
try {
  await switchToLabel(session, "main");
  await driver.manage().window().setRect({ width: 1280, height: 800, x: 0, y: 0 });
  for (const locale of ["en", "es", "fr"]) {
    const [workspace, record, stop] = labels[locale];
    await driver.executeScript("localStorage.setItem('pref_navMoreOpen', '1');");
    await setLocaleAndReload(session, locale);
    await waitForConsole(session);
    await waitForScript(session, `return document.querySelector('.qv-rail-more') !== null;`, "the More group");
    const clicked = await driver.executeScript(
      `const b = [...document.querySelectorAll('.qv-rail-button')].find((e) => (e.title || '').startsWith(arguments[0]));
       if (b) b.click();
       return !!b;`, workspace);
    if (!clicked) {
      const seen = await driver.executeScript("return [...document.querySelectorAll('button')].map((b) => b.title || b.textContent).join(' | ');");
      throw new Error(`no ${workspace} button among: ${seen}`);
    }
    await waitForScript(session, `return document.querySelector('.qv-recorder') !== null;`, "the Recorder");
    await sleep(500);
    await shot(`1280x800-${locale}-recorder-idle`);
    await clickText(record);
    await waitForScript(session, `return document.querySelector('.qv-recorder-badge') !== null;`, "the REC badge",
                        { limitMs: 15000 });
    await sleep(3000);
    await driver.executeScript("document.querySelector('.qv-recorder-badge').scrollIntoView({ block: 'center' });");
    await shot(`1280x800-${locale}-recorder-recording`);
    await clickText(stop);
    await waitForScript(session, `return document.querySelector('.qv-recorder-saved') !== null;`, "the Saved line",
                        { limitMs: 20000 });
    await sleep(500);
    await shot(`1280x800-${locale}-recorder-saved`);
  }
} finally {
  await invoke(session, "recording_abort").catch(() => undefined);
  await session.stop();
}
