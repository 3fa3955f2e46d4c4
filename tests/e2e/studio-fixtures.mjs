// Fixtures of the presentations dialogs' end-to-end runs: a Word prayer guide and a
// PowerPoint deck written here, a small AI gateway on 127.0.0.1 that answers one deck plan
// or holds its answer, and answers given in the page in place of the open dialog.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import http from "node:http";
import { join } from "node:path";
import { repoRoot } from "./harness.mjs";

/** Writes a .docx at `path` whose document text is one paragraph per entry of `paragraphs`. */
export function writePrayerDocx(path, paragraphs) {
  const xml = `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="w"><w:body>${paragraphs
    .map((text) => `<w:p><w:r><w:t>${text}</w:t></w:r></w:p>`).join("")}</w:body></w:document>`;
  execFileSync("python3", ["-c",
    "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z: z.writestr('word/document.xml', sys.argv[2])",
    path, xml], { timeout: 10000 });
}

/** One slide of a deck plan as the model writes it, every key given. */
export const plannedSlide = (kind, title, extra = {}) => ({
  kind, title, body: "", bullets: [], scriptureReferences: [], quote: "", attribution: "", speakerNotes: "",
  emphasis: [], ...extra,
});

/** A gateway answering `plan` to every request, unless `holding` is set; it counts the requests
 *  received, those answered and those abandoned by the program before an answer. */
export async function startPlanGateway(plan) {
  const state = { holding: false, received: 0, answered: 0, abandoned: 0 };
  const server = http.createServer((request, response) => {
    request.resume();
    request.on("end", async () => {
      state.received += 1;
      while (state.holding && !response.destroyed) await new Promise((r) => setTimeout(r, 50));
      if (response.destroyed) return;
      state.answered += 1;
      response.writeHead(200, { "content-type": "application/json" });
      response.end(JSON.stringify({ output_text: JSON.stringify(plan) }));
    });
    response.on("close", () => {
      if (!response.writableEnded) state.abandoned += 1;
    });
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  state.url = `http://127.0.0.1:${server.address().port}`;
  state.close = () => server.close();
  return state;
}

/** The session options that point the program at `gateway` with a stored access token. */
export const gatewaySession = (gateway, token) => ({
  env: { QUORVANE_AI_GATEWAY_URL: gateway.url },
  prepare: (dataHome) => {
    const dataDir = join(dataHome, "io.quorvane.app");
    mkdirSync(dataDir, { recursive: true });
    writeFileSync(join(dataDir, "ai-gateway.json"), JSON.stringify({ accessToken: token }), { mode: 0o600 });
    return {};
  },
});

/** Writes a 16:9 .pptx of `slides` numbered slides at `path`, with the set-up's python-pptx. */
export function writePptx(path, slides) {
  const python = join(repoRoot, "build", "pyenv", "bin", "python3");
  execFileSync(python, ["-c",
    `import sys\nsys.path.insert(0, sys.argv[1])\nfrom make_decks import deck\ndeck(int(sys.argv[2]), 12192000, 6858000, sys.argv[3])`,
    join(repoRoot, "tests", "documents"), String(slides), path], { timeout: 60000 });
}

/**
 * Answers, in the current window, the next calls to the named shell or core commands
 * from a queue instead of passing them on: `{ value }` resolves, `{ error }` fails with
 * that sentence; an entry with `when` applies only to calls whose arguments contain that
 * text. Used for the open dialog (the test chooses the file, no window shows) and for a
 * save that fails once. Every other call goes to the program as usual.
 */
export async function answerNextCalls(driver, answers) {
  await driver.executeScript(`
    const queue = window.__qvAnswers ??= {};
    for (const [cmd, list] of Object.entries(arguments[0])) (queue[cmd] ??= []).push(...list);
    const handler = Object.getPrototypeOf(window.webkit.messageHandlers.bridge);
    if (handler.__qvPassOn) return;
    handler.__qvPassOn = handler.postMessage;
    handler.postMessage = function (message) {
      const list = window.__qvAnswers[message.cmd] ?? [];
      const at = list.findIndex((entry) => !entry.when || message.args.includes(entry.when));
      if (at < 0) return handler.__qvPassOn.call(this, message);
      const [entry] = list.splice(at, 1);
      return "error" in entry ? Promise.reject(new Error(entry.error)) : Promise.resolve(JSON.stringify(entry.value));
    };`, answers);
}
