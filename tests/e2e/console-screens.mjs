// Screenshots of the console for design review (not a test): every size and
// language, the onboarding, the shortcut sheet, the log drawer and Settings.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node console-screens.mjs [out-folder]
import { startSession, switchToLabel, invoke } from "./harness.mjs";
import { screenshotSaver, waitForConsole, setLocaleAndReload } from "./console-helpers.mjs";

const session = await startSession();
const { driver } = session;
const shot = screenshotSaver(session, process.argv[2] ?? "/tmp/qv-shots");
const key = (keys) => driver.actions().sendKeys(...keys).perform();
try {
  await switchToLabel(session, "main");
  for (const [width, height] of [[1280, 800], [1920, 1080]]) {
    await driver.manage().window().setRect({ width, height, x: 0, y: 0 });
    for (const locale of ["en", "es", "fr"]) {
      await setLocaleAndReload(session, locale, { onboarding: locale === "en" ? null : "done" });
      await waitForConsole(session);
      await new Promise((r) => setTimeout(r, 400));
      const size = `${width}x${height}-${locale}`;
      if (locale === "en") {
        await shot(`${size}-onboarding`);
        await driver.executeScript("localStorage.setItem('quorvane_onboarding_v1','done'); location.reload();");
        await waitForConsole(session);
        await new Promise((r) => setTimeout(r, 400));
      }
      await shot(`${size}-console`);
      await driver.executeScript("document.activeElement && document.activeElement.blur();");
      await key(["?"]);
      await new Promise((r) => setTimeout(r, 900));
      await shot(`${size}-shortcuts`);
      await key(["\uE00C"]); // Escape
      await driver.executeScript("document.querySelector('[aria-label=\"' + arguments[0] + '\"]')?.click();",
        { en: "System logs", es: "Registros del sistema", fr: "Journaux système" }[locale]);
      await new Promise((r) => setTimeout(r, 300));
      await shot(`${size}-logs`);
      await driver.executeScript("document.querySelector('.qv-logdrawer .qv-icon-button')?.click();");
      await key(["\uE039"]); // F9
      await new Promise((r) => setTimeout(r, 400));
      await shot(`${size}-settings`);
      await key(["\uE036"]); // F6 → plan
      await new Promise((r) => setTimeout(r, 300));
      await shot(`${size}-plan`);
      await key(["\uE038"]); // F8 → media (camera view)
      await new Promise((r) => setTimeout(r, 300));
      await shot(`${size}-media`);
    }
  }
  // States a first look misses: items staged and live, blackout, a toast, the recovery offer,
  // the collapsed rail. Events are handed to this page as the back end would send them (a page
  // may not send the core's events to the windows).
  const emit = (event, payload) =>
    driver.executeScript("window.__qvDeliverEvent(arguments[0], arguments[1], 'core');", event, payload);
  const verse = { type: "Verse", data: { book: "John", chapter: 3, verse: 16, verse_end: 17, text: "For God so loved the world", version: "KJV" } };
  const slide = { type: "CustomSlide", data: { presentation_id: "p1", presentation_name: "Welcome and announcements for the Sunday service", slide_index: 2 } };
  for (const locale of ["en", "es"]) {
    await driver.manage().window().setRect({ width: 1280, height: 800, x: 0, y: 0 });
    await invoke(session, "save_recovery", { data: { activeServiceId: "default", lastUpdate: Date.now(), scheduleEntries: [
      { id: "a", item: verse }, { id: "b", item: slide }, { id: "c", item: { type: "Media", data: { id: "m", name: "Offering loop.mp4" } } }] } });
    await driver.executeScript("localStorage.setItem('quorvane_session_open', '1');");
    await setLocaleAndReload(session, locale, { unclean: true });
    await waitForConsole(session);
    await new Promise((r) => setTimeout(r, 2200));
    await shot(`1280x800-${locale}-recovery`);
    await key(["\uE00C"]);
    const settings = (await invoke(session, "get_settings")).value;
    await emit("item-staged", slide);
    await emit("live-item-update", { detected_item: verse });
    await emit("settings-changed", { ...settings, is_blanked: true });
    await emit("remote-device-event", { event: "connected", device_name: "Worship leader's phone" });
    await new Promise((r) => setTimeout(r, 500));
    await shot(`1280x800-${locale}-live`);
    await driver.manage().window().setRect({ width: 1024, height: 768, x: 0, y: 0 });
    await new Promise((r) => setTimeout(r, 500));
    await shot(`1024x768-${locale}-collapsed`);
    await emit("settings-changed", { ...settings, is_blanked: false });
  }
} finally {
  await session.stop();
}
