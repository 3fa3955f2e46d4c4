// The program's native (GTK) dialogs in end-to-end runs: found by title, activated and typed
// into with xdotool, as an operator would. GTK ignores keys sent to a window by XSendEvent,
// so the keys go to the focused window.
import { execFileSync } from "node:child_process";
import { waitingFor } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8", timeout: 10000 });

/** The id of the visible window with this exact title, or null. */
function visibleWindow(title) {
  try {
    return xdotool("search", "--onlyvisible", "--name", `^${title}$`).trim().split(/\s+/)[0] || null;
  } catch {
    return null;  // xdotool answers 1 when nothing matches
  }
}

/** The window with this exact title, once it shows, activated for typing; fails after 8 s. */
export async function dialogWindow(title) {
  waitingFor(`the window "${title}"`);
  for (let tries = 0; tries < 80; ++tries) {
    const found = visibleWindow(title);
    if (found) {
      await sleep(800);  // the dialog has drawn before it is typed into
      xdotool("windowactivate", "--sync", found);
      return found;
    }
    await sleep(100);
  }
  throw new Error(`the dialog "${title}" never opened`);
}

export const keys = (...names) => xdotool("key", ...names);
export const type = (text) => xdotool("type", "--delay", "5", text);

/** Waits up to `limitMs` for the dialog to close; answers whether it did. */
async function closes(title, limitMs) {
  const until = Date.now() + limitMs;
  while (Date.now() < until) {
    if (!visibleWindow(title)) return true;
    await sleep(100);
  }
  return false;
}

// A busy machine can drop the first keys into a dialog that has not taken the focus yet, or
// answer Return before the typed location is read: the path is typed again, as an operator
// would, while the dialog stays open.
async function answerWithPath(title, path, { location }) {
  for (let attempt = 1; attempt <= 3; ++attempt) {
    const found = await dialogWindow(title);
    if (location) keys("ctrl+l");
    keys("ctrl+a");  // the field may hold a proposed name or what was typed the last time
    type(path);
    await sleep(500);  // the location bar completes what was typed first
    xdotool("windowactivate", "--sync", found);
    keys("Return");
    waitingFor(`the dialog "${title}" to close after ${path} was typed (attempt ${attempt})`);
    if (await closes(title, 6000)) return;
  }
  throw new Error(`the dialog "${title}" stayed open after ${path} was typed three times`);
}

/** Waits for the dialog with this title to close; fails after 8 s. */
export async function dialogClosed(title) {
  waitingFor(`the dialog "${title}" to close`);
  if (!(await closes(title, 8000))) throw new Error(`the dialog "${title}" never closed`);
}

/** Saves through the save dialog with this title, under `path`. */
export const saveAs = (title, path) => answerWithPath(title, path, { location: false });

/** Opens `path` through the open dialog with this title. */
export const openPath = (title, path) => answerWithPath(title, path, { location: true });
