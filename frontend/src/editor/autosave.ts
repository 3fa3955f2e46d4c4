// Saving the deck being edited: autosave 2.5 s after the last change, Retry, Save &
// Close and Discard. One save runs at a time. A save carries the revision it took;
// a change made while it ran leaves the state dirty afterwards, which starts the
// timer again, so that change is saved next instead of being reported saved.

export type SaveState = 'saved' | 'dirty' | 'saving' | 'save-failed';
export const AUTOSAVE_MS = 2500;

export type SaveMessage = 'autoSaveFailed' | 'saved' | 'saveFailed' | 'pendingSaveFailed';

export interface SaverIo<T> {
  /** The present deck and revision. */
  read(): { deck: T; revision: number };
  write(deck: T): Promise<void>;
  setState(state: SaveState): void;
  say(message: SaveMessage): void;
}

export class Saver<T> {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private running: Promise<boolean> | null = null;
  private disposed = false;
  /** The last save failed: the deck's edits are not on disk until one goes through. */
  private failed = false;
  /** Whether any save went through while the editor was open (the close flag). */
  anySaved = false;

  constructor(private readonly io: SaverIo<T>) {}

  get saving(): boolean {
    return this.running !== null;
  }

  /** A change was made: the autosave waits 2.5 s from now. */
  changed(): void {
    this.schedule();
  }

  private schedule(): void {
    if (this.disposed) return;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      // A running save decides afterwards whether another is needed.
      if (!this.running) void this.run('auto');
    }, AUTOSAVE_MS);
  }

  /** `flush` is a save the operator's import waits on: silent when it goes through, told when it fails. */
  private run(kind: 'auto' | 'manual' | 'flush'): Promise<boolean> {
    const { deck, revision } = this.io.read();
    this.io.setState('saving');
    const running = this.io.write(deck).then(
      () => {
        this.anySaved = true;
        this.failed = false;
        if (this.disposed) return true;
        if (this.io.read().revision === revision) {
          this.io.setState('saved');
          if (kind === 'manual') this.io.say('saved');
        } else {
          this.io.setState('dirty');
          this.schedule();
        }
        return true;
      },
      (error: unknown) => {
        console.warn('[editor] saving the presentation failed:', error);
        this.failed = true;
        if (!this.disposed) {
          this.io.setState('save-failed');
          this.io.say(kind === 'auto' ? 'autoSaveFailed' : 'saveFailed');
        }
        return false;
      },
    );
    this.running = running;
    void running.finally(() => {
      if (this.running === running) this.running = null;
    });
    return running;
  }

  /** Retry: saves now unless a save is running. */
  retry(): Promise<boolean> {
    return this.running ?? this.run('manual');
  }

  /** Save & Close: waits for a running save, saves the present deck; answers whether it went through. */
  async saveForClose(): Promise<boolean> {
    if (this.running) await this.running;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    const { deck } = this.io.read();
    this.io.setState('saving');
    try {
      await this.io.write(deck);
    } catch (error) {
      console.warn('[editor] saving the presentation failed:', error);
      this.failed = true;
      this.io.setState('save-failed');
      this.io.say('saveFailed');
      return false;
    }
    this.anySaved = true;
    this.failed = false;
    this.io.setState('saved');
    return true;
  }

  /** Discard: waits for a running save (telling when it failed) and stops the autosave. */
  async discard(): Promise<void> {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (this.running && !(await this.running)) this.io.say('pendingSaveFailed');
    this.failed = false;
    this.io.setState('saved');
  }

  /**
   * Writes what is not on disk yet (a change waiting for its timer, or edits whose last
   * save failed) before an import replaces the deck; answers whether all of it is saved.
   */
  async flush(): Promise<boolean> {
    if (this.running) await this.running;
    if (this.timer === null && !this.failed) return true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    return this.run('flush');
  }

  /** Runs again after a dispose (a remount of the same editor). */
  resume(): void {
    this.disposed = false;
  }

  dispose(): void {
    this.disposed = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
