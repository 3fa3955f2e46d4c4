// What the designer's buttons do: each writes the console store and tells the
// other windows, and answers whether it went through so the workspace moves its
// unsaved mark only after a save or delete that succeeded. Messages reach the
// operator through the toast function the workspace was given.
import { asJson, emitWindowEvent, invoke, invokeShell, messageOf, type LtTemplate } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { newUuid } from '../../store/items';
import { PREF_KEYS, writePref } from '../../store/prefs';
import type { TranslationKey } from '../../ui/i18n/en';
import type { Values } from '../../ui/i18n/translate';
import {
  baseNameOf,
  libraryDeleting,
  libraryDuplicating,
  librarySaving,
  readTemplateFile,
  templateFileName,
  templateFileText,
  TEMPLATE_FILE_EXTENSION,
  type TemplateFileProblem,
} from './templateLogic';

export interface DesignerSay {
  toast(text: string): void;
  t(key: TranslationKey, values?: Values): string;
}

const SYNC_EVENT = 'lower-third-template-sync';
const FILE_FILTER = { name: 'Lower Third Template', extensions: [TEMPLATE_FILE_EXTENSION] };

function tellWindows(templates: LtTemplate[]): void {
  // Every window (this one too) hears it; a lost emit leaves other windows one edit behind, nothing more.
  emitWindowEvent(SYNC_EVENT, templates).catch((error) =>
    console.warn('[lt-designer] template sync failed:', messageOf(error)),
  );
}

/** Makes a template the active one and remembers its id across restarts. */
export function makeActive(template: LtTemplate): void {
  consoleStore.getState().setLtTemplate(template);
  writePref(PREF_KEYS.activeLtTemplateId, template.id);
}

/** One control's change: the active template with those members replaced, told to every window. */
export function editTemplate(changes: Partial<LtTemplate>): LtTemplate {
  const edited = { ...consoleStore.getState().ltTemplate, ...changes } as LtTemplate;
  consoleStore.getState().setLtTemplate(edited);
  tellWindows([edited]);
  return edited;
}

/** Stores the whole library; on success it becomes the library every window holds. */
export async function saveLibrary(list: LtTemplate[], say: DesignerSay, message?: string): Promise<boolean> {
  try {
    await invoke('save_lt_templates', { templates: list.map(asJson) });
  } catch (error) {
    console.warn('[lt-designer] save_lt_templates failed:', messageOf(error));
    say.toast(say.t('ltd.msg.saveFailed'));
    return false;
  }
  consoleStore.getState().setLtSavedTemplates(list);
  tellWindows(list);
  say.toast(message ?? say.t('ltd.msg.saved'));
  return true;
}

/**
 * Save: the active template into the library. Answers whether the unsaved mark may go:
 * only when the save went through and no edit came while it ran.
 */
export async function saveActive(say: DesignerSay): Promise<boolean> {
  const { ltTemplate, ltSavedTemplates } = consoleStore.getState();
  const saved = await saveLibrary(librarySaving(ltSavedTemplates, ltTemplate), say);
  if (!saved) return false;
  writePref(PREF_KEYS.activeLtTemplateId, ltTemplate.id);
  return consoleStore.getState().ltTemplate === ltTemplate;
}

/** Duplicate: a copy under a new id joins the library and, once stored, becomes active. */
export async function duplicateActive(say: DesignerSay): Promise<boolean> {
  const { ltTemplate, ltSavedTemplates } = consoleStore.getState();
  const { library, copy } = libraryDuplicating(ltSavedTemplates, ltTemplate, newUuid());
  if (!(await saveLibrary(library, say, say.t('ltd.msg.duplicated')))) return false;
  makeActive(copy);
  return true;
}

