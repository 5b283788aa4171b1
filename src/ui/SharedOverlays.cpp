#include "ui/SharedOverlays.h"

namespace KelvraMatch {

// Placeholder until the overlays land.
void BuildSharedOverlays(kelvra::Node&) {}

}  // namespace KelvraMatch
