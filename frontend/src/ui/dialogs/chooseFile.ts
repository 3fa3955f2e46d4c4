// The shell's open dialog for one file, as every import asks for it.
import { invokeShell } from '../../store/backend';

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** The path chosen in the shell's open dialog; null when the operator cancelled. */
export async function chooseOneFile(title: string, filter: FileFilter): Promise<string | null> {
  const answer = await invokeShell('plugin:dialog|open', {
    title,
    multiple: false,
    directory: false,
    filters: [filter],
  });
  const path = Array.isArray(answer) ? answer[0] : answer;
  return typeof path === 'string' && path !== '' ? path : null;
}
