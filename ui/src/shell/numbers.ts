// Numbers as the read-outs write them: a negative value carries the minus sign "−" (U+2212), as
// the meters do, never a hyphen; a value that rounds to zero reads without a sign.

/** `value` with `digits` decimals: "−32.9", "4.0", and "0.0" for −0.04. */
export function fixedText(value: number, digits = 1): string {
  const text = value.toFixed(digits);
  // A value rounding to zero keeps toFixed's "-0.0": drop its sign.
  if (Number(text) === 0) return text.replace('-', '');
  return text.replace('-', '−');
}
