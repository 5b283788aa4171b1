// kelvra-match: the game program.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef __EMSCRIPTEN__
#include "app/web/PageBridge.h"
#endif

#include "engine/app/Application.h"
#include "engine/app/ProgramOptions.h"
#include "engine/audio/AudioOutput.h"
#include "engine/audio/MusicBase.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scenes.h"
#include "engine/io/CredentialStore.h"
#include "engine/io/DataFolder.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Preferences.h"
#include "engine/io/Services.h"
#include "common/LaunchOptions.h"
#include "board/PlayLog.h"
#include "app/ScriptBot.h"
#include "play/InitScript.h"
#include "ui/MainMenuUI.h"
#include "scenes/SceneRegistry.h"
#include "scenes/StoreSetup.h"

namespace {

constexpr const char* kUsage =
    "usage: kelvra-match [options]\n"
    "  --server URL             game server (default: $KELVRA_SERVER_URL, then server_url= in\n"
    "                           <data-dir>/settings.ini, then http://127.0.0.1:8787)\n"
    "  --data-dir DIR           player data folder (default: $XDG_DATA_HOME/kelvra-match,\n"
    "                           else ~/.local/share/kelvra-match)\n"
    "  --headless               run without a window\n"
    "  --screenshot FILE        render --frames N frames (default 10), write a PNG and exit\n"
    "  --frames N\n"
    "  --script FILE            play a test script through the normal input path\n"
    "  --level N                open campaign level N directly\n"
    "  --tournament-level N     open tournament level N directly\n"
    "  --seed S                 fix the random source\n"
    "  --verbose                also print the development traces (as KELVRA_VERBOSE=1 does)\n"
    "  --allow-plain-http-password\n"
    "                           sign in automatically with the remembered password even over\n"
    "                           plain http to a server that is not on this machine (unsafe)\n";

// Returns the exit status 2, so main can return the call directly.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "kelvra-match: %s\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  kelvra::ProgramOptions cl;
  if (auto err = kelvra::ParseProgramOptions(argc, argv, cl)) return UsageError(*err);
  if (cl.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  const char* verbose = std::getenv("KELVRA_VERBOSE");
  kelvra::Log::SetVerbose(cl.verbose || (verbose && *verbose && std::string(verbose) != "0"));
  auto& launch = KelvraMatch::LaunchOptions::Current();
  launch.dataDir = cl.dataDir.empty() ? kelvra::DefaultDataDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"))
                                      : cl.dataDir;
  launch.headless = cl.headless;
  launch.level = cl.level;
  launch.tournamentLevel = cl.tournamentLevel;
  launch.seed = cl.seed;
  launch.allowPlainHttpPassword = cl.allowPlainHttpPassword;
  // Private before anything in it is read.
  const bool dataFolderReady = kelvra::DataFolder::Prepare(launch.dataDir);
  launch.serverUrl = kelvra::ResolveServerUrl(cl.serverUrl, std::getenv("KELVRA_SERVER_URL"), launch.dataDir,
                                              KelvraMatch::LaunchOptions{}.serverUrl);

  kelvra::ApplicationOptions opts;
  opts.headless = launch.headless;
  opts.screenshotPath = cl.screenshotPath;
  opts.screenshotFrames = cl.frames.value_or(10);
  opts.scriptPath = cl.scriptPath;
  opts.windowStatePath = launch.dataDir + "/window.ini";
  if (launch.headless) kelvra::AudioOutput::ForceSilent(true);

  // The game's clock runs in whole frames of 1/64 s whatever the display's rate, so a level's
  // course can be replayed frame for frame (the server checks won levels so).
  opts.frameSec = 1.0 / KelvraMatch::kGameFramesPerSecond;
  kelvra::Application app(opts);
  app.engine().SetFixedFrame(1.0 / KelvraMatch::kGameFramesPerSecond);
  if (const int status = app.Open(); status != 0) return status;

  kelvra::MakeRunServices();
  if (!dataFolderReady || !kelvra::Preferences::Instance().Open(launch.dataDir))
    std::fprintf(stderr, "kelvra-match: cannot use the data folder %s; progress will not be kept\n",
                 launch.dataDir.c_str());
  if (dataFolderReady) kelvra::CredentialStore::Instance().Open(launch.dataDir);

  app.engine().framePollers().ConnectForever([] { kelvra::HttpClient::Instance().Poll(); });
  app.AddBusyCheck([] { return kelvra::HttpClient::Instance().InFlight() > 0; });

  if (launch.seed) kelvra::Random::Seed(*launch.seed);
  // One sound and one music player for the whole run, on persistent nodes.
  kelvra::SoundBase::Make();
  kelvra::MusicBase::Make();
  KelvraMatch::InitScript::ApplyStoredVolumes();  // the player's sound and music switches
  // Full frame rate while the music is still being made (a slice a frame; none while the sound is
  // held).
  app.AddBusyCheck([] {
    return !kelvra::AudioOutput::DeviceHeld() && kelvra::MusicBase::TryInstance() &&
           kelvra::MusicBase::Instance().player().Generating();
  });

  KelvraMatch::SetUpStore(launch.dataDir, launch.headless);
  KelvraMatch::RegisterGameScenes();
#ifndef __EMSCRIPTEN__
  // The main menu's Quit ends the frame loop: the window and the preferences are saved on the way out.
  KelvraMatch::MainMenuUI::onQuit = [&app] { app.Quit(0); };
#endif
  if (!cl.scriptPath.empty()) KelvraMatch::InstallScriptBot(launch.seed.value_or(1));
  kelvra::Scenes::Load(launch.level || launch.tournamentLevel ? "game" : "login");

#ifdef __EMSCRIPTEN__
  // The page owns the loop (bridge.js): animation frames while anything moves, a timer until the
  // next step is due while nothing does. main ends here and the program lives on in the page.
  KelvraMatch::InstallPageBridge(app);
  KelvraMatch::RunPageLoop();
#else
  const int status = app.Run();
  kelvra::Preferences::Instance().Flush();
  return status;
#endif
}
