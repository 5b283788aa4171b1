/*
 * Holds the one shared options object, built with its defaults on the first call.
 */
#include "common/LaunchOptions.h"

namespace KelvraMatch {

LaunchOptions& LaunchOptions::Current() {
  static LaunchOptions options;
  return options;
}

}  // namespace KelvraMatch
