// The program's native (GTK) dialogs in end-to-end runs: found by title, activated and typed
// into with xdotool, as an operator would. GTK ignores keys sent to a window by XSendEvent,
// so the keys go to the focused window.
import { execFileSync } from "node:child_process";
import { waitingFor } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The window with this exact title, once it shows, activated for typing; fails after 8 s. */
export async function dialogWindow(title) {
  waitingFor(`the window "${title}"`);
  for (let tries = 0; tries < 80; ++tries) {
    try {
      const found = execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { encoding: "utf8" })
        .trim().split(/\s+/)[0];
      if (found) {
        await sleep(800);  // the dialog has drawn before it is typed into
        execFileSync("xdotool", ["windowactivate", "--sync", found]);
        return found;
      }
    } catch { /* not yet */ }
    await sleep(100);
  }
  throw new Error(`the dialog "${title}" never opened`);
}

export const keys = (...names) => execFileSync("xdotool", ["key", ...names]);
export const type = (text) => execFileSync("xdotool", ["type", "--delay", "5", text]);
