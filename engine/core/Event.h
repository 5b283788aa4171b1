#pragma once
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kelvra {

// Disconnects its handler when it dies (or on Reset). Movable, not copyable.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
  Subscription(Subscription&& o) noexcept : disconnect_(std::exchange(o.disconnect_, nullptr)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      Reset();
      disconnect_ = std::exchange(o.disconnect_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }
  void Reset() {
    if (disconnect_) std::exchange(disconnect_, nullptr)();
  }
  // Keep the handler connected for the event's whole life.
  void Release() { disconnect_ = nullptr; }

 private:
  std::function<void()> disconnect_;
};

// Multicast event. Handlers run in subscription order; connecting or disconnecting during a dispatch
// is safe: a handler removed during a dispatch is not called afterwards, one added is called from
// the next dispatch on.
template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() : state_(std::make_shared<State>()) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  [[nodiscard]] Subscription Connect(Handler handler) {
    const std::uint64_t id = ++state_->nextId;
    state_->slots.push_back({id, std::move(handler)});
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
      if (auto s = weak.lock()) s->Remove(id);
    });
  }

  // Connects for the life of the event (scene wiring that never disconnects).
  void ConnectForever(Handler handler) { Connect(std::move(handler)).Release(); }

  void Invoke(Args... args) {
    auto keep = state_;
    ++keep->dispatchDepth;
    const std::size_t count = keep->slots.size();
    for (std::size_t i = 0; i < count && i < keep->slots.size(); ++i) {
      if (keep->slots[i].handler) {
        auto handler = keep->slots[i].handler;  // a handler may disconnect itself while running
        handler(args...);
      }
    }
    if (--keep->dispatchDepth == 0) keep->Compact();
  }
  void operator()(Args... args) { Invoke(args...); }

  void Clear() {
    for (auto& s : state_->slots) s.handler = nullptr;
    if (state_->dispatchDepth == 0) state_->Compact();
  }
  std::size_t Count() const {
    std::size_t n = 0;
    for (auto& s : state_->slots) n += s.handler ? 1 : 0;
    return n;
  }

 private:
  struct Slot {
    std::uint64_t id;
    Handler handler;
  };
  struct State {
    std::vector<Slot> slots;
    std::uint64_t nextId = 0;
    int dispatchDepth = 0;
    void Remove(std::uint64_t id) {
      for (auto& s : slots)
        if (s.id == id) s.handler = nullptr;
      if (dispatchDepth == 0) Compact();
    }
    void Compact() {
      std::erase_if(slots, [](const Slot& s) { return !s.handler; });
    }
  };
  std::shared_ptr<State> state_;
};

}  // namespace kelvra
