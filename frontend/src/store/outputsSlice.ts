// Output configurations, their runtime states and the output buses.
import type { DisplayItem, OutputBusEntry, OutputConfig, OutputState } from './backend';
import type { Slice } from './sliceTypes';

export const PRIMARY_BUS: OutputBusEntry = { id: 'primary', label: 'Primary', primary: true };

export interface BusItems {
  liveItem: DisplayItem | null;
  stagedItem: DisplayItem | null;
}

export interface OutputsSlice {
  outputs: OutputConfig[];
  outputStates: Record<string, OutputState>;
  outputBuses: OutputBusEntry[];
  selectedOutputBusId: string;
  outputBusItems: Record<string, BusItems>;
  setOutputBuses(buses: OutputBusEntry[]): void;
  setSelectedOutputBusId(id: string): void;
  setOutputBusLiveItem(busId: string, item: DisplayItem | null): void;
  setOutputBusStagedItem(busId: string, item: DisplayItem | null): void;
  setOutputState(state: OutputState): void;
  setOutputs(outputs: OutputConfig[]): void;
  setOutputBusItems(busId: string, items: BusItems): void;
}

export const createOutputsSlice: Slice<OutputsSlice> = (set) => ({
  outputs: [],
  outputStates: {},
  outputBuses: [PRIMARY_BUS],
  selectedOutputBusId: 'primary',
  outputBusItems: {},
  setOutputBuses: (buses) =>
    set((state) => ({
      outputBuses: buses,
      selectedOutputBusId: buses.some((bus) => bus.id === state.selectedOutputBusId)
        ? state.selectedOutputBusId
        : 'primary',
    })),
  setSelectedOutputBusId: (id) =>
    set((state) => ({ selectedOutputBusId: state.outputBuses.some((bus) => bus.id === id) ? id : 'primary' })),
  setOutputBusLiveItem: (busId, item) =>
    set((state) => ({
      outputBusItems: {
        ...state.outputBusItems,
        [busId]: { stagedItem: state.outputBusItems[busId]?.stagedItem ?? null, liveItem: item },
      },
    })),
  setOutputBusStagedItem: (busId, item) =>
    set((state) => ({
      outputBusItems: {
        ...state.outputBusItems,
        [busId]: { liveItem: state.outputBusItems[busId]?.liveItem ?? null, stagedItem: item },
      },
    })),
  setOutputState: (output) => set((state) => ({ outputStates: { ...state.outputStates, [output.id]: output } })),
  setOutputs: (outputs) => set({ outputs }),
  setOutputBusItems: (busId, items) =>
    set((state) => ({ outputBusItems: { ...state.outputBusItems, [busId]: items } })),
});
