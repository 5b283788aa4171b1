// Keeps this build's files for an offline start (sw.js), registered once the game has started,
// when the page has fetched them all. Browsers allow a service worker on https and on loopback
// only; elsewhere the page simply loads from the network each time.
window.kelvraKeepOffline = function () {
  if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
  navigator.serviceWorker.register('sw.js').catch(function (e) { console.warn('offline cache: ' + e); });
};
