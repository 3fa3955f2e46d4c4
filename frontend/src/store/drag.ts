// A display item dragged between views travels as JSON under its own data type.
import type { DisplayItem } from './backend';

export const DRAG_ITEM_TYPE = 'application/x-quorvane-item';

export function setDragItem(event: { dataTransfer: DataTransfer | null }, item: DisplayItem): void {
  if (!event.dataTransfer) return;
  event.dataTransfer.setData(DRAG_ITEM_TYPE, JSON.stringify(item));
  event.dataTransfer.setData('text/plain', item.type);
  event.dataTransfer.effectAllowed = 'copy';
}

export function hasDragItem(event: { dataTransfer: DataTransfer | null }): boolean {
  return Boolean(event.dataTransfer && [...event.dataTransfer.types].includes(DRAG_ITEM_TYPE));
}

export function readDragItem(event: { dataTransfer: DataTransfer | null }): DisplayItem | null {
  const text = event.dataTransfer?.getData(DRAG_ITEM_TYPE);
  if (!text) return null;
  try {
    const value = JSON.parse(text) as unknown;
    if (value === null || typeof value !== 'object') return null;
    const { type, data } = value as { type?: unknown; data?: unknown };
    const hasData = data !== null && data !== undefined && (typeof data !== 'object' || Object.keys(data).length > 0);
    return typeof type === 'string' && hasData ? (value as DisplayItem) : null;
  } catch {
    return null;
  }
}
