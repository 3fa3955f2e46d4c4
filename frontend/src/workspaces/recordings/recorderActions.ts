// The recorder's operator actions: Record, Stop & Save and Abort. The action table runs
// them (so its guards apply whatever the source: key, button or menu); they act on the
// recording the provider opened the door to, which is mounted with the console, so a key
// reaches the recorder from any workspace. Without a provider each has nothing to do.

export interface RecorderDoor {
  /** Whether a recording runs (the last status's `active`). */
  recording: boolean;
  /** Starts a recording with the chosen program-audio input; answers whether it started. */
  start(): Promise<boolean>;
  /** Stops and saves; answers the saved file's name, or null. */
  stop(): Promise<string | null>;
  /** Ends the recording without saving; answers whether it ended. */
  cancel(): Promise<boolean>;
}

let door: RecorderDoor | null = null;

/** Opens the door to a recorder; the answer closes it again (only if it is still this one). */
export function openRecorderDoor(next: RecorderDoor): () => void {
  door = next;
  return () => {
    if (door === next) door = null;
  };
}

/** Record has something to do: a recorder is mounted and idle. */
export const canStartRecording = (): boolean => door !== null && !door.recording;
/** Stop & Save and Abort have something to do: a recording runs. */
export const canStopRecording = (): boolean => door?.recording ?? false;

export async function startRecording(): Promise<boolean> {
  return door && !door.recording ? door.start() : false;
}

export async function stopRecording(): Promise<boolean> {
  return door?.recording ? (await door.stop()) !== null : false;
}

export async function abortRecording(): Promise<boolean> {
  return door?.recording ? door.cancel() : false;
}
