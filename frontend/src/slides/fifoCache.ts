// A bounded cache that forgets its oldest entry first; a hit does not renew an
// entry. Shared by the slide text conversions of every window.

export class FifoCache<V> {
  private readonly entries = new Map<string, V>();
  constructor(private readonly capacity: number) {}
  get(key: string): V | undefined {
    return this.entries.get(key);
  }
  has(key: string): boolean {
    return this.entries.has(key);
  }
  set(key: string, value: V): void {
    if (this.entries.has(key)) return;
    if (this.entries.size >= this.capacity) this.entries.delete(this.entries.keys().next().value as string);
    this.entries.set(key, value);
  }
  get size(): number {
    return this.entries.size;
  }
}

/** Converted slide texts kept per window. */
export const SLIDE_TEXT_CACHE_SIZE = 256;
