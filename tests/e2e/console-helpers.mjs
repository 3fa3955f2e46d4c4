// Helpers of the console's end-to-end tests and screenshots.
export async function waitForConsole({ driver }, limitMs = 20000) {
  await driver.wait(
    async () => driver.executeScript("return !!document.querySelector('.qv-console, .qv-screen[role=alert]');"),
    limitMs, "the console never showed");
}

/** Stores the language (and the onboarding flag: "done", or null to clear it) and reloads the page.
 *  With `unclean`, the reload does not count as a clean end of the console (as after a crash). */
export async function setLocaleAndReload({ driver }, locale, { onboarding = "done", unclean = false } = {}) {
  await driver.executeScript(
    `localStorage.setItem('pref_locale', arguments[0]);
     if (arguments[1] === null) localStorage.removeItem('quorvane_onboarding_v1');
     else localStorage.setItem('quorvane_onboarding_v1', arguments[1]);
     if (arguments[2]) window.addEventListener('pagehide', (e) => e.stopImmediatePropagation(), { capture: true });
     window.__qvOldPage = true;
     location.reload();`, locale, onboarding, unclean);
  // The old page must not answer for the new one.
  await driver.wait(
    async () => driver.executeScript("return !window.__qvOldPage && document.readyState === 'complete' && !!window.__bridge;"),
    15000, "the page never reloaded");
}

export async function textOf({ driver }, selector) {
  return driver.executeScript("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", selector);
}
