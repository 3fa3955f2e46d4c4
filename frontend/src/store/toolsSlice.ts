// State of the live tools: the lower-third panel, timers and cameras.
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
  ltPreviewBg: string;
  showLtImgPicker: boolean;
  quickLyricsText: string;
  timerType: string;
  timerHours: number;
  timerMinutes: number;
  timerSeconds: number;
  timerLabel: string;
  timerRunning: boolean;
  /** The output bus a started timer went live on; its Stop clears only there. */
  timerBusId: string | null;
}

export const createToolsSlice: Slice<ToolsSlice> = () => ({
  ltMode: 'nameplate',
  ltName: '',
  ltTitle: '',
  ltFreeText: '',
  ltSongId: null,
  ltLineIndex: 0,
  ltAutoAdvance: false,
  ltAutoSeconds: 4,
  ltAtEnd: false,
  ltPreviewBg: 'dark',
  showLtImgPicker: false,
  quickLyricsText: '',
  timerType: 'countdown',
  timerHours: 0,
  timerMinutes: 5,
  timerSeconds: 0,
  timerLabel: '',
  timerRunning: false,
  timerBusId: null,
});
