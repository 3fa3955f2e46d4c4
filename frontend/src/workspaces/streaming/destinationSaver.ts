// Saves of the destination list in the order they were made: keystrokes are gathered for a
// short while, one save runs at a time (so the back end stores them in order), and a save
// that finishes after a newer one was asked for never puts its older list in the store.
import type { OutputConfig, StreamDestination } from '../../generated/contract';
import { withDestinations } from './streamingModel';

export const SAVE_DELAY_MS = 400;

export interface SaverDeps {
  outputs(): readonly OutputConfig[];
  update(configs: OutputConfig[]): Promise<void>;
  commit(configs: OutputConfig[]): void;
  onSaving(saving: boolean): void;
}

export interface DestinationSaver {
  /** Saves after SAVE_DELAY_MS unless a newer list comes first. */
  schedule(list: StreamDestination[]): void;
  /** Saves now (a pending scheduled list is replaced); resolves once saved or failed. */
  saveNow(list: StreamDestination[]): Promise<void>;
  cancel(): void;
}

export function createDestinationSaver(deps: SaverDeps): DestinationSaver {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let latest = 0;
  let running = 0;
  let chain: Promise<void> = Promise.resolve();
  const clear = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const save = (list: StreamDestination[]) => {
    latest += 1;
    const mine = latest;
    running += 1;
    deps.onSaving(true);
    chain = chain.then(async () => {
      const configs = withDestinations(deps.outputs(), list);
      try {
        await deps.update(configs);
        if (mine === latest) deps.commit(configs);
      } catch (error) {
        console.error('outputs_update failed:', error);
      } finally {
        running -= 1;
        if (running === 0) deps.onSaving(false);
      }
    });
    return chain;
  };
  return {
    schedule(list) {
      clear();
      timer = setTimeout(() => {
        timer = null;
        void save(list);
      }, SAVE_DELAY_MS);
    },
    saveNow(list) {
      clear();
      return save(list);
    },
    cancel: clear,
  };
}
