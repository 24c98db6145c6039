// The command palette's search: which entries a query finds and in what order.

export const PALETTE_SHOWN = 12;

interface Searchable {
  label: string;
  words: string;
}

/** The query as lower-case words. */
export function queryWords(query: string): string[] {
  return query.toLowerCase().split(/\s+/).filter((w) => w !== '');
}

/** The runs of letters, digits and "%" of a text. */
export function tokensOf(text: string): string[] {
  return text.toLowerCase().match(/[\p{L}\p{N}%]+/gu) ?? [];
}

function matchesWords(entry: Searchable, words: readonly string[]): boolean {
  const text = `${entry.label} ${entry.words}`.toLowerCase();
  const tokens = tokensOf(text);
  return words.every((w) => tokens.some((t) => t.startsWith(w)) || ([...w].length >= 3 && text.includes(w)));
}

/**
 * The entries a query finds, at most 12: those whose label starts with the first word, then those
 * with a label word starting with it, then the rest, each in list order. No words: every entry.
 */
export function searchPalette<T extends Searchable>(entries: readonly T[], query: string, shown = PALETTE_SHOWN): T[] {
  const words = queryWords(query);
  if (words.length === 0) return entries.slice(0, shown);
  const first = words[0]!;
  const rank = (entry: T) => {
    const label = entry.label.toLowerCase();
    if (label.startsWith(first)) return 0;
    return tokensOf(label).some((t) => t.startsWith(first)) ? 1 : 2;
  };
  return entries
    .map((entry, index) => ({ entry, index }))
    .filter(({ entry }) => matchesWords(entry, words))
    .map((e) => ({ ...e, rank: rank(e.entry) }))
    .sort((a, b) => a.rank - b.rank || a.index - b.index)
    .slice(0, shown)
    .map((e) => e.entry);
}
