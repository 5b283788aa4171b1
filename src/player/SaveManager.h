#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/io/Clock.h"
#include "online/Connection.h"
#include "online/GameConfigData.h"
#include "common/GameType.h"
#include "player/UnlimitedPlay.h"

namespace KelvraMatch {

// What the running program knows about the signed-in player: user name, coins, campaign stars,
// boosts, unlimited-play grant and (through LifeManager) lives. The server is the authority: the
// sign-in load reads it all, and every later change is written back at once. Main thread only.
class SaveManager {
 public:
  using ReplyCallback = std::function<void(const std::string&)>;
  using ResultCallback = std::function<void(const ConnectionResult&)>;

  SaveManager() = delete;

  static constexpr int maxLifes = 5;
  static constexpr int NEW_USER_COIN = 0;
  static constexpr const char* PPK_USERNAME = "username";
  static constexpr const char* PPK_PASSWORD = "password";
  static constexpr const char* PPK_LIFE = "Lifes_";
  static constexpr const char* PPK_LAST_CHANGED_LIFE = "LastChangedLife_";

  // ---- state
  static inline std::string userId;    // set by the main menu at sign-in
  static inline std::string& userName = Connection::userName;  // carried by every request of the player state
  // Coin balance as last reported by the server. Writing it raises nothing; UpdateCoin does.
  static inline std::int32_t coin = NEW_USER_COIN;
  static inline kelvra::Event<> onCoinChanged;           // the balance came from the server
  static inline kelvra::Event<> onSkillChanged;          // a boost count changed
  static inline kelvra::Event<> onUnlimitedPlayChanged;  // a grant was added or extended
  // The sign-in load has ended (the main menu shows the mode selection), or could not go on and
  // the player chose to sign out (the main menu shows the sign-in panel).
  static inline kelvra::Event<> onLoadDataComplete;
  static inline kelvra::Event<> onSignedOutFromLoad;
  // Owned boosts in the order added or read; absent until defaults or a player row give one.
  static inline std::optional<std::vector<SkillItem>> skills;
  // Campaign stars by level number text ("7") → 0..3; absent until the first sign-in load.
  static inline std::optional<std::map<std::string, std::int32_t>> stars;
  static inline std::optional<UnlimitedPlay> unlimitedPlay;  // the current grant, or none
  // Run time (seconds since start) at which the last tournament progress save result arrived.
  static inline float lastSavedTournament = 0;
  // True from start and from sign-out until the tournament lives of the sign-in load are applied;
  // lives do not regenerate meanwhile.
  static inline bool isLoadingLifes = true;

  // The game type being played (the game script's `currentGameType`); `lifes` reads its pool.
  static inline GameType currentGameType = GameType::Campaign;
  // The level just played as the game saves it: its number and stars, and what the server
  // replays before it believes them (no proof: a level the server opened no attempt for).
  struct LevelResult {
    int level = 0;
    int stars = 0;
    std::optional<ResultProof> proof;
  };
  // The board's current level result, read by SaveCurrentStar and SaveTournament; the game script
  // sets it while a level scene lives.
  static inline std::function<std::optional<LevelResult>()> currentLevelResult;

  // ---- credentials
  static void SaveUserName(const std::string& name);
  static void SavePassword(const std::string& pwd);  // protected credential store
  static std::string LoadUserName();
  // The password remembered for the configured server; "" when there is none, or when it may not
  // be sent there (plain http to another machine without --allow-plain-http-password).
  static std::string LoadPassword();
  static std::string PasswordKey();       // the credential key: PPK_PASSWORD "@" server origin
  static bool PasswordMayBeSent();
  // Sign-out: forgets the remembered user name, stops a sign-in load under way and sets
  // isLoadingLifes; the password stays.
  static void RemoveUserName();

  // ---- loading
  static void Init();  // stars becomes a new empty map
  // The sign-in load: player row, tournament progress, tournament lives, then the mode selection.
  // Call after userId and userName are set from the account record.
  static void LoadData();
  // Applies one player row (the reply of the row read); blank means the default row. With
  // coinIsNewer the row's balance is not taken: a coin transaction has answered since the row was
  // asked for (a purchase credited while the sign-in load ran), and its balance is the later one.
  static void LoadCampaignData(const std::string& raw, bool coinIsNewer = false);

  // ---- coins
  static void UpdateCoin(std::int32_t newCoin);  // sets coin, raises onCoinChanged
  // How many balances the server's coin transactions have reported in this run.
  static std::uint64_t CoinUpdates() { return coinUpdates_; }
  static inline std::uint64_t coinUpdates_ = 0;

  // ---- campaign progress
  static int GetCampaignLevel();  // largest level with stars, 0 when none
  // Stores a better star count (clamped 0..3) and reports it to the campaign service. When the
  // stored count is as good already nothing is sent, and onFinished hears Success at once
  // ("Stars already saved") so a window waiting on it goes on.
  static void SaveStar(int level, int starsCount, ResultCallback onFinished);
  // SaveStar with the current level result, its proof sent along: the server replays it before
  // it takes the stars. A refusal ("false|" and a reason the player is shown) takes the stars
  // back from the level's record here too.
  static void SaveCurrentStar(ResultCallback onFinished);

  // ---- lives (pools in LifeManager)
  static int lifes();  // lives of the current game type
  static void SaveLife(GameType gameType, int life, kelvra::DateTime lastAddedTime);
  static void LoadLife(GameType gameType, const std::string& lifeRaw,
                       const std::string& lastChangedLifeRaw);
  static void LoadTourLife(const std::string& dataRaw);  // "count,time text" or ""
  static std::string GetLifeKey(GameType gameType);
  static std::string GetLastChangedLifeKey(GameType gameType);

  // ---- boosts
  static void AddSkill(BoostType boostType, int cnt, ReplyCallback onFininshed);
  static bool UseSkill(BoostType boostType, ReplyCallback onFinished);
  // As above; onFailed runs when the save is refused ("error", refused = true) or did not get
  // through (the connection-problem window then offers Retry, which can still reach onFinished).
  static bool UseSkill(BoostType boostType, ReplyCallback onFinished,
                       std::function<void(bool refused)> onFailed);
  static int GetSkillCount(BoostType type);
  static void SaveSkill(ReplyCallback onFininshed,
                        std::function<void(bool refused)> onFailed = nullptr);
  static void LoadDefaultSkills();  // the configuration's defaults when there is no inventory

  // ---- unlimited play
  static bool IsUnlimitedPlay();
  static void AddUnlimitedPlay(int durationMinutes, std::function<void()> onFinished,
                               std::function<void(bool refused)> onFailed = nullptr);

  // ---- tournament progress
  // Saves the selected tournament's progress unless the last save result arrived 5 s ago or less;
  // reports the level (raised by one after Success) for every result, then hands the result to
  // onResult (may be none). false when nothing was sent. With a won level being played (its
  // result has a proof), the proof goes along: the server replays it before it raises the level.
  static bool SaveTournament(std::function<void(std::int32_t)> onLevelUpdated,
                             std::function<void(const ConnectionResult&)> onResult = nullptr);

  // Forgets everything of the current player (used when another account signs in, and by tests).
  static void ResetPlayerState();

 private:
  static inline std::string loadedUserName_;  // whose state is in memory
};

}  // namespace KelvraMatch
