#pragma once
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Node.h"
#include "engine/core/Singleton.h"
#include "online/Connection.h"
#include "tournament/LeaderboardData.h"
#include "tournament/TourneyData.h"

namespace kelvra {
class Button;
class ScrollList;
class Text;
class InputField;
}  // namespace kelvra

namespace KelvraMatch {

class TournamentItem;

enum class SelectTourMode : int { Leaderboard = 0, Tournament = 1 };
enum class LeaderboardMode : int { Campaign = 0, Tournament = 1 };

// Controller of the "login" scene: start-up (configuration download, tournament list, automatic
// sign-in after a pause), the sign-in and registration panels, the mode selection, and the
// tournament and leaderboard screen (browser, play confirmation and entry, leaderboard pages).
// Its node holds "RegisterConfirmation", "NeedUpdatePopup" and "LogoutConfirmation"; `parent`
// holds "Login", "Register", "ModeSelection", "SelectTournament", "Inventory" and "Loading".
class MainMenuUI : public kelvra::Behaviour, public kelvra::Singleton<MainMenuUI> {
 public:
  // True until the first automatic sign-in attempt of the run.
  static inline bool loadUser = true;
  // Allowed e-mail domain suffixes, each starting with "@".
  static const std::vector<std::string> allowedEmail;

  // Ends the program (the back key on the mode selection); by default flushes the preferences
  // and exits. The program shell may set its own.
  static inline std::function<void()> onQuit;

  // Sign in; ("", "") takes the typed credentials of the sign-in panel.
  void Login(const std::string& user, const std::string& password);
  // The remembered sign-in without a password (the browser keeps none): the server's session.
  void ResumeSession(const std::string& user);
  // Validates the registration panel and sends the registration.
  void Register();
  // Locks or unlocks the sign-in panel; a non-empty status goes to its "WrongInput" text.
  void ProcessLogin(bool busy, const std::string& status);
  void ProcessRegister(bool busy);

  void OnLoginSucced(const KelvraUserData& user);
  void OnLoginFailed(const LoginData& data);
  void OnRegisterResult(const ConnectionResult& result);
  void LoadGameConfig(const ConnectionResult& result);

  // Shows the mode selection of the current main menu (after the signed-in load).
  static void OnLoadDataComplete();
  // Second half of a logout (LogoutConfirmationUI): the server ends the session, the sign-in
  // panel's fields are emptied, and it shows once the tournament list is reloaded.
  static void OnLogout();

  void ShowLogin();
  void ShowRegister();
  void Quit();
  void ShowMainSelection();
  void ShowLeaderboardSelectionMenu();
  void Back();
  void Play();

  // ---- the tournament and leaderboard screen
  void ShowTournamentSelection();
  void ShowTournamentLeaderboardSelection();
  void ShowCampaignLeaderboard();
  void UpdateTourSelection();
  void ChangeTournamentItem(int step);
  void ToggleLeaderboardBackButton(bool on);
  void SelectTour();
  void ShowPlayTournamentConfirm();
  void UpdateLeaderboard();
  void CreateLeaderboardList(const ConnectionResult& result);
  void CreateListItem(int count, kelvra::Node& container, const kelvra::Node& rowTemplate);
  void UpdateLeaderboardPage();
  void SwitchLeaderboardPage(int step);
  // The page arrows: the next (step > 0) or previous seven rows of the list, and past its end
  // the next or previous page from the server.
  void StepLeaderboard(int step);
  void ClearLeaderboard();
  // A leaderboard row tapped: that player's verified run (of their last tournament level, or
  // the campaign level they reached last) is shown on the board, in the scene "watch".
  void WatchRun(const std::string& player);
  // The coin shop of the tournament resources bar.
  void ToggleCoinShop(bool shown);
  void ShowInventory(bool shown);

  // Why a tournament cannot be played now ("" when it can): finished, over, not started, closed,
  // no tournament lives, or a campaign level below its minimum.
  static std::string TournamentReason(const TourneyData& t, int tournamentLives, int campaignLevel,
                                      kelvra::DateTime now);

  // The first rule the registration input breaks, as the message shown; "" when all pass.
  static std::string ValidateRegistration(const std::string& username, const std::string& email,
                                          const std::string& password,
                                          const std::vector<std::string>& allowed);

  // The tournament and leaderboard screen's state.
  int selectedTournamentIdx() const { return selectedTournamentIdx_; }
  int currentLeaderboardPage() const { return currentLeaderboardPage_; }
  // The page the next leaderboard request asks for; it carries over from one leaderboard to the
  // next within a visit and is brought into range by the reply.
  void SetLeaderboardPage(int page) { currentLeaderboardPage_ = page; }
  SelectTourMode selectTourMode() const { return selectTourMode_; }
  LeaderboardMode leaderboardMode() const { return leaderboardMode_; }

 protected:
  void OnCreate() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;

