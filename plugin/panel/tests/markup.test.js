'use strict';
// The page scripts never turn a name or a text into markup: every script of the panel pages (each
// .js file of plugin/panel, and any inline script of its .html files) is searched for the ways a
// text becomes markup. innerHTML and outerHTML may be set, and insertAdjacentHTML,
// createContextualFragment and parseFromString called, only with a constant string; srcdoc and
// document.write are not used at all.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const panel = path.join(__dirname, '..');

// The ranges of comments and of quoted texts, found by one scan.
function commentRanges(source) {
  const ranges = [];
  let i = 0;
  let quote = null;
  let opened = 0;
  while (i < source.length) {
    const c = source[i];
    if (quote) {
      if (c === '\\') { i += 2; continue; }
      if (c === quote) { quote = null; ranges.push([opened, i + 1]); }
      i++;
      continue;
    }
    if (c === '"' || c === "'" || c === '`') { quote = c; opened = i; i++; continue; }
    if (c === '/' && source[i + 1] === '/') {
      const end = source.indexOf('\n', i);
      ranges.push([i, end < 0 ? source.length : end]);
      i = end < 0 ? source.length : end;
      continue;
    }
    if (c === '/' && source[i + 1] === '*') {
      const end = source.indexOf('*/', i + 2);
      ranges.push([i, end < 0 ? source.length : end + 2]);
      i = end < 0 ? source.length : end + 2;
      continue;
    }
    i++;
  }
  return ranges;
}

const LITERAL = String.raw`(?:'[^'\\\n]*'|"[^"\\\n]*"|\x60[^\x60$\\]*\x60)`;
const SINKS = [
  // [what, pattern of the use, pattern the text after it must match to be allowed]
  ['innerHTML', /(?:\.innerHTML|\[\s*['"`]innerHTML['"`]\s*\])\s*\+?=(?!=)/g, new RegExp('^\\s*' + LITERAL + '\\s*(?:[;,)\\n]|$)')],
  ['outerHTML', /(?:\.outerHTML|\[\s*['"`]outerHTML['"`]\s*\])\s*\+?=(?!=)/g, new RegExp('^\\s*' + LITERAL + '\\s*(?:[;,)\\n]|$)')],
  ['insertAdjacentHTML', /\binsertAdjacentHTML\s*\(/g, new RegExp('^\\s*[^,()]*,\\s*' + LITERAL + '\\s*\\)')],
  ['createContextualFragment', /\bcreateContextualFragment\s*\(/g, new RegExp('^\\s*' + LITERAL + '\\s*\\)')],
  ['parseFromString', /\bparseFromString\s*\(/g, new RegExp('^\\s*' + LITERAL + '\\s*,')],
  ['document.write', /\b(?:document\s*\.\s*)?write(?:ln)?\s*\(/g, null],
  ['srcdoc', /\.srcdoc\s*=(?!=)/g, null],
];

// The uses of markup sinks that are not allowed, as "what at line N".
function markupFaults(source) {
  const comments = commentRanges(source);
  const inComment = (at) => comments.some(([a, b]) => at >= a && at < b);
  const faults = [];
  for (const [what, use, allowed] of SINKS) {
    use.lastIndex = 0;
    for (let m = use.exec(source); m; m = use.exec(source)) {
      if (inComment(m.index)) continue;
      // A method of this name on some other object (a stream's write) is not document.write.
      if (what === 'document.write' && !/^document/.test(m[0]) && !/\bdocument\s*$/.test(source.slice(Math.max(0, m.index - 40), m.index).replace(/\.\s*$/, ''))) continue;
      const rest = source.slice(m.index + m[0].length, m.index + m[0].length + 400);
      if (allowed && allowed.test(rest)) continue;
      faults.push(what + ' at line ' + (source.slice(0, m.index).split('\n').length));
    }
  }
  return faults;
}

// The page scripts: every .js file in the panel folder, and the inline scripts of its pages.
function pageScripts() {
  const out = [];
  for (const name of fs.readdirSync(panel).sort()) {
    const file = path.join(panel, name);
    if (!fs.statSync(file).isFile()) continue;
    if (name.endsWith('.js')) out.push([name, fs.readFileSync(file, 'utf8')]);
    if (name.endsWith('.html')) {
      const html = fs.readFileSync(file, 'utf8');
      let k = 0;
      for (const m of html.matchAll(/<script(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/gi)) out.push([name + ' script ' + ++k, m[1]]);
      // Inline handlers are markup-made script too.
      if (/\son[a-z]+\s*=/i.test(html.replace(/<script[\s\S]*?<\/script>/gi, ''))) out.push([name, 'document.write(inline handler)']);
    }
  }
  return out;
}

test('the check finds every way a text becomes markup, and passes constant markup and comments', () => {
  const allowed = [
    "el.innerHTML = '';",
    'el.innerHTML = "<b>fixed</b>";',
    'el.textContent = name;',
    '// el.innerHTML = name;',
    '/* el.insertAdjacentHTML("beforeend", name) */',
    "el.insertAdjacentHTML('beforeend', '<hr>');",
    "const s = 'el.innerHTML = name';",
    'if (el.innerHTML == name) {}',
    'stream.write(chunk);',
    "doc.createRange().createContextualFragment('<i></i>');",
    "new DOMParser().parseFromString('<p></p>', 'text/html');",
  ];
  for (const source of allowed) assert.deepEqual(markupFaults(source), [], source);
  const refused = [
    ['el.innerHTML = name;', 'innerHTML'],
    ["el.innerHTML += '<b>' + name + '</b>';", 'innerHTML'],
    ['el.innerHTML = `<b>${name}</b>`;', 'innerHTML'],
    ["el['innerHTML'] = text;", 'innerHTML'],
    ['el.outerHTML = text;', 'outerHTML'],
    ["el.insertAdjacentHTML('beforeend', text);", 'insertAdjacentHTML'],
    ["el.insertAdjacentHTML('beforeend', '<b>' + text);", 'insertAdjacentHTML'],
    ["document.write('<p>');", 'document.write'],
    ['document.writeln(text);', 'document.write'],
    ['window.document . write(text);', 'document.write'],
    ['range.createContextualFragment(html);', 'createContextualFragment'],
    ["new DOMParser().parseFromString(text, 'text/html');", 'parseFromString'],
    ['frame.srcdoc = page;', 'srcdoc'],
  ];
  for (const [source, what] of refused) assert.deepEqual(markupFaults(source), [what + ' at line 1'], source);
  assert.deepEqual(markupFaults('a();\n\nb.innerHTML = x;'), ['innerHTML at line 3']);
});

test('no page script turns a name or a text into markup', () => {
  const scripts = pageScripts();
  const names = scripts.map(([name]) => name);
  for (const known of ['ui.js', 'bridge.js', 'desktop_shim.js', 'qz_core.js', 'panel_model.js', 'factory.js']) {
    assert.ok(names.includes(known), known + ' is among the page scripts searched');
  }
  for (const [name, source] of scripts) assert.deepEqual(markupFaults(source), [], name);
});

module.exports = { markupFaults };
