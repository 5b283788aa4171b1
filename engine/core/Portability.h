#pragma once
// The few places where the toolchains this code is built with differ (native GCC/Clang with
// libstdc++, and emscripten's older libc++ for the browser). Everything else uses the standard
// library directly.
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>

#if __has_include(<coroutine>)
#include <coroutine>
namespace kelvra::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace kelvra::coro
#else
#include <experimental/coroutine>
namespace kelvra::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace kelvra::coro
#endif

namespace kelvra {

namespace detail {
// Floating-point from_chars over strtod, with from_chars' rules: no leading space or '+', no hex
// ("0x1" reads as 0 followed by other text), the "C" number format.
template <typename T>
std::from_chars_result FloatFromChars(const char* first, const char* last, T& value) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  if (p == last || *p == '+' || *p == ' ' || (*p >= '\t' && *p <= '\r'))
    return {first, std::errc::invalid_argument};
  const bool hex = last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  const std::string text(first, hex ? p + 1 : last);
  char* end = nullptr;
  errno = 0;
  T parsed;
  if constexpr (std::is_same_v<T, float>) parsed = std::strtof(text.c_str(), &end);
  else if constexpr (std::is_same_v<T, double>) parsed = std::strtod(text.c_str(), &end);
  else parsed = std::strtold(text.c_str(), &end);
  if (end == text.c_str()) return {first, std::errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE) return {stop, std::errc::result_out_of_range};
  value = parsed;
  return {stop, std::errc()};
}
}  // namespace detail

// std::from_chars for integers and floating point, also where the library has no floating-point
// from_chars (emscripten's libc++).
template <typename T>
std::from_chars_result FromChars(const char* first, const char* last, T& value) {
#if defined(__cpp_lib_to_chars)
  return std::from_chars(first, last, value);
#else
  if constexpr (std::is_integral_v<T>) return std::from_chars(first, last, value);
  else return detail::FloatFromChars(first, last, value);
#endif
}

// Fills `size` bytes with random bits from the operating system; false when it has none.
bool FillRandomBytes(void* bytes, std::size_t size);

}  // namespace kelvra
