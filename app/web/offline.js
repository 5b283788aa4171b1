// Keeps this build's files for an offline start (sw.js). Browsers allow a service worker on https
// and on loopback only; elsewhere the page simply loads from the network each time.
if ('serviceWorker' in navigator && window.isSecureContext) {
  window.addEventListener('load', function () {
    navigator.serviceWorker.register('sw.js').catch(function (e) { console.warn('offline cache: ' + e); });
  });
}
