// The remembered password: bound to the server it was remembered for, and never sent over plain
// http to another machine unless the player asked for it.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/io/CredentialStore.h"
#include "player/PlayerWorld.h"

namespace KelvraMatch {
namespace {

TEST(RememberedPassword, GoesOnlyToItsServerAndNotInTheClear) {
  test::PlayerWorld world;
  const auto dir = std::filesystem::temp_directory_path() / ("kelvra-pw-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(kelvra::CredentialStore::Instance().Open(dir.string(), /*trySecretService=*/false));
  auto& launch = LaunchOptions::Current();
  const std::string savedUrl = launch.serverUrl;
  struct Case {
    const char* name;
    const char* rememberedAt;
    const char* signInAt;
    bool allowPlainHttp;
    bool sent;
    const char* logged;
  };
  const Case cases[] = {
      {"same loopback server", "http://127.0.0.1:8787", "http://127.0.0.1:8787/", false, true, ""},
      {"another port", "http://127.0.0.1:8787", "http://127.0.0.1:9999", false, false, ""},
      {"another host", "https://game.example", "https://evil.example", false, false, ""},
      {"https", "https://game.example", "https://GAME.example:443", false, true, ""},
      {"plain http to another machine", "http://game.example", "http://game.example", false, false,
       "not sent over plain http"},
      {"plain http, allowed by the option", "http://game.example", "http://game.example", true, true,
       "Warning: the remembered password goes over plain http"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.te.log.Clear();
    launch.allowPlainHttpPassword = c.allowPlainHttp;
    launch.serverUrl = c.rememberedAt;
    SaveManager::SavePassword("s3cret");
    launch.serverUrl = c.signInAt;
    EXPECT_EQ(SaveManager::LoadPassword(), c.sent ? "s3cret" : "");
    if (*c.logged) {
      EXPECT_TRUE(world.te.log.Contains(c.logged)) << c.logged;
    }
    for (const auto& line : world.te.log.Lines()) EXPECT_EQ(line.find("s3cret"), std::string::npos);
  }
  launch.allowPlainHttpPassword = false;
  launch.serverUrl = savedUrl;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace KelvraMatch
