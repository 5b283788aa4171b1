#pragma once
#include <string>

namespace kelvra { class Node; }

namespace KelvraMatch {

class LevelManager;

// The windows around a level, each with its AnimationManager: under "CanvasGlobal" the start,
// pause, settings, complete, failed, restart-offer, shop, information, tutorial, reward, rating
// and message windows; under "Canvas" the targets banner, the praise banners and "MenuGameOver".
namespace LevelWindows {
void Build(kelvra::Node& scene);
// The window controller's Open, Close and IsOpen by window name.
void Open(const std::string& name);
void Close(const std::string& name);
bool IsOpen(const std::string& name);
}  // namespace LevelWindows

// What the loaded level asks for, in a few words ("Reach 1150 points").
std::string GoalText(const LevelManager& level);

}  // namespace KelvraMatch
