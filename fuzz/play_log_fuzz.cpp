// libFuzzer target for the play log reader (its text comes from the network): any text is either
// refused, or read into a log whose own text is the input byte for byte and whose inputs keep the
// log's rules.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "board/PlayLog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace KelvraMatch;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  PlayLog log;
  if (ParsePlayLog(text, log)) {
    if (!log.inputs().empty() || log.Text() != PlayLog::kVersion) std::abort();
    return 0;
  }
  if (log.Text() != text || log.Text().size() > PlayLog::kMaxBytes || log.truncated()) std::abort();
  std::int64_t last = 0;
  for (const PlayInput& in : log.inputs()) {
    if (in.timeMs < last || in.timeMs > PlayLog::kMaxTimeMs) std::abort();
    last = in.timeMs;
    for (const PlayCell& c : in.cells)
      if (c.col < 0 || c.row < 0 || c.col >= PlayLog::kMaxSide || c.row >= PlayLog::kMaxSide) std::abort();
    if (in.kind == PlayInputKind::Chain && in.cells.size() < 3) std::abort();
  }
  PlayLog again;
  if (ParsePlayLog(log.Text(), again) || again.inputs() != log.inputs()) std::abort();
  return 0;
}
