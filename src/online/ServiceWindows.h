#pragma once
#include <functional>
#include <string>

namespace KelvraMatch::online {

// The two shared windows that service calls use: the waiting screen and the connection-problem
// window with Retry (no Exit action).
void ShowWaitingScreen(bool show);
// Opens the connection-problem window. When it is already open for an earlier failure, Retry
// repeats every failed request it stands for, not only the latest one, so no operation is lost
// when several fail together (the start-up's configuration download and tournament list).
void ShowConnectionProblem(const std::string& message, std::function<void()> retry);

}  // namespace KelvraMatch::online
