// The presentation library's imports, one at a time: a prayer guide (its days chosen
// in a dialog), a PowerPoint file, and a deck from the cloud dashboard. A failure is
// shown as the import's sentence.
import { useState } from 'react';
import type { CustomPresentation, PrayerGuide } from '../../generated/contract';
import { invoke, messageOf } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { chooseOneFile, type FileFilter } from '../../ui/dialogs/chooseFile';
import { useT } from '../../ui/i18n/LocaleProvider';
import { PRAYER_FILE_FILTER } from './PrayerImportDialog';
import { importPptxDeck, PPTX_FILE_FILTER } from './pptxImport';

export type ImportKind = 'prayer' | 'pptx' | 'cloud';

/** `adopt` lists, selects and shares the decks an import stored. */
export function useStudioImports(adopt: (decks: CustomPresentation[]) => Promise<void>) {
  const t = useT();
  const [importing, setImporting] = useState<ImportKind | null>(null);
  const [prayerGuide, setPrayerGuide] = useState<PrayerGuide | null>(null);
  const toast = (text: string) => consoleStore.getState().setToast(text);

  /** One import at a time; a failure is shown as the import's sentence and given back, null on success. */
  const runImport = async (kind: ImportKind, work: () => Promise<void>): Promise<string | null> => {
    if (importing) return t('studio.cloud.busy');
    setImporting(kind);
    try {
      await work();
      return null;
    } catch (error) {
      const failure = t(`studio.${kind}.importFailed`, { error: messageOf(error) });
      toast(failure);
      return failure;
    } finally {
      setImporting(null);
    }
  };
  /** One file import: the file asked for, then `work` on it. */
  const importFile = (kind: 'prayer' | 'pptx', filter: FileFilter, work: (path: string) => Promise<void>) =>
    runImport(kind, async () => {
      const path = await chooseOneFile(t(`studio.${kind}.choose`), filter);
      if (path !== null) await work(path);
    });
  const importPrayer = () =>
    importFile('prayer', PRAYER_FILE_FILTER, async (path) => {
      toast(t('studio.prayer.reading'));
      const guide = await invoke('import_prayer_docx', { path, version: consoleStore.getState().bibleVersion });
      toast(
        t(guide.days.length === 1 ? 'studio.prayer.foundOne' : 'studio.prayer.found', { count: guide.days.length }),
      );
      setPrayerGuide(guide);
    });
  const importPowerPoint = () =>
    importFile('pptx', PPTX_FILE_FILTER, async (path) => {
      toast(t('studio.pptx.rendering'));
      const deck = await importPptxDeck(path);
      await adopt([deck]);
      toast(t('studio.pptx.imported', { count: deck.slides.length }));
    });
  /** A deck the Dashboard dialog made: stored (an update under its local id), listed and selected. */
  const syncCloudDeck = (deck: CustomPresentation) =>
    runImport('cloud', async () => {
      await invoke('save_studio_presentation', { presentation: deck });
      await adopt([deck]);
      toast(t('studio.cloud.synced', { name: deck.name }));
    });

  return { importing, prayerGuide, setPrayerGuide, importPrayer, importPowerPoint, syncCloudDeck };
}
