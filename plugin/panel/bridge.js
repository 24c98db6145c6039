// bridge.js: the CINDERA page's guarded wrapper window.QZBridge over window.AndroidSynth, with a
// mock standing in when no native object exists (an ordinary desktop browser).
(function () {
  'use strict';
  var isMock = !window.AndroidSynth;

  function makeMock() {
    var log = function () {
      try { console.log.apply(console, ['[AndroidSynth mock]'].concat([].slice.call(arguments))); } catch (e) {}
    };
    var memory = [];
    var key = 'qzm1.mock.presets';
    function load() {
      try {
        var list = JSON.parse(window.localStorage.getItem(key) || '[]');
        return Array.isArray(list) ? list : [];
      } catch (e) { return memory.slice(); }
    }
    function store(list) {
      memory = list.slice();
      try { window.localStorage.setItem(key, JSON.stringify(list)); } catch (e) {}
    }
    var heldNotes = 0;
    var midi = 0;
    return {
      loadPreset: function (b64) { log('loadPreset', String(b64).length); return 'ok'; },
      noteOn: function (n, v) { log('noteOn', n, v); heldNotes++; },
      noteOff: function (n) { log('noteOff', n); heldNotes = Math.max(0, heldNotes - 1); },
      pitchBend: function (v) { log('pitchBend', v); },
      controlChange: function (cc, v) { log('controlChange', cc, v); },
      getStatus: function () {
        if (Math.random() < 0.02) midi++;
        return JSON.stringify({ voices: Math.min(8, heldNotes), midi: midi, midiDevices: ['Mock MIDI keyboard'],
                                sampleRate: 44100, latencyMs: 11.6 });
      },
      listPresets: function () { return JSON.stringify(load()); },
      savePreset: function (name, b64) {
        var list = load().filter(function (p) { return p.name !== name; });
        list.push({ name: name, b64: b64 });
        list.sort(function (x, y) { return x.name < y.name ? -1 : (x.name > y.name ? 1 : 0); });
        store(list);
        log('savePreset', name);
        return 'ok';
      },
      deletePreset: function (name) {
        store(load().filter(function (p) { return p.name !== name; }));
        log('deletePreset', name);
        return 'ok';
      },
      pickNmsv: function () {
        var input = document.createElement('input');
        input.type = 'file';
        input.accept = '.nmsv';
        input.style.display = 'none';
        input.addEventListener('change', function () {
          var file = input.files && input.files[0];
          var done = window.onNmsvPicked || function () {};
          if (!file) { done(null, 'No file chosen'); return; }
          var reader = new FileReader();
          reader.onerror = function () { done(null, 'Could not read the file'); };
          reader.onload = function () {
            var bytes = new Uint8Array(reader.result);
            var text = '';
            for (var i = 0; i < bytes.length; i += 8192)
              text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
            done(file.name, btoa(text));
          };
          reader.readAsArrayBuffer(file);
        });
        document.body.appendChild(input);
        input.click();
      },
      openSettings: function () { log('openSettings'); }
    };
  }

  var target = isMock ? makeMock() : window.AndroidSynth;

  // A missing or throwing native method never breaks the page.
  function call(method, args) {
    try {
      var fn = target[method];
      if (typeof fn !== 'function') return undefined;
      return fn.apply(target, args);
    } catch (e) {
      try { console.warn('bridge', method, e); } catch (ignored) {}
      return undefined;
    }
  }
  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }

  window.QZBridge = {
    isMock: isMock,
    loadPreset: function (b64) { return call('loadPreset', [b64]); },
    noteOn: function (n, v) { return call('noteOn', [n | 0, v | 0]); },
    noteOff: function (n) { return call('noteOff', [n | 0]); },
    pitchBend: function (v) { return call('pitchBend', [clamp(v | 0, 0, 16383)]); },
    controlChange: function (cc, v) { return call('controlChange', [cc | 0, clamp(v | 0, 0, 127)]); },
    getStatus: function () {
      var text = call('getStatus', []);
      if (typeof text !== 'string') return null;
      try { return JSON.parse(text); } catch (e) { return null; }
    },
    listPresets: function () {
      var text = call('listPresets', []);
      try {
        var list = JSON.parse(text);
        return Array.isArray(list) ? list : [];
      } catch (e) { return []; }
    },
    savePreset: function () { return call('savePreset', [].slice.call(arguments)); },
    deletePreset: function () { return call('deletePreset', [].slice.call(arguments)); },
    pickNmsv: function () { return call('pickNmsv', [].slice.call(arguments)); },
    openSettings: function () { return call('openSettings', [].slice.call(arguments)); }
  };
})();
