#include "player/LifeManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "common/DateTimes.h"
#include "player/SaveManager.h"

namespace KelvraMatch {

using kelvra::DateTime;

// lastSec copies lastUsedLife, which is declared before it and so already set; both start from one
// clock reading.
LifeManager::LifeItem::LifeItem(GameType type)
    : gameType(type), lastUsedLife(GetCurrentTime()), lastSec(lastUsedLife) {}

void LifeManager::LifeItem::SetLifes(int value) {
  lifes_ = std::clamp(value, 0, SaveManager::maxLifes);
}

LifeManager& LifeManager::EnsureExists(kelvra::Node& root) {
  if (LifeManager* owner = TryInstance()) return *owner;
  auto& node = root.AddChild("LifeManager");
  node.SetPersistent(true);
  return node.AddComponent<LifeManager>();
}

DateTime LifeManager::GetCurrentTime() { return CurrentTime(); }

LifeManager::LifeItem* LifeManager::GetItem(GameType gameType) {
  for (auto& item : lifeItems)
    if (item.gameType == gameType) return &item;
  return nullptr;
}

int LifeManager::GetLife(GameType gameType) {
  const LifeItem* item = GetItem(gameType);
  return item ? item->lifes() : 0;
}

void LifeManager::SetLife(GameType gameType, int lifes) {
  LifeItem* item = GetItem(gameType);
  if (!item) return;
  item->SetLifes(lifes);
  OnLifeChanged.Invoke(gameType, item->lifes());
}

void LifeManager::SetLastUsedLife(GameType gameType, DateTime lastUsedLife) {
  LifeItem* item = GetItem(gameType);
  if (!item) return;
  item->lastUsedLife = lastUsedLife;
  kelvra::Log::Trace(kelvra::TimeText::Format(lastUsedLife));
}

void LifeManager::UseLife(GameType gameType) {
  kelvra::Log::Trace(std::string("Use life ") + GameTypeName(gameType));
  LifeItem* item = GetItem(gameType);
  if (!item || item->lifes() == 0) return;
  item->SetLifes(item->lifes() - 1);
  // Spending from a full pool starts the wait; otherwise the running countdown goes on.
  if (item->lifes() == SaveManager::maxLifes - 1) item->lastUsedLife = GetCurrentTime();
  const int count = item->lifes();
  SaveManager::SaveLife(gameType, count, item->lastUsedLife);
  OnLifeChanged.Invoke(gameType, count);
}

void LifeManager::AddLife(GameType gameType, int life, bool save) {
  kelvra::Log::Trace(std::string("AddLife life ") + GameTypeName(gameType));
  LifeItem* item = GetItem(gameType);
  if (!item) return;
  const long long sum = static_cast<long long>(item->lifes()) + life;
  const int count = static_cast<int>(std::clamp<long long>(sum, 0, SaveManager::maxLifes));
  SetLife(gameType, count);
  if (save) {
    item = GetItem(gameType);  // a handler may have touched the list
    if (item) SaveManager::SaveLife(gameType, count, item->lastUsedLife);
  }
}

void LifeManager::RegenerateStep(DateTime now) {
  if (SaveManager::isLoadingLifes) return;
  for (std::size_t i = 0; i < lifeItems.size(); ++i) {
    if (lifeItems[i].lifes() > SaveManager::maxLifes - 1) continue;
    const double elapsed = SecondsBetween(lifeItems[i].lastUsedLife, now);
    const double whole = static_cast<double>(static_cast<long long>(elapsed / lifeInterval));
    const long long rest = static_cast<long long>(elapsed - whole * lifeInterval);
    if (elapsed > lifeInterval) {
      const double sum = lifeItems[i].lifes() + whole;
      lifeItems[i].SetLifes(static_cast<int>(std::min<double>(sum, SaveManager::maxLifes)));
      lifeItems[i].lastUsedLife = now - std::chrono::seconds(rest);
      OnLifeChanged.Invoke(lifeItems[i].gameType, lifeItems[i].lifes());
      if (i >= lifeItems.size()) break;
    }
    // Reported once a second, and whenever the whole seconds left have changed: frames that do
    // not fall on the second (a calm or idle screen) would otherwise skip one now and then.
    // (Rounded down, so that with a reference ahead of now each value lasts a whole second too.)
    const double waited = elapsed - whole * lifeInterval;
    const Seconds left(static_cast<long long>(lifeInterval) - static_cast<long long>(std::floor(waited)));
    if (SecondsBetween(lifeItems[i].lastSec, now) >= 1.0 || left != lifeItems[i].currentTime) {
      lifeItems[i].lastSec = now;
      lifeItems[i].currentTime = left;
      OnTimeChanged.Invoke(lifeItems[i].gameType, lifeItems[i].currentTime);
    }
  }
}

void LifeManager::OnCreate() {
  if (TryInstance() != this) {
    duplicate_ = true;
    node().Destroy();
    return;
  }
  node().SetPersistent(true);
  GetCurrentTime();  // brings the clock into being before the first step
  if (lifeItems.empty()) {
    lifeItems.emplace_back(GameType::Campaign);
    lifeItems.emplace_back(GameType::Tournament);
  }
}

void LifeManager::Update() {
  if (!duplicate_) RegenerateStep(GetCurrentTime());
}

}  // namespace KelvraMatch
