// The page's side of the game (linked in front of kelvra-match.js with --pre-js): the data folder
// in IndexedDB, the phone's keyboard for the game's text fields, the canvas's pixel ratio, sound
// unlocked by the first touch, and the sound paused while the page is hidden.
// The game's side is app/web/PageBridge.cpp.

// ---- the data folder: /data (XDG_DATA_HOME) lives in IndexedDB.
// Mounted and read back before main runs, so the game reads the saved preferences at start.
// Every file the game writes is copied back at once (one copy at a time; writes made meanwhile go
// with the next), and once more when the page is hidden or closed.
Module.kelvraStorage = (function () {
  var busy = false, again = false, dirty = false;
  function save() {
    if (busy) { again = true; return; }
    busy = true; again = false; dirty = false;
    FS.syncfs(false, function (err) {
      busy = false;
      if (err) { dirty = true; console.warn('storage: the saved data could not be written: ' + err); }
      if (again) save();
    });
  }
  return {
    written: function () { dirty = true; save(); },
    saveIfNeeded: function () { if (dirty || again) save(); },
    mount: function () {
      FS.mkdirTree('/data');
      FS.mount(IDBFS, {}, '/data');
      ENV.XDG_DATA_HOME = '/data';
      addRunDependency('kelvra-storage');
      FS.syncfs(true, function (err) {
        if (err) console.warn('storage: the saved data could not be read: ' + err);
        removeRunDependency('kelvra-storage');
      });
    }
  };
})();
Module.preRun = [].concat(Module.preRun || [], [function () { Module.kelvraStorage.mount(); }]);

// ---- sound: browsers start the audio only after a touch, a click or a key.
function kelvraAudioContext() {
  return Module.SDL2 && Module.SDL2.audioContext;
}
Module.kelvraResumeAudio = function () {
  var ctx = kelvraAudioContext();
  if (ctx && ctx.state !== 'running' && document.visibilityState !== 'hidden') ctx.resume();
};
['pointerdown', 'touchend', 'mousedown', 'keydown'].forEach(function (type) {
  window.addEventListener(type, function () {
    // A gesture lets the game open its sound (held until the first: PageBridge.cpp).
    if (Module._kelvra_page_gesture) Module._kelvra_page_gesture();
    Module.kelvraResumeAudio();
  }, true);
});

// ---- page hidden: the game pauses (PageBridge.cpp), the sound stops, the data is saved.
function kelvraPageHidden() {
  var ctx = kelvraAudioContext();
  if (ctx && ctx.state === 'running') ctx.suspend();
  Module.kelvraStorage.saveIfNeeded();
}
document.addEventListener('visibilitychange', function () {
  if (document.visibilityState === 'hidden') kelvraPageHidden();
  else Module.kelvraResumeAudio();
});
window.addEventListener('pagehide', kelvraPageHidden);

// ---- the frame loop: a step per animation frame while anything moves; while nothing does, the
// game says how long until its next step is due, and the page sleeps on a timer until then (no
// animation frames at all) or until input arrives, which wakes it at the next animation frame.
Module.kelvraLoop = (function () {
  var timer = 0, frameAsked = false;
  function frame() {
    frameAsked = false;
    var waitMs = Module._kelvra_page_frame();
    if (waitMs < 0) return;  // the program has ended
    // A wait shorter than a frame or two is kept on animation frames. A longer one (a calm or an
    // idle screen) ends in a step of its own, not on an animation frame: most such steps draw
    // nothing, and an animation frame asked for makes the browser run its whole frame machinery.
    if (waitMs < 40) ask();
    else timer = setTimeout(function () { timer = 0; frame(); }, waitMs);
  }
  function ask() {
    if (frameAsked) return;
    frameAsked = true;
    requestAnimationFrame(frame);
  }
  function wake() {
    if (!timer) return;
    clearTimeout(timer);
    timer = 0;
    ask();
  }
  ['pointerdown', 'pointermove', 'pointerup', 'touchstart', 'touchmove', 'touchend', 'mousedown', 'mouseup',
   'keydown', 'keyup', 'input', 'compositionend', 'wheel', 'resize', 'focus', 'visibilitychange', 'online'].forEach(function (type) {
    window.addEventListener(type, wake, { capture: true, passive: true });
  });
  return { start: ask, wake: wake };
})();

