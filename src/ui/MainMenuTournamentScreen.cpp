// The main menu's tournament and leaderboard screen: the tournament browser, the play
// confirmation and the entry, and the leaderboard pages.
#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Scenes.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "common/BoostType.h"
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
#include "ui/LeaderboardItem.h"
#include "ui/MainMenuUI.h"
#include "ui/MenuNodes.h"
#include "ui/ResourcesUI.h"
#include "ui/TournamentItem.h"

namespace KelvraMatch {

namespace {

// What the tournament client hands over first when a request did not get through; the
// connection-problem window's Retry brings the real reply to the same callback later.
constexpr const char* kTransportFailure = "Connection error";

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

// The order matters: each parent is looked up before the parts searched for below it, and the
// buttons are found before Bind receives their pointers.
void MainMenuUI::BindTournamentScreen() {
  selectTourParent = FindIn(parent, "SelectTournament");
  kelvra::Node* screen = selectTourParent;
  selectTourSelectionParent = FindIn(screen, "MainFrame/TournamentSelection");
  leaderboardListParent = FindIn(screen, "MainFrame/LeaderboardList");
  selectTourTitle = ComponentAt<kelvra::Text>(screen, "MainFrame/TitleFrame/Title");
  leaderboardTitleObj = FindIn(screen, "TitleFrame/Leaderboard");
  tournamentTitleObj = FindIn(screen, "TitleFrame/Tournament");
  selectTourCampaignLevel = ComponentAt<kelvra::Text>(selectTourSelectionParent, "CampaignLevel");
  selectTourNextTourButton = ComponentAt<kelvra::Button>(selectTourSelectionParent, "Next");
  selectTourPrevTourButton = ComponentAt<kelvra::Button>(selectTourSelectionParent, "Prev");
  selectTourButton = ComponentAt<kelvra::Button>(selectTourSelectionParent, "SelectButton");
  leaderboardContentParent = FindIn(leaderboardListParent, "Scroll View/Viewport/Content");
  refreshLeaderboardButton = ComponentAt<kelvra::Button>(screen, "MainFrame/Refresh");
  leaderboardBackButton = ComponentAt<kelvra::Button>(screen, "MainFrame/LeaderboardBackButton");
  selectTourBackButton = ComponentAt<kelvra::Button>(screen, "MainFrame/SelectTourBackButton");
  leaderboardPageParent = FindIn(screen, "MainFrame/PageSelection");
  leaderboardPageText = ComponentAt<kelvra::Text>(leaderboardPageParent, "Page");
  nextLeaderboardPageButton = ComponentAt<kelvra::Button>(leaderboardPageParent, "NextPageButton");
  prevLeaderboardPageButton = ComponentAt<kelvra::Button>(leaderboardPageParent, "PrevPageButton");
  tournamentItem = node().GetComponentInChildren<TournamentItem>(true);

  Bind(selectTourNextTourButton, [this] { ChangeTournamentItem(1); });
  Bind(selectTourPrevTourButton, [this] { ChangeTournamentItem(-1); });
  Bind(selectTourButton, [this] { SelectTour(); });
  Bind(refreshLeaderboardButton, [this] { UpdateLeaderboard(); });
  Bind(leaderboardBackButton, [this] { Back(); });
  Bind(selectTourBackButton, [this] { Back(); });
  Bind(nextLeaderboardPageButton, [this] {
    // The page number moves first, because UpdateLeaderboard sends it with the request. A readable
    // reply later brings it back into range in UpdateLeaderboardPage.
    ++currentLeaderboardPage;
    ClearLeaderboard();
    UpdateLeaderboard();
  });
  Bind(prevLeaderboardPageButton, [this] {
    --currentLeaderboardPage;
    ClearLeaderboard();
    UpdateLeaderboard();
  });
  // Both buttons start the same action. ShowPlayTournamentConfirm shows "Yes" for a paid entry and
  // "YesNoCoin" for continuing one.
  Bind(ComponentAt<kelvra::Button>(screen, "PlayTournamentConfirmation/Yes"), [this] { Play(); });
  Bind(ComponentAt<kelvra::Button>(screen, "PlayTournamentConfirmation/YesNoCoin"), [this] { Play(); });
}

// ---- opening the screen -------------------------------------------------------------------------

void MainMenuUI::ShowTournamentSelection() {
  SetShown(modeSelectionParent, false);
  SetShown(selectTourParent, true);
  SetShown(selectTourSelectionParent, true);
  SetShown(leaderboardListParent, false);
  // Must be set before UpdateTourSelection, which reads the mode to choose the title, the button's
  // label and the conditions for showing it.
  selectTourMode = SelectTourMode::Tournament;
  UpdateTourSelection();
}

// Uses the same browser as the tournament selection. selectTourMode makes SelectTour open the list
// instead of the play confirmation, and leaderboardMode makes UpdateLeaderboard ask for the
// selected tournament's rows.
void MainMenuUI::ShowTournamentLeaderboardSelection() {
  selectTourMode = SelectTourMode::Leaderboard;
  leaderboardMode = LeaderboardMode::Tournament;
  SetShown(modeSelectionParent, false);
  SetShown(selectTourParent, true);
  SetShown(selectTourSelectionParent, true);
  SetShown(leaderboardListParent, false);
  UpdateTourSelection();
}

void MainMenuUI::ShowCampaignLeaderboard() {
  // There is no tournament to pick here, so the list opens directly. The mode has to be set before
  // UpdateLeaderboard chooses its request and before the reply is parsed by it.
  leaderboardMode = LeaderboardMode::Campaign;
  SetShown(modeSelectionParent, false);
  SetShown(selectTourParent, true);
  SetShown(selectTourSelectionParent, false);
  SetShown(leaderboardListParent, true);
  SetShown(tournamentTitleObj, false);
  SetShown(leaderboardTitleObj, true);
  SetShown(resourcesUI, false);
  UpdateLeaderboard();
  ToggleLeaderboardBackButton(true);
}

// ---- the tournament browser ---------------------------------------------------------------------

void MainMenuUI::UpdateTourSelection() {
  const int n = static_cast<int>(Tournaments().size());
  const bool tournamentMode = selectTourMode == SelectTourMode::Tournament;
  if (n == 0) {
    SetShown(tournamentItem, false);
    SetShown(selectTourButton, false);
  } else {
    // The list may have become shorter since the index was chosen: index 5 with three tournaments
    // becomes 2. This has to come before the dereference below, as TournamentAt returns nullptr
    // outside the list.
    selectedTournamentIdx = std::clamp(selectedTournamentIdx, 0, n - 1);
    const TourneyData& t = *TournamentAt(selectedTournamentIdx);
    SetShown(tournamentItem, true);
    if (tournamentItem) tournamentItem->Init(t);
    if (tournamentMode) {
      const int campaignLevel = SaveManager::GetCampaignLevel();
      // Too few lives, a finished tournament or one that cannot be played hides the button. A
      // campaign level that is too low only disables it, so the player still sees it.
      SetShown(selectTourButton,
               LifeManager::GetLife(GameType::Tournament) >= 1 && !t.isFinished() && t.CanBePlayed());
      SetInteractable(selectTourButton, campaignLevel >= t.minCampaignLevel);
      if (selectTourCampaignLevel)
        selectTourCampaignLevel->SetText("Your Campaign Level: " + std::to_string(campaignLevel));
    } else {
      SetShown(selectTourButton, true);
      SetInteractable(selectTourButton, true);
    }
  }
  if (selectTourTitle) selectTourTitle->SetText("Select the Tournament");
  SetShown(tournamentTitleObj, tournamentMode);
  SetShown(leaderboardTitleObj, !tournamentMode);
  if (auto* label = selectTourButton ? ComponentAt<kelvra::Text>(&selectTourButton->node(), "Text") : nullptr)
    label->SetText(tournamentMode ? "PLAY" : "Ok");
  SetShown(resourcesUI, tournamentMode);
  SetShown(selectTourCampaignLevel, tournamentMode);
  // With three tournaments, index 0 leaves only Next usable and index 2 only Prev. An empty list
  // makes the limit -1, so Next is off at index 0 too.
  SetInteractable(selectTourNextTourButton, selectedTournamentIdx < n - 1);
  SetInteractable(selectTourPrevTourButton, selectedTournamentIdx > 0);
  ToggleLeaderboardBackButton(false);
}

void MainMenuUI::ChangeTournamentItem(int step) {
  const int n = static_cast<int>(Tournaments().size());
  // Only the sign of step counts: a positive value moves one forward, zero or a negative value one
  // back.
  selectedTournamentIdx += step > 0 ? 1 : -1;
  // The inner max keeps the upper bound at 0 for an empty list; std::clamp must not get an upper
  // bound below the lower one.
  selectedTournamentIdx = std::clamp(selectedTournamentIdx, 0, std::max(n - 1, 0));
  UpdateTourSelection();
}

// One flag swaps two sets of controls: on shows the list's back, refresh and page controls, off
// shows the browser's back button. The two back buttons are therefore not shown together.
void MainMenuUI::ToggleLeaderboardBackButton(bool on) {
  SetShown(leaderboardBackButton, on);
  SetShown(refreshLeaderboardButton, on);
  SetShown(leaderboardPageParent, on);
  SetShown(selectTourBackButton, !on);
}

// The same button serves both modes: it asks for confirmation before play, or opens the
// leaderboard of the selected tournament.
void MainMenuUI::SelectTour() {
  if (selectTourMode == SelectTourMode::Tournament) {
    ShowPlayTournamentConfirm();
    return;
  }
  SetShown(selectTourSelectionParent, false);
  SetShown(leaderboardListParent, true);
  UpdateLeaderboard();
  ToggleLeaderboardBackButton(true);
}

void MainMenuUI::ShowPlayTournamentConfirm() {
  auto t = TournamentAt(selectedTournamentIdx);
  kelvra::Node* confirm = FindIn(selectTourParent, "PlayTournamentConfirmation");
  if (!t || !confirm) return;
  kelvra::Node* yes = confirm->Find("Yes");
  kelvra::Node* free = confirm->Find("YesNoCoin");
  if (auto* cost = yes ? yes->GetComponentInChildren<kelvra::Text>(true) : nullptr)
    cost->SetText("     " + std::to_string(t->cost));  // room for the coin on its left
  if (auto* title = ComponentAt<kelvra::Text>(confirm, "Frame/Text"))
    title->SetText(t->isParticipating() ? "Continue " + t->name + " at level " + std::to_string(t->currentLevel) + "?"
                                        : "Enter " + t->name + "?");
  // A player already in the tournament continues without paying, so the priced button and the cost
  // label give way to the one without a coin.
  SetShown(yes, !t->isParticipating());
  SetShown(confirm->Find("CostLabel"), !t->isParticipating());
  SetShown(free, t->isParticipating());
  SetShown(confirm, true);
}

// ---- the entry ----------------------------------------------------------------------------------

bool MainMenuUI::EntryUnderWay() const {
  // An entry whose connection-problem window was left with Exit is abandoned.
  const WaitingScreenUI* waiting = WaitingScreenUI::instance();
  // entering_ alone is not enough, as it stays set after a transport failure while Retry is still
  // possible. The entry counts as running only while one of the two windows is up.
  return entering_ && ((waiting && waiting->IsShown()) || ConnectionErrorGUI::IsOpen());
}

void MainMenuUI::PlayTournament() {
  if (EntryUnderWay()) return;
  // Clears what an abandoned entry left behind. The test above has already returned for one that
  // is still running, so a second tap cannot start a second charge.
  entering_ = false;
  auto t = TournamentAt(selectedTournamentIdx);
  if (!t) return;
  kelvra::Node* confirm = FindIn(selectTourParent, "PlayTournamentConfirmation");
  if (t->isParticipating()) {
    // Already entered: no request and no charge.
    TournamentManager::SetSelectedTourney(selectedTournamentIdx);
    SetShown(confirm, false);
    LoadTournamentScene();
    return;
  }
  // Compares with the balance held here before sending anything: 50 coins are enough for a cost of
  // 50, while 49 open the coin shop. OnEntryPaid still handles a spend that fails.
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
  // Copied because the reply comes later, when the player may have another tournament selected.
  // The whole chain keeps to the index, id and cost of the one that was confirmed.
  const int idx = selectedTournamentIdx;
  const std::string id = t->id;
  const int cost = t->cost;
  TournamentAPI::RunClientAPI(ClientAPI::IsAllowedPlayTournament, SaveManager::userName + "," + id,
                              [idx, id, cost](const ConnectionResult& result) {
                                // Goes through instance_ instead of capturing this, since the menu
                                // may be gone when the reply arrives.
                                if (instance_) instance_->OnEntryAllowed(result, idx, id, cost);
                              });
}

void MainMenuUI::OnEntryAllowed(const ConnectionResult& result, int idx, std::string id, int cost) {
  // Drops a reply that arrives when no entry is pending. The flag is cleared on a refusal but kept
  // on a transport failure, so that the answer after a Retry passes this test.
  if (!entering_) return;
  if (!result.Succeeded()) {
    online::ShowWaitingScreen(false);
    if (result.description == kTransportFailure) return;  // Retry brings the answer here again
    kelvra::Log::Write(result.description);
    entering_ = false;
    ShowEntryMessage(result.description.empty() ? "You cannot enter this tournament." : result.description);
    return;
  }
  // Coins are spent only after the permission reply has succeeded, so a refusal above costs
  // nothing.
  Connection::UseCoin(cost, "Tournament_" + id, [idx](const TransactionResult& paid) {
    if (instance_) instance_->OnEntryPaid(paid, idx);
  });
}

void MainMenuUI::OnEntryPaid(const TransactionResult& result, int idx) {
  if (!result.Succeeded()) {
    entering_ = false;
    ToggleCoinShop(true);
    SetShown(FindIn(selectTourParent, "PlayTournamentConfirmation"), false);
    online::ShowWaitingScreen(false);
    return;
  }
  // SaveProgress receives only a callback, not an index, so the tournament is selected before the
  // routine starts.
  TournamentManager::SetSelectedTourney(idx);
  // The spend's own waiting screen has gone; the entry is not complete before the save.
  online::ShowWaitingScreen(true);
  // Ends an earlier run first, so that two loops do not try to save side by side.
  StopRoutine(entryRoutine_);
  entryRoutine_ = StartRoutine(EnterSelectedTournament());
}

// A false return from SaveProgress means another attempt after 0.25 real seconds; a hold of 2
// seconds takes about eight waits. The first true ends the loop, and the outcome arrives
// separately in OnEntered.
kelvra::Routine MainMenuUI::EnterSelectedTournament() {
  // The progress save enters the player (level 0 becomes 1). The save store holds back a save
  // that follows the last one within a few seconds; the entry waits that out rather than start
  // a tournament that was paid for but not entered.
  while (!TournamentManager::SaveProgress([](const ConnectionResult& result) {
    if (instance_) instance_->OnEntered(result);
  }))
    co_await kelvra::WaitRealSeconds(0.25);
}

void MainMenuUI::OnEntered(const ConnectionResult& result) {
  // Same rule as in OnEntryAllowed: a final answer clears entering_, a transport failure keeps it
  // for the retried reply. The scene is loaded only after a successful save.
  if (!entering_) return;
  online::ShowWaitingScreen(false);
  if (!result.Succeeded()) {
    if (result.description == kTransportFailure) return;  // Retry brings the answer here again
    kelvra::Log::Write("Entering the tournament was refused: " + result.description);
    entering_ = false;
    ShowEntryMessage(result.description.empty() ? "The tournament could not be entered." : result.description);
    return;
  }
  entering_ = false;
  LoadTournamentScene();
}

void MainMenuUI::ShowEntryMessage(const std::string& text) {
  kelvra::Node* window = FindIn(selectTourParent, "EntryMessage");
  if (auto* label = ComponentAt<kelvra::Text>(window, "Frame/Text")) label->SetText(text);
  SetShown(window, true);
}

void MainMenuUI::LoadTournamentScene() {
  SetShown(FindIn(parent, "Loading"), true);
  SetShown(modeSelectionParent, false);
  SetShown(selectTourParent, false);
  // Set before the load, so the tournament type is already in place when the new scene starts.
  InitScript::SetGameType(GameType::Tournament);
  kelvra::Scenes::Load("tournament");
}

void MainMenuUI::ToggleCoinShop(bool shown) {
  if (ResourcesUI* bar = ResourcesUI::GetInstance(GameType::Tournament)) bar->ToggleCoinShop(shown);
}

void MainMenuUI::ShowInventory(bool shown) {
  InventoryUI* inventory = InventoryUI::Instance();
  if (!inventory) return;
  if (shown) inventory->Open();
  else inventory->Back();
}

// ---- leaderboard pages --------------------------------------------------------------------------

void MainMenuUI::UpdateLeaderboard() {
  // All three buttons stay off while the request runs, so a tap cannot send another one. Any reply
  // turns refresh back on; the page buttons wait for UpdateLeaderboardPage, which runs after a
  // page has been read.
  SetInteractable(prevLeaderboardPageButton, false);
  SetInteractable(nextLeaderboardPageButton, false);
  SetInteractable(refreshLeaderboardButton, false);
  auto onReply = [](const ConnectionResult& result) {
    MainMenuUI* menu = instance_;
    if (!menu) return;
    if (result.Succeeded()) menu->CreateLeaderboardList(result);
    SetInteractable(menu->refreshLeaderboardButton, true);
  };
  if (leaderboardMode == LeaderboardMode::Campaign) {
    Connection::GetCampaignLeaderboard(currentLeaderboardPage, onReply);
    if (selectTourTitle) selectTourTitle->SetText("Campaign");
    return;
  }
  auto t = TournamentAt(selectedTournamentIdx);
  if (!t) return;
  if (selectTourTitle) selectTourTitle->SetText(t->name);
  // Id and page travel as one comma-separated text: id "t7" on page 2 is sent as "t7,2".
  TournamentAPI::RunAdminAPI(AdminAPI::GetLeaderboardAtPage, t->id + "," + std::to_string(currentLeaderboardPage),
                             onReply);
}

void MainMenuUI::CreateLeaderboardList(const ConnectionResult& result) {
  // Both kinds of row are held through their common base, so the code after parsing is the same
  // for each mode. They are gathered in a local list first: an unreadable tournament page returns
  // early and leaves the previous data and rows untouched.
  std::vector<std::shared_ptr<LeaderboardData>> rows;
  if (leaderboardMode == LeaderboardMode::Tournament) {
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
  // Without a readable count the current page becomes the last: on page 3 the maximum is 3, so
  // Next is off and Prev stays on.
  maxLeaderboardPage = pages ? *pages : currentLeaderboardPage;
  leaderboardListData = std::move(rows);
  if (leaderboardContentParent && leaderboardTemplate)
    CreateListItem(static_cast<int>(leaderboardListData.size()), *leaderboardContentParent, *leaderboardTemplate);
  // Only active rows are collected, because CreateListItem keeps surplus ones hidden. It must run
  // first, so that there is a visible row for each entry.
  std::vector<LeaderboardItem*> items;
  if (leaderboardContentParent)
    for (const auto& child : leaderboardContentParent->children())
      if (child->activeSelf())
        if (auto* item = child->GetComponent<LeaderboardItem>()) items.push_back(item);
  // Stops at the shorter of the two lists, as rows can be missing when there is no container or
  // template. Numbering starts from 1 on each page.
  for (std::size_t i = 0; i < leaderboardListData.size() && i < items.size(); ++i)
    items[i]->Init(*leaderboardListData[i], static_cast<int>(i) + 1);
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
  // Page 5 of 3 becomes 3. The lower limit is applied last, so a maximum of 0 still gives page 1.
  currentLeaderboardPage = std::max(1, std::min(currentLeaderboardPage, maxLeaderboardPage));
  SetInteractable(nextLeaderboardPageButton, currentLeaderboardPage < maxLeaderboardPage);
  SetInteractable(prevLeaderboardPageButton, currentLeaderboardPage > 1);
  if (leaderboardPageText) leaderboardPageText->SetText(std::to_string(currentLeaderboardPage));
}

void MainMenuUI::SwitchLeaderboardPage(int step) {
  currentLeaderboardPage += step > 0 ? 1 : -1;
  // The old rows are hidden before the request, so they do not stand under the new page while the
  // reply is awaited.
  ClearLeaderboard();
  UpdateLeaderboard();
}

void MainMenuUI::ClearLeaderboard() {
  if (!leaderboardContentParent) return;
  // Rows are hidden, not removed, which lets CreateListItem show them again instead of copying the
  // template for each page.
  for (const auto& child : leaderboardContentParent->children()) child->SetActive(false);
}

}  // namespace KelvraMatch
