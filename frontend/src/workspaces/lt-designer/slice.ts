// The designer's own state: the preview's backdrop and whether the image picker is open.
import type { Slice } from '../../store/sliceTypes';

declare module '../../store/sliceTypes' {
  interface WorkspaceState extends LtDesignerSlice {}
}

export interface LtDesignerSlice {
  ltPreviewBg: string;
  showLtImgPicker: boolean;
  setLtPreviewBg(value: string): void;
  setLtImagePickerOpen(open: boolean): void;
}

export const createLtDesignerSlice: Slice<LtDesignerSlice> = (set) => ({
  ltPreviewBg: 'dark',
  showLtImgPicker: false,
  setLtPreviewBg: (value) => set({ ltPreviewBg: value }),
  setLtImagePickerOpen: (open) => set({ showLtImgPicker: open }),
});
