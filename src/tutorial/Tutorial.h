#pragma once
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"

namespace kelvra { class Image; class Text; }

namespace KelvraMatch {

// The page viewer of the tutorial window: Back and Next turn the pages, stopping at the first
// and the last.
class Tutorial : public kelvra::Behaviour {
 public:
  std::vector<std::string> sprites;   // page images
  std::vector<std::string> captions;  // one line under each page (optional)
  kelvra::Image* image = nullptr;
  kelvra::Text* caption = nullptr;
  int i = 0;

  void Next();
  void Back();
  void SetImage();

  // The pages of the game: chains, striped pieces, stars (generated pictures).
  static void AddDefaultPages(Tutorial& tutorial);
  static void EnsureDefaultPage(const std::string& name);

 protected:
  void OnEnable() override { SetImage(); }
};

}  // namespace KelvraMatch
