#pragma once

namespace kelvra {

// Makes the services a run reaches through Instance() on this thread, where none lives yet: the
// preferences and the credential store (memory only until the program opens them on its data
// folder), the server clock and the HTTP client that feeds it. The program calls it at start, a
// test's engine and the bot when they are made; they live until the process ends.
void MakeRunServices();

}  // namespace kelvra
