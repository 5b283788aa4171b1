#pragma once
#include <string>

#include "engine/core/Behaviour.h"

namespace kelvra { class Node; class Text; }

namespace KelvraMatch {

// The windows around a level, found by name under "CanvasGlobal" (and the banners under
// "Canvas"). Minimal versions of what the level state machine opens: the targets banner, the
// complete and failed windows, pause, the level start window, the rating offer and a message box.
namespace LevelWindows {
void Build(kelvra::Node& scene);
void Open(const std::string& name);
void Close(const std::string& name);
bool IsOpen(const std::string& name);
void ShowMessage(const std::string& text);
void ShowBanner(const std::string& name, double seconds);
}  // namespace LevelWindows

// One window's behaviour: what it does when it opens, finishes opening and closes.
class LevelWindow : public kelvra::Behaviour {
 public:
  explicit LevelWindow(std::string windowName) : name_(std::move(windowName)) {}
  const std::string& windowName() const { return name_; }
  void CloseMenu();
 protected:
  void OnEnable() override;
 private:
  kelvra::Routine OpenCor();
  kelvra::Routine CompleteCor();
  std::string name_;
};

}  // namespace KelvraMatch
