#pragma once
#include "engine/core/Node.h"

namespace KelvraMatch {

// Adds the waiting screen and the connection-problem window that every scene sending requests
// holds, on top of everything else in the scene.
void BuildSharedOverlays(kelvra::Node& sceneRoot);

}  // namespace KelvraMatch