 private:
  // The menu's panels and controls, found by their paths when it is created: `parent` is the
  // node's child "Parent", the rest under it (the tournament screen's under "SelectTournament").
  struct Nodes {
    kelvra::Node* parent = nullptr;
    kelvra::Node* loginParent = nullptr;
    kelvra::Node* loginProcess = nullptr;
    kelvra::Button* loginButton = nullptr;
    kelvra::Button* signupButton = nullptr;
    kelvra::Node* registerParent = nullptr;
    kelvra::Text* registerWarning = nullptr;
    kelvra::Button* registerButton = nullptr;
    kelvra::Node* registerConfirmParent = nullptr;
    kelvra::Text* registerConfirmText = nullptr;
    kelvra::Node* modeSelectionParent = nullptr;
    kelvra::Node* mainSelectionMenu = nullptr;
    kelvra::Node* leaderboardSelectionMenu = nullptr;
    kelvra::Button* campaignButton = nullptr;
    kelvra::Button* tournamentButton = nullptr;
    kelvra::Button* leaderboardButton = nullptr;

    // ---- the tournament and leaderboard screen
    kelvra::Node* headerPieces = nullptr;  // the row of pieces under the logo, where the tournament bar goes
    kelvra::Node* selectTourParent = nullptr;
    kelvra::Node* selectTourSelectionParent = nullptr;
    kelvra::Node* leaderboardListParent = nullptr;
    kelvra::Text* selectTourTitle = nullptr;
    kelvra::Node* leaderboardTitleObj = nullptr;
    kelvra::Node* tournamentTitleObj = nullptr;
    kelvra::Text* selectTourCampaignLevel = nullptr;
    kelvra::Button* selectTourNextTourButton = nullptr;
    kelvra::Button* selectTourPrevTourButton = nullptr;
    kelvra::Button* selectTourButton = nullptr;
    kelvra::Text* selectTourReason = nullptr;  // why PLAY is missing or locked
    kelvra::Button* getLivesButton = nullptr;  // with no tournament lives: the bar's life shop
    kelvra::Node* leaderboardContentParent = nullptr;
    kelvra::ScrollList* leaderboardScroll = nullptr;  // the rows' viewport
    kelvra::Button* refreshLeaderboardButton = nullptr;
    kelvra::Button* leaderboardBackButton = nullptr;
    kelvra::Button* selectTourBackButton = nullptr;
    kelvra::Node* leaderboardPageParent = nullptr;
    kelvra::Text* leaderboardPageText = nullptr;
    kelvra::Button* nextLeaderboardPageButton = nullptr;
    kelvra::Button* prevLeaderboardPageButton = nullptr;
    kelvra::Node* leaderboardTemplate = nullptr;  // the row copied for every leaderboard line
    TournamentItem* tournamentItem = nullptr;
  };

  kelvra::Routine SignInRoutine();
  void OnTournamentListReady();
  // A refused tournament list: the loading screen says so and offers Retry and Continue (the
  // start-up, or the sign-in panel after a logout, goes on without tournaments).
  void OnTournamentListRefused(const std::string& reason, bool afterLogout);
  void LoadTournamentList(bool forced, bool afterLogout);
  // The tournament resources bar shows exactly while the browser chooses a tournament to play.
  void SyncTournamentBar();
  void BindTournamentScreen();
  void PlayTournament();
  // The entry chain after the server allowed the entry: spend, select, enter, then the scene.
  void OnEntryAllowed(const ConnectionResult& result, int idx, std::string id, int cost);
  void OnEntryPaid(const TransactionResult& result, int idx);
  void EnterAfterPaying(int idx);
  kelvra::Routine EnterSelectedTournament();
  void OnEntered(const ConnectionResult& result);
  void ShowEntryMessage(const std::string& text);
  void LoadTournamentScene();
  bool EntryUnderWay() const;
  bool Shown(kelvra::Node* node) const;
  void OnLogoutListReady();
  void RefreshPlayerInfo();
  void BindControls();
  void SubmitOrFocus(kelvra::Node* panel, std::initializer_list<const char*> fields,
                     kelvra::Button& submit);

  void ShowRememberedName(const std::string& user);
  void SendSignIn(const std::function<void(Connection::LoginSuccessCallback, Connection::LoginFailedCallback)>& send);

  // Pause before the first automatic sign-in.
  static constexpr double kAnimationDelaySec = 2.5;

  Nodes ui_;
  std::vector<std::shared_ptr<LeaderboardData>> leaderboardListData_;
  int currentLeaderboardPage_ = 1;
  int maxLeaderboardPage_ = 1;
  int selectedTournamentIdx_ = 0;
  SelectTourMode selectTourMode_ = SelectTourMode::Leaderboard;
  LeaderboardMode leaderboardMode_ = LeaderboardMode::Campaign;

  static inline int signIns_ = 0;  // sign-ins started in this run
  bool signInStarted_ = false;
  kelvra::Subscription coinChanged_;
  kelvra::Subscription livesChanged_;
  bool listAfterLogout_ = false;  // the list being loaded is the reload of a logout
  bool leaderboardLoading_ = false;  // a page was asked for and has not been shown
  void UpdatePageArrows();
  kelvra::Subscription loadDataComplete_;
  kelvra::Subscription signedOutFromLoad_;
  kelvra::RoutineHandle entryRoutine_;
  bool entering_ = false;   // the entry chain is under way
};

}  // namespace KelvraMatch
