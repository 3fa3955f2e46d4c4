// The recorder's operator actions: Record, Stop & Save and Abort, records the workspace
// gives the console through its registry entry. They run through the console's action
// door (so its guards apply whatever the source: key, button or menu) and act on the
// recording the provider opened the door to, which is mounted with the console, so a key
// reaches the recorder from any workspace. Without a provider each has nothing to do.
import { recordDoor, type ActionRecord, type KeyBinding } from '../../shell/actionDoor';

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

// Marked handled only when the action has something to do.
const recordingKey = (letter: string): KeyBinding => ({ key: letter, ctrl: true, shift: true, prevent: 'ran' });

export const RECORDER_ACTIONS = {
  recordingStart: {
    labelKey: 'key.recordingStart',
    group: 'sheet.group.recording',
    keys: [recordingKey('r')],
    enabled: () => canStartRecording(),
    perform: () => startRecording(),
  },
  recordingStop: {
    labelKey: 'key.recordingStop',
    group: 'sheet.group.recording',
    keys: [recordingKey('s')],
    enabled: () => canStopRecording(),
    perform: () => stopRecording(),
  },
  /** Abort has no key: it throws the recording away. */
  recordingAbort: {
    labelKey: 'key.recordingAbort',
    enabled: () => canStopRecording(),
    perform: () => abortRecording(),
  },
} satisfies Record<string, ActionRecord>;

/** The recorder's buttons run its records by name through the console's door. */
export const recorderActions = recordDoor(RECORDER_ACTIONS);
