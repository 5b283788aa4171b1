// Page functions the program calls, linked with --js-library: they replace emscripten's own of the
// same name.
mergeInto(LibraryManager.library, {
  // Canvas pixels per CSS pixel, which SDL sizes the canvas by: bridge.js caps the device's ratio
  // (Module.kelvraPixelRatio), so a phone with a dense screen draws fewer pixels.
  emscripten_get_device_pixel_ratio: function () {
    return Module.kelvraPixelRatio ? Module.kelvraPixelRatio() : (window.devicePixelRatio || 1);
  },
});
