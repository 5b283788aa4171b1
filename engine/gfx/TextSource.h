#pragma once
#include <string>

namespace kelvra {

// A component that shows text (labels, input fields). Test scripts and tools read what is on screen
// through it without knowing the concrete widget.
class TextSource {
 public:
  virtual ~TextSource() = default;
  virtual std::string CurrentText() const = 0;
};

}  // namespace kelvra
