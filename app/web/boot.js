// Sets up the game module before kelvra-match.js loads. A file of its own, not inline script:
// the server's Content-Security-Policy runs the page's own script files only.
var statusBox = document.getElementById('status');
var canvas = document.getElementById('canvas');
canvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });
var Module = {
  canvas: canvas,
  arguments: ['--server', location.origin],
  // "#frame-stats": the game logs its frame times (and when its first frame was drawn).
  preRun: [function () { if (location.hash === '#frame-stats') ENV.KELVRA_FRAME_STATS = '1'; }],
  setStatus: function (text) {
    statusBox.textContent = text || '';
    statusBox.style.display = text ? 'block' : 'none';
  },
  onAbort: function () { statusBox.textContent = 'The game stopped unexpectedly. Reload the page to start again.'; statusBox.style.display = 'block'; },
  print: function (text) { console.log(text); },
  printErr: function (text) { console.warn(text); }
};
Module.setStatus('Loading…');
