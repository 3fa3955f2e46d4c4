// State of the live tools: the lower-third panel and the timers.
import type { Slice } from './sliceTypes';

export interface ToolsSlice {
  ltMode: string;
  ltName: string;
  ltTitle: string;
  ltFreeText: string;
  ltSongId: string | null;
  ltLineIndex: number;
  ltAutoAdvance: boolean;
  ltAutoSeconds: number;
  ltAtEnd: boolean;
  quickLyricsText: string;
  timerType: string;
  timerHours: number;
  timerMinutes: number;
  timerSeconds: number;
  timerLabel: string;
  timerRunning: boolean;
  /** The output bus a started timer went live on; its Stop clears only there. */
  timerBusId: string | null;
  /** The lower-third panel's own fields (mode, texts, song, line, auto-advance). */
  updateLowerThirdPanel(patch: Partial<LowerThirdPanelFields>): void;
  /** The timer form's own fields (type, duration, label). */
  updateTimerForm(patch: Partial<TimerFormFields>): void;
  /** A timer went live on `busId`, or (null) no timer runs any more. */
  setTimerRunning(busId: string | null): void;
}

export type LowerThirdPanelFields = Pick<
  ToolsSlice,
  | 'ltMode'
  | 'ltName'
  | 'ltTitle'
  | 'ltFreeText'
  | 'ltSongId'
  | 'ltLineIndex'
  | 'ltAutoAdvance'
  | 'ltAutoSeconds'
  | 'ltAtEnd'
  | 'quickLyricsText'
>;
export type TimerFormFields = Pick<
  ToolsSlice,
  'timerType' | 'timerHours' | 'timerMinutes' | 'timerSeconds' | 'timerLabel'
>;

export const createToolsSlice: Slice<ToolsSlice> = (set) => ({
  ltMode: 'nameplate',
  ltName: '',
  ltTitle: '',
  ltFreeText: '',
  ltSongId: null,
  ltLineIndex: 0,
  ltAutoAdvance: false,
  ltAutoSeconds: 4,
  ltAtEnd: false,
  quickLyricsText: '',
  timerType: 'countdown',
  timerHours: 0,
  timerMinutes: 5,
  timerSeconds: 0,
  timerLabel: '',
  timerRunning: false,
  timerBusId: null,
  updateLowerThirdPanel: (patch) => set(patch),
  updateTimerForm: (patch) => set(patch),
  setTimerRunning: (busId) => set({ timerRunning: busId !== null, timerBusId: busId }),
});
