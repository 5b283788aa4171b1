// The main menu's tournament and leaderboard screen: the tournament browser, the play
// confirmation and the entry, and the leaderboard pages.
#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Scenes.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Text.h"
#include "common/BoostType.h"
#include "common/DateTimes.h"
#include "common/ValueText.h"
#include "online/ConnectionErrorGUI.h"
#include "online/ServiceWindows.h"
#include "online/WaitingScreenUI.h"
#include "play/InitScript.h"
#include "player/LifeManager.h"
#include "player/SaveManager.h"
#include "tournament/TournamentAPI.h"
#include "tournament/TournamentManager.h"
#include "ui/InventoryUI.h"
#include "play/RunPlayback.h"
#include "ui/LeaderboardItem.h"
#include "ui/MainMenuUI.h"
#include "ui/MenuNodes.h"
#include "ui/ResourcesUI.h"
#include "ui/TournamentItem.h"

namespace KelvraMatch {

namespace {

using namespace menu;

// A null part is skipped, so lookup results can be passed in unchecked. T may be any type with
// node(), which lets nodes and components share this helper.
template <typename T>
void SetShown(T* part, bool shown) {
  if (part) part->node().SetActive(shown);
}

void SetInteractable(kelvra::Button* button, bool on) {
  if (button) button->interactable = on;
}

const std::vector<std::shared_ptr<TourneyData>>& Tournaments() {
  // Stands in while no list has been set. Being static, it outlives the call, so the returned
  // reference stays valid and callers simply see a size of 0.
  static const std::vector<std::shared_ptr<TourneyData>> none;
  return TournamentManager::tournamentList ? *TournamentManager::tournamentList : none;
}

// An index outside the list gives nullptr, which callers use as "nothing selected". The returned
// shared pointer keeps the tournament alive even if the list is replaced meanwhile.
std::shared_ptr<TourneyData> TournamentAt(int idx) {
  const auto& list = Tournaments();
  if (idx < 0 || idx >= static_cast<int>(list.size())) return nullptr;
  return list[idx];
}

}  // namespace

void MainMenuUI::BindTournamentScreen() {
  ui_.selectTourParent = FindIn(ui_.parent, "SelectTournament");
  kelvra::Node* screen = ui_.selectTourParent;
  ui_.selectTourSelectionParent = FindIn(screen, "MainFrame/TournamentSelection");
  ui_.leaderboardListParent = FindIn(screen, "MainFrame/LeaderboardList");
  ui_.selectTourTitle = ComponentAt<kelvra::Text>(screen, "MainFrame/TitleFrame/Title");
  ui_.leaderboardTitleObj = FindIn(screen, "TitleFrame/Leaderboard");
  ui_.tournamentTitleObj = FindIn(screen, "TitleFrame/Tournament");
  ui_.selectTourCampaignLevel = ComponentAt<kelvra::Text>(ui_.selectTourSelectionParent, "CampaignLevel");
  ui_.selectTourNextTourButton = ComponentAt<kelvra::Button>(ui_.selectTourSelectionParent, "Next");
  ui_.selectTourPrevTourButton = ComponentAt<kelvra::Button>(ui_.selectTourSelectionParent, "Prev");
  ui_.selectTourButton = ComponentAt<kelvra::Button>(ui_.selectTourSelectionParent, "SelectButton");
  ui_.leaderboardContentParent = FindIn(ui_.leaderboardListParent, "Scroll View/Viewport/Content");
  ui_.leaderboardScroll = ComponentAt<kelvra::ScrollList>(ui_.leaderboardListParent, "Scroll View/Viewport");
  ui_.refreshLeaderboardButton = ComponentAt<kelvra::Button>(screen, "MainFrame/Refresh");
  ui_.leaderboardBackButton = ComponentAt<kelvra::Button>(screen, "MainFrame/LeaderboardBackButton");
  ui_.selectTourBackButton = ComponentAt<kelvra::Button>(screen, "MainFrame/SelectTourBackButton");
  ui_.leaderboardPageParent = FindIn(screen, "MainFrame/PageSelection");
  ui_.leaderboardPageText = ComponentAt<kelvra::Text>(ui_.leaderboardPageParent, "Page");
  ui_.nextLeaderboardPageButton = ComponentAt<kelvra::Button>(ui_.leaderboardPageParent, "NextPageButton");
  ui_.prevLeaderboardPageButton = ComponentAt<kelvra::Button>(ui_.leaderboardPageParent, "PrevPageButton");
  ui_.selectTourReason = ComponentAt<kelvra::Text>(ui_.selectTourSelectionParent, "Reason");
  ui_.getLivesButton = ComponentAt<kelvra::Button>(ui_.selectTourSelectionParent, "GetLives");
  ui_.tournamentItem = node().GetComponentInChildren<TournamentItem>(true);
  ui_.headerPieces = node().Find("Pieces");
  ui_.leaderboardTemplate = FindIn(ui_.leaderboardListParent, "RowTemplate");

  Bind(ui_.selectTourNextTourButton, [this] { ChangeTournamentItem(1); });
  Bind(ui_.selectTourPrevTourButton, [this] { ChangeTournamentItem(-1); });
  Bind(ui_.selectTourButton, [this] { SelectTour(); });
  Bind(ui_.getLivesButton, [] {
    if (ResourcesUI* bar = ResourcesUI::GetInstance(GameType::Tournament)) bar->ToggleLifeShop(true);
  });
  Bind(ui_.refreshLeaderboardButton, [this] { UpdateLeaderboard(); });
  Bind(ui_.leaderboardBackButton, [this] { Back(); });
  Bind(ui_.selectTourBackButton, [this] { Back(); });
  Bind(ui_.nextLeaderboardPageButton, [this] { StepLeaderboard(1); });
  Bind(ui_.prevLeaderboardPageButton, [this] { StepLeaderboard(-1); });
  Bind(ComponentAt<kelvra::Button>(screen, "PlayTournamentConfirmation/Yes"), [this] { Play(); });
  Bind(ComponentAt<kelvra::Button>(screen, "PlayTournamentConfirmation/YesNoCoin"), [this] { Play(); });
}

// ---- opening the screen -------------------------------------------------------------------------

void MainMenuUI::ShowTournamentSelection() {
  SetShown(ui_.modeSelectionParent, false);
  SetShown(ui_.selectTourParent, true);
  SetShown(ui_.selectTourSelectionParent, true);
  SetShown(ui_.leaderboardListParent, false);
  selectTourMode_ = SelectTourMode::Tournament;
  UpdateTourSelection();
}

void MainMenuUI::ShowTournamentLeaderboardSelection() {
  selectTourMode_ = SelectTourMode::Leaderboard;
  leaderboardMode_ = LeaderboardMode::Tournament;
  SetShown(ui_.modeSelectionParent, false);
  SetShown(ui_.selectTourParent, true);
  SetShown(ui_.selectTourSelectionParent, true);
  SetShown(ui_.leaderboardListParent, false);
  UpdateTourSelection();
}

void MainMenuUI::ShowCampaignLeaderboard() {
  leaderboardMode_ = LeaderboardMode::Campaign;
  SetShown(ui_.modeSelectionParent, false);
  SetShown(ui_.selectTourParent, true);
  SetShown(ui_.selectTourSelectionParent, false);
  SetShown(ui_.leaderboardListParent, true);
  SetShown(ui_.tournamentTitleObj, false);
  SetShown(ui_.leaderboardTitleObj, true);
  SyncTournamentBar();
  UpdateLeaderboard();
  ToggleLeaderboardBackButton(true);
}

// ---- the tournament browser ---------------------------------------------------------------------

std::string MainMenuUI::TournamentReason(const TourneyData& t, int tournamentLives, int campaignLevel,
                                         kelvra::DateTime now) {
  if (t.isFinished()) return "You have finished this tournament.";
  if (SecondsBetween(now, t.endDate) <= 0) return "This tournament has ended.";
  if (SecondsBetween(t.startDate, now) <= 0) return "This tournament starts on " + kelvra::TimeText::Format(t.startDate) + ".";
  if (!t.isAvailable) return "This tournament is closed.";
  if (tournamentLives < 1) return "You have no tournament lives left.";
  if (campaignLevel < t.minCampaignLevel)
    return "Reach campaign level " + std::to_string(t.minCampaignLevel) + " to enter.";
  return "";
}

void MainMenuUI::UpdateTourSelection() {
  const int n = static_cast<int>(Tournaments().size());
  const bool tournamentMode = selectTourMode_ == SelectTourMode::Tournament;
  std::string reason;
  bool offerLives = false;
  if (n == 0) {
    SetShown(ui_.tournamentItem, false);
    SetShown(ui_.selectTourButton, false);
    reason = "There are no tournaments right now.";
  } else {
    selectedTournamentIdx_ = std::clamp(selectedTournamentIdx_, 0, n - 1);
    const TourneyData& t = *TournamentAt(selectedTournamentIdx_);
    SetShown(ui_.tournamentItem, true);
    if (ui_.tournamentItem) ui_.tournamentItem->Init(t);
    if (tournamentMode) {
      const int campaignLevel = SaveManager::GetCampaignLevel();
      const int lives = LifeManager::GetLife(GameType::Tournament);
      const bool open = !t.isFinished() && t.CanBePlayed();
      SetShown(ui_.selectTourButton, lives >= 1 && open);
      SetInteractable(ui_.selectTourButton, campaignLevel >= t.minCampaignLevel);
      offerLives = lives < 1 && open;
      reason = TournamentReason(t, lives, campaignLevel, CurrentTime());
      if (ui_.selectTourCampaignLevel)
        ui_.selectTourCampaignLevel->SetText("Your Campaign Level: " + std::to_string(campaignLevel));
    } else {
      SetShown(ui_.selectTourButton, true);
      SetInteractable(ui_.selectTourButton, true);
    }
  }
  if (ui_.selectTourReason) ui_.selectTourReason->SetText(tournamentMode ? reason : "");
  SetShown(ui_.getLivesButton, tournamentMode && offerLives);
  if (ui_.selectTourTitle) ui_.selectTourTitle->SetText("Select the Tournament");
  SetShown(ui_.tournamentTitleObj, tournamentMode);
  SetShown(ui_.leaderboardTitleObj, !tournamentMode);
  if (auto* label =
          ui_.selectTourButton ? ComponentAt<kelvra::Text>(&ui_.selectTourButton->node(), "Text") : nullptr)
    label->SetText(tournamentMode ? "PLAY" : "Ok");
  SyncTournamentBar();
  SetShown(ui_.selectTourCampaignLevel, tournamentMode);
  SetInteractable(ui_.selectTourNextTourButton, selectedTournamentIdx_ < n - 1);
  SetInteractable(ui_.selectTourPrevTourButton, selectedTournamentIdx_ > 0);
  ToggleLeaderboardBackButton(false);
}

void MainMenuUI::SyncTournamentBar() {
  ResourcesUI* bar = ResourcesUI::GetInstance(GameType::Tournament);
  const bool want = selectTourMode_ == SelectTourMode::Tournament && Shown(ui_.selectTourSelectionParent);
  if (bar && bar->IsShown() != want) bar->Show(want, true, true);
  SetShown(ui_.headerPieces, !want);
}

void MainMenuUI::ChangeTournamentItem(int step) {
  const int n = static_cast<int>(Tournaments().size());
  selectedTournamentIdx_ += step > 0 ? 1 : -1;
  selectedTournamentIdx_ = std::clamp(selectedTournamentIdx_, 0, std::max(n - 1, 0));
  UpdateTourSelection();
}

void MainMenuUI::ToggleLeaderboardBackButton(bool on) {
  SetShown(ui_.leaderboardBackButton, on);
  SetShown(ui_.refreshLeaderboardButton, on);
  SetShown(ui_.leaderboardPageParent, on);
  SetShown(ui_.selectTourBackButton, !on);
}

void MainMenuUI::SelectTour() {
  if (selectTourMode_ == SelectTourMode::Tournament) {
    ShowPlayTournamentConfirm();
    return;
  }
  SetShown(ui_.selectTourSelectionParent, false);
  SetShown(ui_.leaderboardListParent, true);
  UpdateLeaderboard();
  ToggleLeaderboardBackButton(true);
}

void MainMenuUI::ShowPlayTournamentConfirm() {
  auto t = TournamentAt(selectedTournamentIdx_);
  kelvra::Node* confirm = FindIn(ui_.selectTourParent, "PlayTournamentConfirmation");
  if (!t || !confirm) return;
  kelvra::Node* yes = confirm->Find("Yes");
  kelvra::Node* free = confirm->Find("YesNoCoin");
  if (auto* cost = yes ? yes->GetComponentInChildren<kelvra::Text>(true) : nullptr)
    cost->SetText("     " + std::to_string(t->cost));  // room for the coin on its left
  if (auto* title = ComponentAt<kelvra::Text>(confirm, "Frame/Text"))
    title->SetText(t->isParticipating() ? "Continue " + t->name + " at level " + std::to_string(t->currentLevel) + "?"
                                        : "Enter " + t->name + "?");
  SetShown(yes, !t->isParticipating());
  SetShown(confirm->Find("CostLabel"), !t->isParticipating());
  SetShown(free, t->isParticipating());
  SetShown(confirm, true);
}

// ---- the entry ----------------------------------------------------------------------------------

bool MainMenuUI::EntryUnderWay() const {
  // An entry whose connection-problem window was left with Exit is abandoned.
  const WaitingScreenUI* waiting = WaitingScreenUI::TryInstance();
  return entering_ && ((waiting && waiting->IsShown()) || ConnectionErrorGUI::IsOpen());
}

void MainMenuUI::PlayTournament() {
  if (EntryUnderWay()) return;
  entering_ = false;
  auto t = TournamentAt(selectedTournamentIdx_);
  if (!t) return;
  kelvra::Node* confirm = FindIn(ui_.selectTourParent, "PlayTournamentConfirmation");
  if (t->isParticipating()) {
    // Already entered: no request and no charge.
    TournamentManager::SetSelectedTourney(selectedTournamentIdx_);
    SetShown(confirm, false);
    LoadTournamentScene();
    return;
  }
  if (SaveManager::coin < t->cost) {
    ToggleCoinShop(true);
    SetShown(confirm, false);
    return;
  }
  // The scene changes only once the entry is complete: the waiting screen covers the chain, and a
  // refusal leaves the player here with the reason.
  entering_ = true;
  SetShown(confirm, false);
  online::ShowWaitingScreen(true);
  const int idx = selectedTournamentIdx_;
  const std::string id = t->id;
  const int cost = t->cost;
  TournamentAPI::RunClientAPI(ClientAPI::IsAllowedPlayTournament, SaveManager::userName + "," + id,
                              [idx, id, cost](const ConnectionResult& result) {
                                if (TryInstance()) TryInstance()->OnEntryAllowed(result, idx, id, cost);
                              });
}

void MainMenuUI::OnEntryAllowed(const ConnectionResult& result, int idx, std::string id, int cost) {
  if (!entering_) return;
  if (!result.Succeeded()) {
    online::ShowWaitingScreen(false);
    if (result.description == TournamentAPI::kConnectionErrorText) return;  // Retry brings the answer here again
    kelvra::Log::Write(result.description);
    entering_ = false;
    ShowEntryMessage(result.description.empty() ? "You cannot enter this tournament." : result.description);
    return;
  }
  if (cost <= 0) {
    // A free tournament has nothing to pay (the server refuses a spend of no coins): it is
    // entered at once.
    EnterAfterPaying(idx);
    return;
  }
  Connection::UseCoin(cost, "Tournament_" + id, [idx](const TransactionResult& paid) {
    if (TryInstance()) TryInstance()->OnEntryPaid(paid, idx);
  });
}

void MainMenuUI::OnEntryPaid(const TransactionResult& result, int idx) {
  if (!result.Succeeded()) {
    entering_ = false;
    ToggleCoinShop(true);
    SetShown(FindIn(ui_.selectTourParent, "PlayTournamentConfirmation"), false);
    online::ShowWaitingScreen(false);
    return;
  }
  EnterAfterPaying(idx);
}

void MainMenuUI::EnterAfterPaying(int idx) {
  TournamentManager::SetSelectedTourney(idx);
  // The spend's own waiting screen has gone; the entry is not complete before the save.
  online::ShowWaitingScreen(true);
  StopRoutine(entryRoutine_);
  entryRoutine_ = StartRoutine(EnterSelectedTournament());
}

kelvra::Routine MainMenuUI::EnterSelectedTournament() {
  // The progress save enters the player (level 0 becomes 1). The save store holds back a save
  // that follows the last one within a few seconds; the entry waits that out rather than start
  // a tournament that was paid for but not entered.
  while (!TournamentManager::SaveProgress([](const ConnectionResult& result) {
    if (TryInstance()) TryInstance()->OnEntered(result);
  }))
    co_await kelvra::WaitRealSeconds(0.25);
}

void MainMenuUI::OnEntered(const ConnectionResult& result) {
  if (!entering_) return;
  online::ShowWaitingScreen(false);
  if (!result.Succeeded()) {
    if (result.description == TournamentAPI::kConnectionErrorText) return;  // Retry brings the answer here again
    kelvra::Log::Write("Entering the tournament was refused: " + result.description);
    entering_ = false;
    ShowEntryMessage(result.description.empty() ? "The tournament could not be entered." : result.description);
    return;
  }
  entering_ = false;
  LoadTournamentScene();
}

void MainMenuUI::ShowEntryMessage(const std::string& text) {
  kelvra::Node* window = FindIn(ui_.selectTourParent, "EntryMessage");
  if (auto* label = ComponentAt<kelvra::Text>(window, "Frame/Text")) label->SetText(text);
  SetShown(window, true);
}

void MainMenuUI::LoadTournamentScene() {
  SetShown(FindIn(ui_.parent, "Loading"), true);
  SetShown(ui_.modeSelectionParent, false);
  SetShown(ui_.selectTourParent, false);
  SyncTournamentBar();
  InitScript::SetGameType(GameType::Tournament);
  kelvra::Scenes::Load("tournament");
}

void MainMenuUI::ToggleCoinShop(bool shown) {
  if (ResourcesUI* bar = ResourcesUI::GetInstance(GameType::Tournament)) bar->ToggleCoinShop(shown);
}

void MainMenuUI::ShowInventory(bool shown) {
  InventoryUI* inventory = InventoryUI::TryInstance();
  if (!inventory) return;
  if (shown) inventory->Open();
  else inventory->Back();
}

// ---- leaderboard pages --------------------------------------------------------------------------

void MainMenuUI::UpdateLeaderboard() {
  leaderboardLoading_ = true;
  SetInteractable(ui_.prevLeaderboardPageButton, false);
  SetInteractable(ui_.nextLeaderboardPageButton, false);
  SetInteractable(ui_.refreshLeaderboardButton, false);
  auto onReply = [](const ConnectionResult& result) {
    MainMenuUI* menu = TryInstance();
    if (!menu) return;
    if (result.Succeeded()) menu->CreateLeaderboardList(result);
    SetInteractable(menu->ui_.refreshLeaderboardButton, true);
  };
  if (leaderboardMode_ == LeaderboardMode::Campaign) {
    Connection::GetCampaignLeaderboard(currentLeaderboardPage_, onReply);
    if (ui_.selectTourTitle) ui_.selectTourTitle->SetText("Campaign");
    return;
  }
  auto t = TournamentAt(selectedTournamentIdx_);
  if (!t) return;
  if (ui_.selectTourTitle) ui_.selectTourTitle->SetText(t->name);
  TournamentAPI::RunAdminAPI(AdminAPI::GetLeaderboardAtPage,
                             t->id + "," + std::to_string(currentLeaderboardPage_), onReply);
}

void MainMenuUI::CreateLeaderboardList(const ConnectionResult& result) {
  std::vector<std::shared_ptr<LeaderboardData>> rows;
  if (leaderboardMode_ == LeaderboardMode::Tournament) {
    auto page = TourLeaderboardData::ParsePage(result.description);
    if (!page) {
      kelvra::Log::Write("Leaderboard page dropped: unreadable row");
      return;
    }
    for (auto& row : *page) rows.push_back(std::make_shared<TourLeaderboardData>(std::move(row)));
  } else {
    for (auto& row : CampaignLeaderboardData::ParsePage(result.description))
      rows.push_back(std::make_shared<CampaignLeaderboardData>(std::move(row)));
  }
  // A page count that cannot be read: no pages beyond this one.
  const auto pages = result.parameter ? ValueText::ParseInt(*result.parameter) : std::nullopt;
  if (!pages) kelvra::Log::Write("Leaderboard reply without a page count");
  maxLeaderboardPage_ = pages ? *pages : currentLeaderboardPage_;
  leaderboardListData_ = std::move(rows);
  if (ui_.leaderboardContentParent && ui_.leaderboardTemplate)
    CreateListItem(static_cast<int>(leaderboardListData_.size()), *ui_.leaderboardContentParent,
                   *ui_.leaderboardTemplate);
  std::vector<LeaderboardItem*> items;
  if (ui_.leaderboardContentParent)
    for (const auto& child : ui_.leaderboardContentParent->children())
      if (child->activeSelf())
        if (auto* item = child->GetComponent<LeaderboardItem>()) items.push_back(item);
  for (std::size_t i = 0; i < leaderboardListData_.size() && i < items.size(); ++i) {
    items[i]->Init(*leaderboardListData_[i], static_cast<int>(i) + 1);
    items[i]->SetMine(!SaveManager::userName.empty() && leaderboardListData_[i]->name == SaveManager::userName);
  }
  for (std::size_t i = leaderboardListData_.size(); i < items.size(); ++i) items[i]->SetMine(false);
  // A new list starts at its top (the scroll of the one before would hide its first ranks).
  if (ui_.leaderboardScroll) {
    ui_.leaderboardScroll->Relayout();
    ui_.leaderboardScroll->ScrollToTop();
  }
  leaderboardLoading_ = false;
  UpdateLeaderboardPage();
}

void MainMenuUI::CreateListItem(int count, kelvra::Node& container, const kelvra::Node& rowTemplate) {
  // Covers existing rows as well as needed ones. With 10 rows and a count of 7, three are hidden;
  // with a count of 12, two copies are added.
  const int total = std::max(count, static_cast<int>(container.ChildCount()));
  for (int i = 0; i < total; ++i) {
    kelvra::Node* row = container.Child(static_cast<std::size_t>(i));
    // No child at this position means the container has run out of rows. The copy is added to the
    // container and is there for reuse on later pages.
    if (!row) row = &rowTemplate.Instantiate(container);
    row->SetActive(i < count);
  }
}

void MainMenuUI::UpdateLeaderboardPage() {
  currentLeaderboardPage_ = std::max(1, std::min(currentLeaderboardPage_, maxLeaderboardPage_));
  UpdatePageArrows();
  if (ui_.leaderboardPageText) ui_.leaderboardPageText->SetText(std::to_string(currentLeaderboardPage_));
}

void MainMenuUI::UpdatePageArrows() {
  // Usable while there is more in that direction: rows of this page scrolled out of view, or a
  // page of the server.
  const kelvra::ScrollList* list = ui_.leaderboardScroll;
  const bool below = list && list->scrollOffset() < list->MaxScroll() - 0.5f;
  const bool above = list && list->scrollOffset() > 0.5f;
  SetInteractable(ui_.nextLeaderboardPageButton, currentLeaderboardPage_ < maxLeaderboardPage_ || below);
  SetInteractable(ui_.prevLeaderboardPageButton, currentLeaderboardPage_ > 1 || above);
}

void MainMenuUI::StepLeaderboard(int step) {
  if (leaderboardLoading_) return;
  if (ui_.leaderboardScroll && ui_.leaderboardScroll->ScrollPages(step > 0 ? 1 : -1)) {
    UpdatePageArrows();
    return;
  }
  SwitchLeaderboardPage(step);
}

void MainMenuUI::SwitchLeaderboardPage(int step) {
  currentLeaderboardPage_ += step > 0 ? 1 : -1;
  ClearLeaderboard();
  UpdateLeaderboard();
}

void MainMenuUI::WatchRun(const std::string& player) {
  const bool tournament = leaderboardMode_ == LeaderboardMode::Tournament;
  auto shown = [player, tournament](const ConnectionResult& reply) {
    MainMenuUI* menu = TryInstance();
    if (!menu) return;
    const auto run = ReadRecordedRun(reply);
    if (!run) {
      menu->ShowEntryMessage(reply.Succeeded() || reply.description.empty() ? "No recorded run for this player"
                                                                             : reply.description);
      return;
    }
    RunPlayback::pending = RunPlayback::Run{*run, tournament, player};
    kelvra::Scenes::Load("watch");
  };
  if (!tournament) return Connection::GetCampaignRun(player, shown);
  if (auto t = TournamentAt(selectedTournamentIdx_)) TournamentAPI::GetTournamentRun(t->id, player, shown);
}

void MainMenuUI::ClearLeaderboard() {
  if (!ui_.leaderboardContentParent) return;
  for (const auto& child : ui_.leaderboardContentParent->children()) child->SetActive(false);
}

}  // namespace KelvraMatch
