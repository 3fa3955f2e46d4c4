// Helpers of the console's end-to-end tests and screenshots.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startSession, switchToLabel, waitingFor } from "./harness.mjs";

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

/** A session on the program with the console showing in English in the main window.
 *  `options` go to startSession (an added environment, say). */
export async function startConsole(options) {
  const session = await startSession(options);
  await switchToLabel(session, "main");
  await setLocaleAndReload(session, "en");
  await waitForConsole(session);
  return session;
}

/** Runs `script` (in the window labelled `label`, when given) until it answers something
 *  truthy, and answers that; fails naming `what` after `limitMs`. */
export async function waitForScript({ driver }, script, what, { label, limitMs = 8000, args = [] } = {}) {
  if (label !== undefined) await switchToLabel({ driver }, label);
  waitingFor(what);
  const until = Date.now() + limitMs;
  let last;
  while (Date.now() < until) {
    last = await driver.executeScript(script, ...args);
    if (last) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${label === undefined ? "" : `${label}: `}${what} never happened (last: ${JSON.stringify(last)})`);
}

/** A function that saves the current window's picture as <folder>/<name>.png; with no
 *  folder it saves nothing. */
export function screenshotSaver({ driver }, folder) {
  return async (name) => {
    if (!folder) return;
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, `${name}.png`), await driver.takeScreenshot(), "base64");
  };
}

/** Sets the main window to each [width, height] of `sizes` and, at each, reloads the console in
 *  each of `locales`, then calls `look(width, height, locale)`. */
export async function forEachSizeAndLocale(session, sizes, locales, look) {
  for (const [width, height] of sizes) {
    await session.driver.manage().window().setRect({ width, height, x: 0, y: 0 });
    for (const locale of locales) {
      await setLocaleAndReload(session, locale);
      await waitForConsole(session);
      await look(width, height, locale);
    }
  }
}
