// libFuzzer target for the server's readers of outside text: the player-row statement
// reader, the form decoders (URL-encoded and multipart), the cookie reader and the stored-value checks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/core/Text.h"
#include "server/core/TimeText.h"
#include "server/http/FormDecoder.h"
#include "server/service/StatementReader.h"
#include "server/service/Validation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace kelvra::server;

  if (auto st = ReadPlayerStatement(text)) {
    // A statement that was read names a user, and only the boost, time and grant texts.
    if (st->kind == PlayerStatement::Kind::ReadRow && !st->text.empty()) __builtin_trap();
    IsBoostListText(st->text);
    IsGrantText(st->text);
    IsTimeText(st->text);
  }
  if (auto form = DecodeUrlEncodedForm(text)) {
    for (const auto& [name, value] : *form) {
      if (name.empty()) __builtin_trap();
      IsSpendDescription(value);
      IsEmailShape(value);
      HasOnlyNameChars(value.empty() ? std::string_view("x") : std::string_view(value));
    }
  }
  if (auto form = DecodeMultipartForm(text, "multipart/form-data; boundary=b"))
    for (const auto& [name, value] : *form)
      if (name.empty()) __builtin_trap();
  FindCookie(text, "kelvra_session");
  ParseInt(text, INT64_MIN + 1, INT64_MAX);
  if (IsValidUtf8(text)) Utf8Length(text);
  SplitN(text, ',', 3);
  return 0;
}
