// The built-in page used when the front end was not built: it speaks the same bridge as the
// real front end (window.__bridge.invoke, window.__qvDeliverEvent, the "__ready" call), so
// the shell and its end-to-end tests work without it.
const handler = window.webkit?.messageHandlers?.bridge;
let nextId = 1;
const listeners = new Map();

window.__bridge = {
  async invoke(name, args = {}) {
    if (!handler) throw new Error("This page is not running inside Quorvane.");
    const reply = await handler.postMessage({ id: nextId++, cmd: name, args: JSON.stringify(args ?? {}) });
    return JSON.parse(reply);
  },
  on(name, fn) {
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(fn);
    return () => listeners.get(name).delete(fn);
  },
};

const label = window.__shell?.label ?? "unknown";
document.getElementById("label").textContent = label;
const shown = document.getElementById("events");

window.__qvDeliverEvent = (name, payload) => {
  for (const fn of listeners.get(name) ?? []) fn(payload);
  if (name !== "system-log") {
    shown.textContent = `${name} ${JSON.stringify(payload)}\n` + shown.textContent.slice(0, 4000);
  }
};

if (handler) handler.postMessage({ id: 0, cmd: "__ready", args: "{}" });
