// A value the page passes on to an argument the back end leaves open (an add-in's options, a
// change carried through, the stored view state, a plug-in's parameter id): checked to be JSON
// (what JSON.parse gives) on the way, so that nothing the text form would drop or change goes.

import type { JsonValue } from '../generated/commands';

/** The value itself when it is a JSON value; a TypeError naming the first place that is not. */
export function jsonValue(value: unknown, at = 'value'): JsonValue {
  if (value === null || typeof value === 'string' || typeof value === 'boolean') return value;
  if (typeof value === 'number') {
    if (Number.isFinite(value)) return value;
    throw new TypeError(`${at} is not a finite number`);
  }
  if (Array.isArray(value)) return value.map((item, i) => jsonValue(item, `${at}[${i}]`));
  return jsonRecord(value, at);
}

/** A plain object of JSON values (members left undefined are left out, as the text form leaves them). */
export function jsonRecord(value: unknown, at = 'value'): { [key: string]: JsonValue } {
  if (typeof value !== 'object' || value === null || Object.getPrototypeOf(value) !== Object.prototype) throw new TypeError(`${at} is not a JSON value`);
  const out: { [key: string]: JsonValue } = {};
  for (const [key, item] of Object.entries(value)) if (item !== undefined) out[key] = jsonValue(item, `${at}.${key}`);
  return out;
}
