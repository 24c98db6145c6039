// The rule the shell's link.open applies before it hands an address to the system's browser,
// kept here too so that a view leaves out a link the shell would refuse.

const MAX_LINK = 2048;

/**
 * Whether link.open takes the address: absolute http: or https: (scheme in any case, then "//"
 * and a host with an optional port of digits), at most 2048 characters, no user name or password,
 * no control characters (C0, DEL, C1) and no lone surrogates.
 */
export function pageLinkAllowed(url: unknown): url is string {
  if (typeof url !== 'string') return false;
  let length = 0;
  for (const ch of url) {
    const code = ch.codePointAt(0) as number;
    if (code < 0x20 || (code >= 0x7f && code <= 0x9f) || (code >= 0xd800 && code <= 0xdfff)) return false;
    if (++length > MAX_LINK) return false;
  }
  const lower = url.slice(0, 8).toLowerCase();
  const after = lower.startsWith('http://') ? 7 : lower.startsWith('https://') ? 8 : 0;
  if (after === 0) return false;
  const rest = url.slice(after);
  const end = rest.search(/[/?#]/);
  const authority = end < 0 ? rest : rest.slice(0, end);
  if (/[@\\ ]/.test(authority)) return false;
  let hostEnd: number;
  if (authority.startsWith('[')) {
    hostEnd = authority.indexOf(']');
    if (hostEnd <= 1) return false;
    hostEnd++;
  } else {
    hostEnd = authority.indexOf(':');
    if (hostEnd < 0) hostEnd = authority.length;
    if (hostEnd === 0) return false;
  }
  const port = authority.slice(hostEnd);
  return port === '' || /^:[0-9]+$/.test(port);
}
