#include "scenes/SceneRegistry.h"
#include "ui/SharedOverlays.h"

namespace KelvraMatch {

// Placeholder frame until the main menu lands.
void BuildLoginScene(kelvra::Node& root) {
  kelvra::Node& scene = root.AddChild("LoginScene");
  BuildSharedOverlays(scene);
}

}  // namespace KelvraMatch
