#pragma once
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/core/Log.h"

namespace kelvra {

// One object of T at a time, published while it lives: the constructor registers it, the
// destructor withdraws it. T derives from Singleton<T> (a scene controller, a service the program
// owns) and is reached through one pair of names:
//   T::Instance()     the living object; aborts with the type's name when there is none
//   T::TryInstance()  the living object or nullptr (for callers that run with or without it)
// A service that is made on first use defines its own static Make() and calls it where it is
// first needed; it is still reached through Instance().
// By default the newest object is published (a scene controller made again replaces the old one).
// A type constructed with KeepFirst{} keeps the first one published while it lives; a later one is
// not (TryInstance() != this tells it so): a second player that removes itself, a test's own
// store beside the program's, a second engine that is refused.
// The published pointer is per thread: a headless level replayed on a worker thread has its own
// engine and board, unseen by the main thread's.
template <class T>
class Singleton {
 public:
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

  static T& Instance() {
    if (!instance_) {
      int status = 0;
      std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status),
                                                  std::free);
      Log::Write(std::string("no ") + (name ? name.get() : typeid(T).name()) + " exists on this thread: create it first");
      std::abort();
    }
    return *static_cast<T*>(instance_);
  }
  static T* TryInstance() noexcept { return static_cast<T*>(instance_); }

 protected:
  struct KeepFirst {};
  // The base is kept, not a T: while the base is made or ended the object is not yet, or no
  // longer, a T, and a cast to one then is undefined (the sanitizers stop on it).
  Singleton() noexcept { instance_ = this; }
  explicit Singleton(KeepFirst) noexcept {
    if (!instance_) instance_ = this;
  }
  ~Singleton() {
    if (instance_ == this) instance_ = nullptr;
  }

 private:
  static inline thread_local Singleton* instance_ = nullptr;
};

}  // namespace kelvra