// ---- the canvas fills the page inside the safe area (page.css); SDL sizes its pixels as that
// size times the pixel ratio below (the window is high-DPI and resizable). The device's ratio, but at most 2
// and at most about 1080 x 1920 pixels in all: a phone's 3x screen would make every frame draw
// 3 million pixels; the compositor scales the canvas to the screen, and the game draws its text at
// the canvas's own resolution, so it stays sharp.
Module.kelvraPixelRatio = function () {
  var ratio = Math.min(window.devicePixelRatio || 1, 2);
  var r = Module.canvas ? Module.canvas.getBoundingClientRect() : null;
  if (r && r.width > 0 && r.height > 0) ratio = Math.min(ratio, Math.sqrt(1080 * 1920 / (r.width * r.height)));
  return Math.max(ratio, 1);
};

// ---- pieces of the game's picture shown over its canvas: a frame that changes only a small part
// (a pulsing hint) puts that part into a small canvas of its own there, so the browser takes in
// that small canvas instead of the whole game canvas (PageBridge.cpp, SdlRenderer::PartShower).
// Coordinates are the game canvas's pixels; a frame drawn whole drops the pieces.
Module.kelvraPieces = (function () {
  var box = null, pieces = [];
  function place(c, sx, sy, sw, sh) {
    var r = Module.canvas.getBoundingClientRect();
    var f = r.width / Module.canvas.width;
    c.style.left = (r.left + sx * f) + 'px';
    c.style.top = (r.top + sy * f) + 'px';
    c.style.width = (sw * f) + 'px';
    c.style.height = (sh * f) + 'px';
  }
  return {
    show: function (slot, sx, sy, sw, sh, x, y, w, h, ptr) {
      if (!box) {
        box = document.createElement('div');
        box.id = 'kelvra-pieces';
        document.body.appendChild(box);
      }
      var p = pieces[slot];
      if (!p || p.sx !== sx || p.sy !== sy || p.sw !== sw || p.sh !== sh) {
        if (p) box.removeChild(p.canvas);
        var c = document.createElement('canvas');
        c.width = sw;
        c.height = sh;
        var look = { position: 'fixed', pointerEvents: 'none', margin: '0', padding: '0', border: '0' };
        for (var name in look) c.style[name] = look[name];
        place(c, sx, sy, sw, sh);
        box.appendChild(c);
        p = pieces[slot] = { canvas: c, ctx: c.getContext('2d'), sx: sx, sy: sy, sw: sw, sh: sh };
      }
      var pixels = new Uint8ClampedArray(HEAPU8.buffer, ptr, w * h * 4).slice();
      p.ctx.putImageData(new ImageData(pixels, w, h), x - sx, y - sy);
    },
    clear: function () {
      for (var i = 0; i < pieces.length; ++i) if (pieces[i]) box.removeChild(pieces[i].canvas);
      pieces = [];
    }
  };
})();

// ---- the network is back (after an offline start, say): what waits for it is tried at once.
window.addEventListener('online', function () { if (Module._kelvra_page_online) Module._kelvra_page_online(); });

// ---- a phone held sideways shows the "turn your phone" screen (page.css); the game pauses
// meanwhile, as while the page is hidden.
// (PageBridge.cpp asks once the game has started, then each change is told.)
Module.kelvraSideways = (function () {
  var sideways = window.matchMedia('(orientation: landscape) and (max-height: 540px)');
  function tell() { if (Module._kelvra_page_sideways) Module._kelvra_page_sideways(sideways.matches ? 1 : 0); }
  sideways.addEventListener('change', tell);
  return { tell: tell };
})();

