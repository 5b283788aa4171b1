#include "ui/InventoryUI.h"
#include "ui/ResourcesUI.h"
#include "ui/ShopUI.h"
#include "ui/MainMenuUI.h"

#include <cstdlib>

#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Scenes.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Preferences.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "online/GameConfigData.h"
#include "play/InitScript.h"
#include "player/LifeManager.h"
#include "player/SaveManager.h"
#include "common/LaunchOptions.h"
#include "tournament/TournamentManager.h"
#include "ui/LogoutConfirmationUI.h"
#include "ui/MenuNodes.h"

namespace KelvraMatch {

const std::vector<std::string> MainMenuUI::allowedEmail = {
    "@gmail.com", "@yahoo.com", "@outlook.com", "@hotmail.com", "@icloud.com", "@proton.me",
};

namespace {

using namespace menu;

// A missing field reads as empty, so callers handle it just as they handle one left blank.
std::string FieldText(kelvra::Node* panel, std::string_view name) {
  auto* field = ComponentAt<kelvra::InputField>(panel, name);
  return field ? field->text() : std::string();
}

// Character count of UTF-8 text in UTF-16 code units (characters outside the basic plane are two).
std::size_t Utf16Length(const std::string& utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length of the sequence. For the bytes C3 A9, 0xC3 >> 5 is 6, so two
    // bytes make one unit; for F0 9F 98 80, 0xF0 >> 3 is 0x1E, so four bytes make two units. A
    // stray byte counts as one, which keeps the loop moving, and a sequence cut off at the end
    // still counts as a whole character.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

// Position of a byte offset counted in UTF-16 code units.
std::size_t Utf16Offset(const std::string& utf8, std::size_t byteOffset) {
  // The offset must not exceed the string's size, since substr throws beyond it, so the caller
  // rules out npos first. It should also fall on a character boundary, because a character cut in
  // two is counted as a whole one.
  return Utf16Length(utf8.substr(0, byteOffset));
}

}  // namespace

// Returns the message for the first rule broken, or an empty string when the input passes. The
// emptiness checks come before the length checks, so a blank username is reported as empty and not
// as too short.
std::string MainMenuUI::ValidateRegistration(const std::string& username, const std::string& email,
                                             const std::string& password,
                                             const std::vector<std::string>& allowed) {
  if (username.empty()) return "Username is empty!";
  if (email.empty()) return "Email is empty!";
  if (password.empty()) return "Password is empty!";
  if (username.find(',') != std::string::npos || password.find(',') != std::string::npos)
    return "Username or password contain prohibited character!";
  // Lengths are in UTF-16 units, not bytes or visible characters: "ab" is refused with 2, while
  // two emoji count as 4 and pass.
  if (Utf16Length(username) < 3) return "Username is too short!";
  if (Utf16Length(password) < 5) return "Password must contain at least 5 char";
  // A suffix counts at its first occurrence, which needs two characters before it.
  for (const std::string& suffix : allowed) {
    const std::size_t at = email.find(suffix);
    if (at != std::string::npos && Utf16Offset(email, at) >= 2) return "";
  }
  return "Email address not allowed!";
}

// ---- lifecycle ----------------------------------------------------------------------------------

void MainMenuUI::OnCreate() {
  BindControls();
  loadDataComplete_ = SaveManager::onLoadDataComplete.Connect([] { OnLoadDataComplete(); });
  signedOutFromLoad_ = SaveManager::onSignedOutFromLoad.Connect([] { OnLogout(); });
}

void MainMenuUI::BindControls() {
  kelvra::Node& self = node();
  ui_.parent = self.Find("Parent");
  ui_.loginParent = FindIn(ui_.parent, "Login");
  ui_.loginProcess = FindIn(ui_.loginParent, "Processing");
  ui_.loginButton = ComponentAt<kelvra::Button>(ui_.loginParent, "LoginButton");
  ui_.signupButton = ComponentAt<kelvra::Button>(ui_.loginParent, "SignupButton");
  ui_.registerParent = FindIn(ui_.parent, "Register");
  ui_.registerWarning = ComponentAt<kelvra::Text>(ui_.registerParent, "Warning");
  ui_.registerButton = ComponentAt<kelvra::Button>(ui_.registerParent, "CreateButton");
  ui_.registerConfirmParent = self.Find("RegisterConfirmation");
  ui_.registerConfirmText = ComponentAt<kelvra::Text>(ui_.registerConfirmParent, "Frame/Text");
  ui_.modeSelectionParent = FindIn(ui_.parent, "ModeSelection");
  ui_.mainSelectionMenu = FindIn(ui_.modeSelectionParent, "Main");
  ui_.leaderboardSelectionMenu = FindIn(ui_.modeSelectionParent, "Leaderboard");
  ui_.campaignButton = ComponentAt<kelvra::Button>(ui_.mainSelectionMenu, "Campaign");
  ui_.tournamentButton = ComponentAt<kelvra::Button>(ui_.mainSelectionMenu, "Tournament");
  ui_.leaderboardButton = ComponentAt<kelvra::Button>(ui_.mainSelectionMenu, "Leaderboard");

  Bind(ui_.loginButton, [this] { Login("", ""); });
  Bind(ui_.registerButton, [this] { Register(); });
  Bind(ui_.campaignButton, [this] { Play(); });
  Bind(ui_.tournamentButton, [this] { ShowTournamentSelection(); });
  Bind(ui_.leaderboardButton, [this] { ShowLeaderboardSelectionMenu(); });
  Bind(ComponentAt<kelvra::Button>(ui_.leaderboardSelectionMenu, "Back"), [this] { ShowMainSelection(); });
  Bind(ComponentAt<kelvra::Button>(ui_.leaderboardSelectionMenu, "TourLeaderboard"),
       [this] { ShowTournamentLeaderboardSelection(); });
  Bind(ComponentAt<kelvra::Button>(ui_.leaderboardSelectionMenu, "CampaignLeaderboard"),
       [this] { ShowCampaignLeaderboard(); });
  Bind(ComponentAt<kelvra::Button>(ui_.mainSelectionMenu, "Logout"),
       [] { LogoutConfirmationUI::Show(true); });
  Bind(ComponentAt<kelvra::Button>(ui_.mainSelectionMenu, "Inventory"), [this] { ShowInventory(true); });
  BindTournamentScreen();
}

void MainMenuUI::Start() {
  // Nothing of the panels shows until the sign-in routine acts; the loading screen covers the wait.
  SetShown(ui_.loginParent, false);
  SetShown(ui_.registerParent, false);
  SetShown(ui_.modeSelectionParent, false);
  SetShown(FindIn(ui_.parent, "Loading"), true);

  Connection::LoadGameConfig([](const ConnectionResult& result) {
    if (TryInstance()) TryInstance()->LoadGameConfig(result);
  });
  coinChanged_ = SaveManager::onCoinChanged.Connect([this] { RefreshPlayerInfo(); });
  // Lives bought or regained while the browser shows: PLAY comes back.
  livesChanged_ = LifeManager::OnLifeChanged.Connect([this](GameType type, int) {
    if (type == GameType::Tournament && Shown(ui_.selectTourSelectionParent)) UpdateTourSelection();
  });
  LoadTournamentList(false, false);
}

void MainMenuUI::LoadTournamentList(bool forced, bool afterLogout) {
  listAfterLogout_ = afterLogout;
  TournamentManager::Init(
      [] {
        MainMenuUI* menu = TryInstance();
        if (!menu) return;
        if (menu->listAfterLogout_) menu->OnLogoutListReady();
        else menu->OnTournamentListReady();
      },
      forced,
      [](const std::string& reason) {
        if (MainMenuUI* menu = TryInstance()) menu->OnTournamentListRefused(reason, menu->listAfterLogout_);
      });
}

void MainMenuUI::OnTournamentListRefused(const std::string& reason, bool afterLogout) {
  kelvra::Log::Write("Tournament list refused: " + reason);
  kelvra::Node* loading = FindIn(ui_.parent, "Loading");
  kelvra::Node* problem = FindIn(loading, "Problem");
  if (!problem) return;
  if (auto* text = ComponentAt<kelvra::Text>(problem, "Text"))
    text->SetText("The tournaments could not be loaded." + (reason.empty() ? std::string() : "\n" + reason));
  SetShown(FindIn(loading, "Spinner"), false);
  SetShown(loading, true);
  SetShown(problem, true);
  auto* retry = ComponentAt<kelvra::Button>(problem, "Retry");
  auto* go = ComponentAt<kelvra::Button>(problem, "Continue");
  if (retry) retry->onClick.Clear();
  if (go) go->onClick.Clear();
  auto close = [loading, problem] {
    SetShown(problem, false);
    SetShown(FindIn(loading, "Spinner"), true);
  };
  Bind(retry, [this, close, afterLogout] {
    close();
    LoadTournamentList(true, afterLogout);
  });
  // Without the list: the browser is empty until a later visit loads it.
  Bind(go, [this, close, afterLogout] {
    close();
    if (afterLogout) OnLogoutListReady();
    else OnTournamentListReady();
  });
}

void MainMenuUI::Update() {
  if (kelvra::Input::KeyDown(kelvra::Key::Escape)) Back();
}

void MainMenuUI::LateUpdate() {
  SyncTournamentBar();
  // The wheel or a drag may have moved the rows: the arrows follow.
  if (!leaderboardLoading_ && Shown(ui_.leaderboardListParent)) UpdatePageArrows();
  // After the event system has handled the key (it ends the edit of the focused field).
  // Return moves on to the first empty field of the panel that is showing, and sends the panel
  // once every field holds something, as its main button would.
  if (kelvra::Input::KeyDown(kelvra::Key::Return) && !Shown(ui_.registerConfirmParent)) {
    if (Shown(ui_.loginParent) && ui_.loginButton && ui_.loginButton->interactable) {
      SubmitOrFocus(ui_.loginParent, {"Username", "Password"}, *ui_.loginButton);
    } else if (Shown(ui_.registerParent) && ui_.registerButton && ui_.registerButton->interactable) {
      SubmitOrFocus(ui_.registerParent, {"Username", "Email", "Password"}, *ui_.registerButton);
    }
  }
}

// The order of the names is the order in which focus moves: with the username filled in and the
// password blank, focus goes to the password. A name with no field on the panel is skipped.
void MainMenuUI::SubmitOrFocus(kelvra::Node* panel, std::initializer_list<const char*> fields,
                               kelvra::Button& submit) {
  for (const char* name : fields) {
    auto* field = ComponentAt<kelvra::InputField>(panel, name);
    if (field && field->text().empty()) {
      kelvra::EventSystem::SetFocus(field);
      return;
    }
  }
  submit.Click();
}

void MainMenuUI::OnTournamentListReady() {
  // Further calls return here, so the list being reported again cannot start a second sign-in.
  if (signInStarted_) return;
  signInStarted_ = true;
  StartRoutine(SignInRoutine());
}

kelvra::Routine MainMenuUI::SignInRoutine() {
  if (loadUser) {
    co_await kelvra::WaitSeconds(kAnimationDelaySec);
    const std::string user = SaveManager::LoadUserName();
    const std::string password = user.empty() ? std::string() : SaveManager::LoadPassword();
    if (!password.empty()) {
      Login(user, password);
    } else if (!user.empty()) {
      ResumeSession(user);
    } else {
      ShowLogin();
    }
    loadUser = false;
  } else {
    co_await kelvra::NextFrame();
    OnLoadDataComplete();
  }
}

// ---- configuration ------------------------------------------------------------------------------

void MainMenuUI::LoadGameConfig(const ConnectionResult& result) {
  if (result.Succeeded()) {
    // The popup does not hold anything back; the default skills are loaded whether or not an
    // update is needed. A failed result does neither.
    if (GameVersion::IsGameNeedUpdate()) SetShown(node().Find("NeedUpdatePopup"), true);
    SaveManager::LoadDefaultSkills();
  }
}

// ---- sign-in ------------------------------------------------------------------------------------

void MainMenuUI::Login(const std::string& user, const std::string& password) {
#ifndef NDEBUG
  if (LaunchOptions::Current().debugLogin) {
    KelvraUserData debugUser;
    debugUser.id = "1";
    debugUser.username = "debugplayer";
    debugUser.email = "debugplayer@example.com";
    debugUser.totalKP = 99999;
    OnLoginSucced(debugUser);
    return;
  }
#endif
  std::string name = user;
  std::string pwd = password;
  if (user.empty() && password.empty()) {
    name = FieldText(ui_.loginParent, "Username");
    pwd = FieldText(ui_.loginParent, "Password");
    if (name.empty() || pwd.empty()) {
      ProcessLogin(false, "Username or password is empty");
      return;
    }
    SaveManager::SaveUserName(name);
    SaveManager::SavePassword(pwd);
  } else {
    ShowRememberedName(name);
  }
  SendSignIn([&name, &pwd](auto onSuccess, auto onFailed) {
    Connection::Login(name, pwd, std::move(onSuccess), std::move(onFailed));
  });
}

// The name serves only to fill in the field; the request itself is given neither name nor
// password.
void MainMenuUI::ResumeSession(const std::string& user) {
  ShowRememberedName(user);
  SendSignIn([](auto onSuccess, auto onFailed) { Connection::ResumeSession(std::move(onSuccess), std::move(onFailed)); });
}

void MainMenuUI::ShowRememberedName(const std::string& user) {
  // Should the remembered sign-in be refused, the panel opens with the name filled in.
  if (auto* field = ComponentAt<kelvra::InputField>(ui_.loginParent, "Username");
      field && field->text().empty())
    field->SetText(user);
}

void MainMenuUI::SendSignIn(
    const std::function<void(Connection::LoginSuccessCallback, Connection::LoginFailedCallback)>& send) {
  ++signIns_;
  ProcessLogin(true, "");
  send(
      [](const KelvraUserData& record) {
        if (TryInstance()) TryInstance()->OnLoginSucced(record);
      },
      [](const LoginData& data) {
        if (TryInstance()) TryInstance()->OnLoginFailed(data);
      });
}

void MainMenuUI::OnLoginSucced(const KelvraUserData& user) {
  ProcessLogin(false, "");
  // A message of an earlier attempt would still greet the player after a later sign-out.
  if (auto* wrong = ComponentAt<kelvra::Text>(ui_.loginParent, "WrongInput")) wrong->SetText("");
  SetShown(ui_.loginParent, false);
  SetShown(ui_.registerParent, false);
  SetShown(FindIn(ui_.parent, "Loading"), true);
  SaveManager::userId = user.id;
  SaveManager::userName = user.username;
  SaveManager::LoadData();
}

void MainMenuUI::OnLoginFailed(const LoginData& data) {
  SetShown(FindIn(ui_.parent, "Loading"), false);
  SetShown(ui_.loginParent, true);
  ProcessLogin(false, data.statusDescription);
}

void MainMenuUI::ProcessLogin(bool busy, const std::string& status) {
  if (ui_.loginButton) ui_.loginButton->interactable = !busy;
  if (ui_.signupButton) ui_.signupButton->interactable = !busy;
  SetShown(ui_.loginProcess, busy);
  if (!status.empty()) {
    kelvra::Node* wrong = FindIn(ui_.loginParent, "WrongInput");
    if (auto* text = wrong ? wrong->GetComponent<kelvra::Text>() : nullptr) text->SetText(status);
    // Hidden and shown again so its appearance plays once more.
    SetShown(wrong, false);
    SetShown(wrong, true);
  }
}

// ---- registration -------------------------------------------------------------------------------

void MainMenuUI::Register() {
  const std::string name = FieldText(ui_.registerParent, "Username");
  const std::string email = FieldText(ui_.registerParent, "Email");
  const std::string pwd = FieldText(ui_.registerParent, "Password");
  const std::string problem = ValidateRegistration(name, email, pwd, allowedEmail);
  if (!problem.empty()) {
    if (ui_.registerWarning) ui_.registerWarning->SetText(problem);
    return;
  }
  if (ui_.registerWarning) ui_.registerWarning->SetText("");
  ProcessRegister(true);
  Connection::RegisterNewUser(name, email, pwd, [](const ConnectionResult& result) {
    if (TryInstance()) TryInstance()->OnRegisterResult(result);
  });
  SaveManager::SaveUserName(name);
  SaveManager::SavePassword(pwd);
}

void MainMenuUI::OnRegisterResult(const ConnectionResult& result) {
  ProcessRegister(false);
  if (!result.Succeeded()) {
    // The form keeps what was typed, so one field can be mended.
    SaveManager::RemoveUserName();
    if (ui_.registerWarning) ui_.registerWarning->SetText(result.description);
    return;
  }
  // The new player is signed in with what was just typed (remembered for the next start, as a
  // typed sign-in is); the sign-in panel holds it too, should the sign-in be refused.
  const std::string name = FieldText(ui_.registerParent, "Username");
  const std::string pwd = FieldText(ui_.registerParent, "Password");
  for (const auto& [field, text] : {std::pair{"Username", name}, std::pair{"Password", pwd}})
    if (auto* input = ComponentAt<kelvra::InputField>(ui_.loginParent, field)) input->SetText(text);
  SetShown(ui_.registerParent, false);
  SetShown(ui_.loginParent, true);
  if (ui_.registerConfirmText) ui_.registerConfirmText->SetText(result.description);
  SetShown(ui_.registerConfirmParent, true);
  Login("", "");
}

void MainMenuUI::ProcessRegister(bool busy) {
  if (ui_.registerButton) ui_.registerButton->interactable = !busy;
  if (auto* back = ComponentAt<kelvra::Button>(ui_.registerParent, "Back")) back->interactable = !busy;
  SetShown(FindIn(ui_.registerParent, "Processing"), busy);
}

// ---- panels -------------------------------------------------------------------------------------

void MainMenuUI::OnLoadDataComplete() {
  MainMenuUI* menu = TryInstance();
  if (!menu) return;
  SetShown(FindIn(menu->ui_.parent, "Loading"), false);
  SetShown(menu->ui_.loginParent, false);
  SetShown(menu->ui_.registerParent, false);
  menu->RefreshPlayerInfo();
  SetShown(menu->ui_.modeSelectionParent, true);
  menu->ShowMainSelection();
}

void MainMenuUI::OnLogout() {
  // The server ends the session (in the browser the only way: its cookie is out of the script's
  // reach); then this client's cookie jar is emptied too, unless a new sign-in has begun since.
  const int signIns = signIns_;
  Connection::Logout([signIns] {
    if (signIns == signIns_) kelvra::HttpClient::Instance().ClearCookies();
  });
  MainMenuUI* menu = TryInstance();
  if (!menu) return;
  // The panel opens empty: a name left in it would be typed onto ("annann").
  for (const char* name : {"Username", "Password"})
    if (auto* field = ComponentAt<kelvra::InputField>(menu->ui_.loginParent, name)) field->SetText("");
  SetShown(menu->ui_.modeSelectionParent, false);
  SetShown(menu->ui_.selectTourParent, false);
  menu->SyncTournamentBar();
  menu->LoadTournamentList(true, true);
}

void MainMenuUI::OnLogoutListReady() {
  ShowLogin();
  ProcessLogin(false, "");
}

void MainMenuUI::ShowLogin() {
  SetShown(FindIn(ui_.parent, "Loading"), false);
  SetShown(ui_.registerParent, false);
  SetShown(ui_.loginParent, true);
}

void MainMenuUI::ShowRegister() {
  SetShown(ui_.loginParent, false);
  if (ui_.registerWarning) ui_.registerWarning->SetText("");
  SetShown(ui_.registerParent, true);
}

void MainMenuUI::Quit() {
  kelvra::Log::Write("Quit");
  if (onQuit) {
    onQuit();
    return;
  }
  // The program ends through its frame loop (onQuit), which keeps the window's size and place and
  // the preferences as on any other way out; a page is left by the browser's own controls.
  kelvra::Preferences::Instance().Flush();
}

void MainMenuUI::ShowMainSelection() {
  SetShown(ui_.leaderboardSelectionMenu, false);
  SetShown(ui_.mainSelectionMenu, true);
}

void MainMenuUI::ShowLeaderboardSelectionMenu() {
  SetShown(ui_.modeSelectionParent, true);
  SetShown(FindIn(ui_.parent, "SelectTournament"), false);
  SyncTournamentBar();
  selectTourMode_ = SelectTourMode::Leaderboard;
  SetShown(ui_.leaderboardSelectionMenu, true);
  SetShown(ui_.mainSelectionMenu, false);
  SetShown(ui_.leaderboardListParent, false);
}

void MainMenuUI::Back() {
  // A window over the screens closes first: the shops, the inventory, then the menu's own.
  for (GameType type : {GameType::Campaign, GameType::Tournament}) {
    ResourcesUI* bar = ResourcesUI::GetInstance(type);
    if (bar && bar->IsAnyShopActive()) {
      bar->ToggleCoinShop(false);
      bar->ToggleLifeShop(false);
      return;
    }
  }
  if (ShopUI* shop = ShopUI::TryInstance(); shop && shop->IsOpen()) {
    shop->Show(false, nullptr, SkillCategory::Premium, BoostType::None);
    return;
  }
  if (InventoryUI* inventory = InventoryUI::TryInstance(); inventory && inventory->IsOpen()) {
    inventory->Back();
    return;
  }
  for (kelvra::Node* window :
       {ui_.parent && ui_.parent->parent() ? ui_.parent->parent()->Find("QuitConfirmation") : nullptr,
        FindIn(ui_.selectTourParent, "PlayTournamentConfirmation"),
        FindIn(ui_.selectTourParent, "EntryMessage"),
        LogoutConfirmationUI::TryInstance() ? LogoutConfirmationUI::TryInstance()->content : nullptr,
        ui_.registerConfirmParent}) {
    if (Shown(window)) {
      SetShown(window, false);
      return;
    }
  }
  if (EntryUnderWay()) return;  // the waiting screen covers the entry
  if (Shown(ui_.leaderboardListParent)) {
    if (leaderboardMode_ == LeaderboardMode::Campaign) {
      ShowLeaderboardSelectionMenu();
    } else {
      ShowTournamentLeaderboardSelection();
      ClearLeaderboard();
    }
  } else if (Shown(ui_.selectTourParent) && Shown(ui_.selectTourSelectionParent)) {
    ShowLeaderboardSelectionMenu();
    ShowMainSelection();
  } else if (Shown(ui_.leaderboardSelectionMenu)) {
    ShowMainSelection();
  } else if (Shown(ui_.modeSelectionParent)) {
    // Leaving the game asks first; a scene without the question ends at once.
    kelvra::Node* ask = ui_.parent && ui_.parent->parent() ? ui_.parent->parent()->Find("QuitConfirmation") : nullptr;
    if (ask) ask->SetActive(true);
    else Quit();
  }
}

void MainMenuUI::Play() {
  if (selectTourMode_ == SelectTourMode::Tournament) {
    PlayTournament();
    return;
  }
  SetShown(FindIn(ui_.parent, "Loading"), true);
  SetShown(ui_.modeSelectionParent, false);
  InitScript::SetGameType(GameType::Campaign);
  kelvra::Scenes::Load("game");
}

void MainMenuUI::RefreshPlayerInfo() {
  if (auto* name = ComponentAt<kelvra::Text>(ui_.mainSelectionMenu, "PlayerName"))
    name->SetText(SaveManager::userName);
  if (auto* coins = ComponentAt<kelvra::Text>(ui_.mainSelectionMenu, "Coins/Amount"))
    coins->SetText(std::to_string(SaveManager::coin));
}

bool MainMenuUI::Shown(kelvra::Node* n) const { return menu::Shown(n); }

}  // namespace KelvraMatch
