#include "scenes/SceneRegistry.h"
#include "ui/SharedOverlays.h"

namespace KelvraMatch {

// Placeholder until the board lands.
void BuildGameScene(kelvra::Node& root) {
  kelvra::Node& scene = root.AddChild("GameScene");
  BuildSharedOverlays(scene);
}

void BuildTournamentScene(kelvra::Node& root) {
  kelvra::Node& scene = root.AddChild("TournamentScene");
  BuildSharedOverlays(scene);
}

}  // namespace KelvraMatch
