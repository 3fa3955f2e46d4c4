// Fixtures of the presentations dialogs' end-to-end runs: a Word prayer guide written here,
// and a small AI gateway on 127.0.0.1 that answers one deck plan, or holds its answer.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import http from "node:http";
import { join } from "node:path";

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
 *  answered and those abandoned by the program before an answer. */
export async function startPlanGateway(plan) {
  const state = { holding: false, answered: 0, abandoned: 0 };
  const server = http.createServer((request, response) => {
    request.resume();
    request.on("end", async () => {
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