// ---- the phone's keyboard: a hidden text box takes the focus when a touch lands on one of the
// game's text fields (inside the touch, or the phone shows no keyboard), and passes what is typed
// to the field; it lets go when the field is left. Tests type with a tap on the field, then
// DevTools' Input.insertText (or key events) into the focused box.
Module.kelvraKeyboard = (function () {
  var SENTINEL = '\u200b';  // one character in the box, so that Backspace has something to delete
  var box = document.createElement('input');
  box.id = 'kelvra-keyboard';
  box.type = 'text';
  box.setAttribute('autocorrect', 'off');
  box.setAttribute('autocapitalize', 'off');
  box.setAttribute('spellcheck', 'false');
  box.setAttribute('aria-hidden', 'true');
  box.setAttribute('enterkeyhint', 'go');
  // Out of sight but not display:none (that cannot take the focus); 16px stops phones zooming in.
  // At the top: a box under the keyboard would make the browser pan the page to show its caret.
  // (Set property by property: a strict Content-Security-Policy refuses style attributes.)
  var look = { position: 'fixed', left: '0', top: '0', width: '1px', height: '1px', opacity: '0', border: '0',
    padding: '0', fontSize: '16px', pointerEvents: 'none', background: 'transparent', color: 'transparent',
    caretColor: 'transparent' };
  for (var name in look) box.style[name] = look[name];
  var composing = false;
  var KEY = { Backspace: 1, Enter: 2, Tab: 3, Escape: 4 };

  function reset() { box.value = SENTINEL; box.setSelectionRange(1, 1); }
  function key(code) { Module._kelvra_page_key(code); }
  function flush() {
    if (composing) return;
    var v = box.value;
    if (v.indexOf(SENTINEL) !== 0) {
      key(KEY.Backspace);  // the sentinel went: one character back
      v = v.replace(SENTINEL, '');
    } else {
      v = v.slice(SENTINEL.length);
    }
    v = v.replace(/[\r\n]/g, '');
    if (v) {
      // Into the game's own buffer, as UTF-8 (a longer paste is cut at the buffer's end).
      var bytes = new TextEncoder().encode(v);
      var at = Module._kelvra_page_text_buffer(), room = Module._kelvra_page_text_room();
      var n = Math.min(bytes.length, room);
      HEAPU8.set(bytes.subarray(0, n), at);
      Module._kelvra_page_text(n);
    }
    reset();
  }
  box.addEventListener('compositionstart', function () { composing = true; });
  box.addEventListener('compositionend', function () { composing = false; flush(); });
  box.addEventListener('input', flush);
  box.addEventListener('keydown', function (e) {
    // The game's own key handling (SDL's, on the window) must not see these keys twice.
    e.stopPropagation();
    if (e.key === 'Enter') { e.preventDefault(); key(KEY.Enter); }
    else if (e.key === 'Tab') { e.preventDefault(); key(KEY.Tab); }
    else if (e.key === 'Escape') { e.preventDefault(); key(KEY.Escape); }
    else if (e.key === 'Backspace' && box.value === SENTINEL) { e.preventDefault(); key(KEY.Backspace); }
  });
  ['keyup', 'keypress'].forEach(function (type) {
    box.addEventListener(type, function (e) { e.stopPropagation(); });
  });

  function attach() { if (!box.parentNode) document.body.appendChild(box); }
  // A touch (or click) on a text field focuses the box within the gesture.
  function onTouch(e) {
    if (!Module._kelvra_page_field_at || !Module.canvas) return;
    var point = e.changedTouches ? e.changedTouches[0] : e;
    var r = Module.canvas.getBoundingClientRect();
    var kind = Module._kelvra_page_field_at(point.clientX - r.left, point.clientY - r.top);
    if (kind) show(kind);
  }
  // The field's kind (PageBridge.cpp FieldKind): the box's type, the phone's keyboard (an e-mail
  // one for an address: inputmode, as an email box cannot keep its caret where the game wants it)
  // and what the browser's password manager may fill in.
  var KINDS = { 1: ['text', 'text', 'off'], 2: ['password', 'text', 'current-password'],
    3: ['password', 'text', 'new-password'], 4: ['text', 'email', 'email'], 5: ['text', 'text', 'username'] };
  function show(kind) {
    var k = KINDS[kind] || KINDS[1];
    attach();
    box.type = k[0];
    box.setAttribute('inputmode', k[1]);
    box.setAttribute('autocomplete', k[2]);
    if (document.activeElement !== box) { box.focus({ preventScroll: true }); reset(); }
  }
  function hide() { if (document.activeElement === box) box.blur(); }
  window.addEventListener('touchend', onTouch, true);
  window.addEventListener('mouseup', onTouch, true);
  return { show: show, hide: hide, box: box };
})();