/** Delete after the operator agreed; the first remaining template becomes active once the library is stored. */
export async function deleteActive(say: DesignerSay): Promise<boolean> {
  const { ltTemplate, ltSavedTemplates } = consoleStore.getState();
  const change = libraryDeleting(ltSavedTemplates, ltTemplate.id);
  if (!change) {
    say.toast(say.t('ltd.msg.keepOne'));
    return false;
  }
  let agreed: boolean;
  try {
    agreed = await invokeShell('plugin:dialog|confirm', {
      title: say.t('ltd.delete'),
      message: say.t('ltd.confirmDelete', { name: String(ltTemplate.name ?? '') }),
    });
  } catch (error) {
    console.warn('[lt-designer] confirm dialog failed:', messageOf(error));
    return false;
  }
  if (agreed !== true) return false;
  if (!(await saveLibrary(change.library, say, say.t('ltd.msg.deleted')))) return false;
  makeActive(change.next);
  return true;
}

function pickedPath(answer: string | string[] | null): string | null {
  if (Array.isArray(answer)) return answer[0] ?? null;
  return answer;
}

/** Export: the active template as held, unsaved edits included, to a file the operator names. */
export async function exportActive(say: DesignerSay): Promise<void> {
  const { ltTemplate } = consoleStore.getState();
  try {
    const path = await invokeShell('plugin:dialog|save', {
      title: say.t('ltd.export'),
      defaultPath: templateFileName(String(ltTemplate.name ?? '')),
      filters: [FILE_FILTER],
    });
    if (path === null) return;
    await invokeShell('plugin:fs|write_file', { path, contents: templateFileText(ltTemplate) });
    say.toast(say.t('ltd.msg.exported'));
  } catch (error) {
    console.warn('[lt-designer] export failed:', messageOf(error));
    say.toast(say.t('ltd.msg.exportFailed'));
  }
}

/** The sentence for a file the designer refuses. */
export function problemSentence(problem: TemplateFileProblem, say: DesignerSay): string {
  switch (problem.problem) {
    case 'too-large':
      return say.t('ltd.msg.fileTooLarge', { kb: 256 });
    case 'not-a-template':
      return say.t('ltd.msg.fileNotTemplate');
    case 'too-deep':
      return say.t('ltd.msg.fileTooDeep');
    case 'wrong-type':
      return say.t('ltd.msg.fileWrongType', {
        member: problem.member,
        type: say.t(
          problem.expected === 'number'
            ? 'ltd.type.number'
            : problem.expected === 'boolean'
              ? 'ltd.type.boolean'
              : 'ltd.type.text',
        ),
      });
    case 'image-outside':
      return say.t('ltd.msg.fileImageOutside', { path: problem.path });
    case 'not-json':
      return say.t('ltd.msg.invalidFile');
  }
}

/** Import: a checked template file joins the library under a new id and, once stored, becomes active. */
export async function importFile(say: DesignerSay): Promise<boolean> {
  let path: string | null;
  try {
    path = pickedPath(
      await invokeShell('plugin:dialog|open', { title: say.t('ltd.import'), multiple: false, filters: [FILE_FILTER] }),
    );
  } catch (error) {
    console.warn('[lt-designer] open dialog failed:', messageOf(error));
    say.toast(say.t('ltd.msg.invalidFile'));
    return false;
  }
  if (path === null) return false;
  let text: string;
  try {
    // The shell refuses anything that is not a regular file and stops reading at its own bound.
    text = await invokeShell('plugin:fs|read_text_file', { path });
  } catch (error) {
    console.warn('[lt-designer] reading the template file failed:', messageOf(error));
    say.toast(say.t('ltd.msg.invalidFile'));
    return false;
  }
  const reading = readTemplateFile(text, {
    newId: newUuid(),
    appDataDir: consoleStore.getState().appDataDir,
    fallbackName: baseNameOf(path),
  });
  if (!reading.ok) {
    say.toast(problemSentence(reading, say));
    return false;
  }
  const { ltSavedTemplates } = consoleStore.getState();
  if (!(await saveLibrary([...ltSavedTemplates, reading.template], say, say.t('ltd.msg.imported')))) return false;
  makeActive(reading.template);
  return true;
}
