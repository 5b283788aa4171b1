#pragma once

namespace kelvra {

// The installed package as the phone's package manager reports it. On this desktop build the
// package is the program itself, so the version code is a constant.
class PackageInfo {
 public:
  static constexpr int kVersionCode = 40;
  static int VersionCode() { return kVersionCode; }
};

}  // namespace kelvra
