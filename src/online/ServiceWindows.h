#pragma once
#include <functional>
#include <string>

namespace KelvraMatch::online {

// The two shared windows that service calls use: the waiting screen and the connection-problem
// window.
void ShowWaitingScreen(bool show);
// Opens the connection-problem window for one failure: retry repeats what failed, wayOut (may be
// none) is that failure's own Exit. While the window is open for earlier failures it stands for
// all of them: Retry repeats every pending retry, Exit runs every pending way out and abandons
// the rest, so no failure rebinds another's buttons. The text is that of the latest failure with
// a way out (it tells the player what Exit does), else the latest. A failure retryByItself (the
// game cannot go on without it) is not abandoned by Exit: it is retried by itself behind the
// offline notice, and while that notice is up such failures are retried without the window.
void ShowConnectionProblem(const std::string& message, std::function<void()> retry,
                           std::function<void()> wayOut = nullptr, bool retryByItself = false);
// A reply came: the offline notice goes.
void ConnectionWorks();

}  // namespace KelvraMatch::online
