// No text from the back end or a remote site may become markup: the front end's sources use none
// of the calls that parse markup.

import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const here = path.dirname(fileURLToPath(import.meta.url));
// Spelled in pieces so that this file does not name them itself.
const forbidden = [['inner', 'HTML'], ['insertAdjacent', 'HTML'], ['dangerously', 'SetInnerHTML'], ['document', '.write'], ['outer', 'HTML']].map((p) => p.join(''));

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name);
    if (statSync(full).isDirectory()) return sources(full);
    return /\.(ts|tsx)$/.test(name) ? [full] : [];
  });
}

export function markupSinks(text: string): string[] {
  return forbidden.filter((word) => text.includes(word));
}

describe('markup sinks', () => {
  it.each(forbidden)('finds %s', (word) => {
    expect(markupSinks(`x.${word} = y`)).toContain(word);
  });

  it('none in the front end', () => {
    const found = sources(here).flatMap((file) => markupSinks(readFileSync(file, 'utf8')).map((w) => `${path.relative(here, file)}: ${w}`));
    expect(found).toEqual([]);
  });
});
