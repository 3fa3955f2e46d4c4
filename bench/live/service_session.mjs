// What the memory benchmarks share: a process's PSS, a command that throws on refusal, and
// the take an operator makes (the projector and stage shown, then Enter on a staged item).
import { readFileSync } from "node:fs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** PSS in bytes of one process, 0 when it has ended. */
export function pssOf(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").split("\n").find((l) => l.startsWith("Pss:"));
    return line ? Number(line.split(/\s+/)[1]) * 1024 : 0;
  } catch {
    return 0;
  }
}

/** A command from the console's window that answers its value or throws its error. */
export function commandCaller(session, { invoke, switchToLabel }) {
  return async (name, args = {}) => {
    await switchToLabel(session, "main");
    const answer = await invoke(session, name, args);
    if (!answer.ok) throw new Error(`${name}: ${answer.error}`);
    return answer.value;
  };
}

/** Shows the projector and the stage, then answers a take: stage the item, Enter puts it live. */
export async function showWindowsForTakes(session, call, { invoke, switchToLabel }) {
  await call("toggle_output_window");
  await call("toggle_stage_window");
  await sleep(1500);
  await switchToLabel(session, "main");
  return async (item) => {
    await invoke(session, "stage_item", { item });
    await sleep(60);
    await session.driver.executeScript("document.activeElement && document.activeElement.blur();");
    await session.driver.actions().sendKeys("\uE007").perform(); // Enter takes the staged item live
    await sleep(140);
  };
}
