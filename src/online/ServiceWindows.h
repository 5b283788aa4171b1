#pragma once
#include <functional>
#include <string>

namespace KelvraMatch::online {

// The two shared windows that service calls use: the waiting screen and the connection-problem
// window with Retry (no Exit action).
void ShowWaitingScreen(bool show);
void ShowConnectionProblem(const std::string& message, std::function<void()> retry);

}  // namespace KelvraMatch::online
