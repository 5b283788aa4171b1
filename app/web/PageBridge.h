#pragma once

namespace kelvra {
class Application;
}

namespace KelvraMatch {

// The game's side of the page (app/web/bridge.js): the hidden text box that brings up the phone's
// keyboard for the focused text field, and the pause while the page is hidden.
void InstallPageBridge(kelvra::Application& app);
// Hands the frame loop to the page (bridge.js calls kelvra_page_frame) and leaves main without
// ending the program.
[[noreturn]] void RunPageLoop();

}  // namespace KelvraMatch
