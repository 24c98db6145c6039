// A Storage kept in memory for tests, whose reads or writes can be made to fail.

export class MemoryStorage implements Storage {
  private map = new Map<string, string>();
  failReads = false;
  failWrites = false;
  writes = 0;

  get length(): number {
    return this.map.size;
  }
  clear(): void {
    this.map.clear();
  }
  getItem(key: string): string | null {
    if (this.failReads) throw new Error('storage unavailable');
    return this.map.get(key) ?? null;
  }
  key(index: number): string | null {
    return [...this.map.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.map.delete(key);
  }
  setItem(key: string, value: string): void {
    if (this.failWrites) throw new Error('quota exceeded');
    this.writes++;
    this.map.set(key, String(value));
  }
}
