// The stand-in front end: the smallest page that uses the shell's bridge. It shows which window
// it is in, calls startup_path and shows the reply, and lists the events it receives.

const init = (() => {
  const v = window.__tunvaleShell;
  try {
    delete window.__tunvaleShell;
  } catch {
    // left in place by a shell that made it fixed
  }
  if (!v || typeof v !== 'object' || v.version !== 1 || typeof v.label !== 'string' || typeof v.token !== 'string') {
    return null;
  }
  return { label: v.label, token: v.token, automation: v.automation === true };
})();

const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tunvale;
const received = [];
const listeners = [];

async function call(kind, name, args) {
  if (!init || !handler) throw new Error('The desktop shell is not available.');
  const reply = JSON.parse(await handler.postMessage(JSON.stringify({ v: 1, token: init.token, kind, name, args: args ?? {} })));
  if (Object.prototype.hasOwnProperty.call(reply, 'ok')) return reply.ok;
  throw reply.err;
}

Object.defineProperty(window, '__tunvaleDispatch', {
  value: (event, payloadText, target) => {
    if (typeof event !== 'string' || typeof payloadText !== 'string') return;
    let payload;
    try {
      payload = JSON.parse(payloadText);
    } catch {
      return;
    }
    received.push({ event, payload, target: typeof target === 'string' ? target : null });
    for (const l of listeners) l();
  },
  configurable: false,
  writable: false,
  enumerable: false,
});

if (init && init.automation) {
  Object.defineProperty(window, '__tunvaleAutomation', {
    value: Object.freeze({
      call: (kind, name, args) =>
        call(kind, name, args).then(
          (value) => ({ ok: true, value }),
          (reason) => ({ ok: false, reason: reason instanceof Error ? `Error: ${reason.message}` : reason }),
        ),
      received: () => received.map((e) => ({ ...e })),
    }),
    configurable: false,
    writable: false,
    enumerable: false,
  });
}

function row(list, term, value) {
  const dt = document.createElement('dt');
  dt.textContent = term;
  const dd = document.createElement('dd');
  dd.textContent = value;
  list.append(dt, dd);
  return dd;
}

const root = document.getElementById('root');
const page = document.createElement('main');
page.className = 'standin';
const title = document.createElement('h1');
title.textContent = 'TUNVALE';
const note = document.createElement('p');
note.className = 'note';
note.textContent = 'The stand-in page: the front end is not built into this program yet.';
const facts = document.createElement('dl');
row(facts, 'window', init ? init.label : '(no shell)');
const startup = row(facts, 'startup_path', '…');
const version = row(facts, 'app.version', '…');
const eventsTitle = document.createElement('h2');
eventsTitle.textContent = 'Events';
const events = document.createElement('ol');
page.append(title, note, facts, eventsTitle, events);
root.append(page);

listeners.push(() => {
  const e = received[received.length - 1];
  const li = document.createElement('li');
  li.textContent = `${e.event} ${JSON.stringify(e.payload)}`;
  events.append(li);
});

const show = (cell) => [
  (value) => {
    cell.textContent = JSON.stringify(value);
  },
  (reason) => {
    cell.textContent = `refused: ${reason instanceof Error ? reason.message : String(reason)}`;
  },
];
call('command', 'startup_path', {}).then(...show(startup));
call('shell', 'app.version', {}).then(...show(version));
