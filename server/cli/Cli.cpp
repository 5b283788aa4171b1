#include "server/cli/Cli.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "server/Server.h"
#include "server/core/Text.h"
#include "server/core/TimeText.h"
#include "server/service/LevelFiles.h"
#include "server/service/Services.h"
#include "server/service/StoreReceipts.h"
#include "server/store/DailyStore.h"
#include "server/service/TournamentRules.h"
#include "server/service/Validation.h"
#include "server/store/ConsoleStore.h"
#include "server/store/Migrations.h"
#include "server/store/Store.h"

namespace kelvra::server {

namespace {

const char* kUsage =
    "usage: kelvra-server <command> [options]\n"
    "  serve [--listen HOST:PORT] [--db FILE|postgresql://...] [--config FILE] [--threads N]\n"
    "        [--hash MIB:PASSES (Argon2id cost of new hashes, default 7:5)] [--hash-threads N]\n"
    "        [--auth-limit N sign-ins per address and minute] [--register-limit N per address and hour]\n"
    "        [--account-lock N failed sign-ins in 15 minutes] [--write-limit N writes per account and "
    "second]\n"
    "        (0 turns a limit off) [--quiet] [--secure-cookie]\n"
    "        [--store-key-file FILE (else KELVRA_STORE_KEY): the key store receipts are signed with]\n"
    "        [--tls-cert FILE --tls-key FILE]   (HTTPS with this PEM certificate chain and key)\n"
    "        [--trusted-proxy ADDR]   (requests from ADDR name the client in X-Forwarded-For)\n"
    "        [--web-root DIR|none]   (the browser build served at /play/; default build-web/wasm/app\n"
    "        here, PREFIX/share/kelvra-match/web, or the source checkout's build-web/wasm/app)\n"
    "        [--console HOST:PORT]   (the operator console on a listener of its own)\n"
    "        [--sqlite-vfs gathering|default]   (how the SQLite writer writes its WAL; default gathering)\n"
    "        [--assets DIR]   (Levels/ and Tournament/ that results are replayed against; default:\n"
    "        the configuration's folder) [--replay-threads N] [--replay-budget-ms N (CPU per replay)]\n"
    "        [--test-seeds N]   (attempts are dealt seeds N, N+1, ... instead of random ones, so a\n"
    "        scripted session plays known boards; only on a loopback address)\n"
    "  tournament add --id ID --name NAME [--start TIME] (--end TIME | --duration SPAN)\n"
    "                 --start-level N --end-level N --cost N --min-level N [--unavailable] [--db FILE]\n"
    "  tournament list [--db FILE]\n"
    "  tournament winners --id ID --names NAME,NAME [--db FILE]\n"
    "  daily set --day YYYY-MM-DD --level N --assets DIR [--db FILE]   (the campaign level of a day after\n"
    "        today, UTC; DIR holds the shipped Levels/ the level must be one of)\n"
    "  daily show [--day YYYY-MM-DD] [--db FILE]   (a day's level and its top scores; default today)\n"
    "  user add --username NAME --email ADDRESS [--db FILE]   (password read from standard input)\n"
    "  user ban --username NAME [--unban] [--db FILE]\n"
    "  user signout --username NAME [--db FILE]   (ends every session of the user)\n"
    "  user list [--db FILE]\n"
    "  coins grant --username NAME --amount N [--reason TEXT] [--db FILE]\n"
    "  operator add --username NAME [--db FILE]   (password read from standard input)\n"
    "  operator password --username NAME [--db FILE]   (the new password from standard input; ends\n"
    "        the operator's sessions)\n"
    "  operator remove --username NAME [--db FILE]   (ends the operator's sessions too)\n"
    "  seed-demo [--db FILE]\n"
    "--db takes a file (SQLite, default data/kelvra.db) or a postgresql:// URL.\n"
    "TIME is \"dd/MM/yyyy HH:mm:ss\" (local time), now, or now+N / now-N with unit s, m, h or d;\n"
    "--start defaults to now. SPAN is N with unit s, m, h or d (\"20m\": a short tournament for testing).\n";

struct Args {
  std::map<std::string, std::string> values;
  std::vector<std::string> flags;
  std::string error;
  bool Flag(const std::string& name) const {
    for (const auto& f : flags)
      if (f == name) return true;
    return false;
  }
  std::optional<std::string> Get(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

Args ParseOptions(const std::vector<std::string>& args, size_t from,
                  const std::vector<std::string>& flagNames) {
  Args a;
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      a.error = "unexpected argument: " + arg;
      return a;
    }
    std::string name = arg.substr(2);
    bool isFlag = false;
    for (const auto& f : flagNames) isFlag |= (f == name);
    if (isFlag) {
      a.flags.push_back(name);
    } else if (i + 1 < args.size()) {
      a.values[name] = args[++i];
    } else {
      a.error = "missing value for " + arg;
      return a;
    }
  }
  return a;
}

std::string DbPath(const Args& a) { return a.Get("db").value_or("data/kelvra.db"); }

int64_t Now() { return SystemClock().NowSec(); }

std::optional<int64_t> IntOption(const Args& a, const std::string& name, int64_t lo, int64_t hi,
                                 std::ostream& err) {
  auto v = a.Get(name);
  if (!v) {
    err << "missing --" << name << "\n";
    return std::nullopt;
  }
  auto n = ParseInt(*v, lo, hi);
  if (!n) err << "--" << name << " must be a whole number from " << lo << " to " << hi << "\n";
  return n;
}

// The browser build where scripts/web/build.sh leaves it in the current folder, where an
// installation keeps it beside the program (PREFIX/share/kelvra-match/web), or in the source
// checkout.
std::string DefaultWebRoot() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  for (const fs::path& dir :
       {fs::path("build-web/wasm/app"), program.parent_path() / "../share/kelvra-match/web",
        fs::path(KELVRA_SERVER_SOURCE_DIR) / "build-web/wasm/app"}) {
    if (fs::is_regular_file(dir / "index.html", ec)) return fs::weakly_canonical(dir, ec).string();
  }
  return "";
}

bool ParseHostPort(const std::string& text, std::string& host, int& port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  auto n = ParseInt(text.substr(colon + 1), 0, 65535);
  if (!n) return false;
  host = text.substr(0, colon);
  port = static_cast<int>(*n);
  return true;
}

bool IsLoopbackHost(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

// The listeners: the game's (--listen) and the console's (--console, a bare port on loopback).
bool ReadListeners(const Args& a, ServerOptions& options, std::ostream& err) {
  if (!ParseHostPort(a.Get("listen").value_or("127.0.0.1:8787"), options.host, options.port)) {
    err << "--listen must be HOST:PORT, for example 127.0.0.1:8787\n";
    return false;
  }
  if (auto console = a.Get("console")) {
    // A bare port means loopback: the console is not meant for the open network.
    std::string address = console->find(':') == std::string::npos ? "127.0.0.1:" + *console : *console;
    if (!ParseHostPort(address, options.consoleHost, options.consolePort)) {
      err << "--console must be HOST:PORT, for example 127.0.0.1:8788\n";
      return false;
    }
    if (!IsLoopbackHost(options.consoleHost))
      err << "kelvra-server: warning: the console speaks plain HTTP; off the loopback address, put it behind "
             "a TLS proxy\n";
  }
  return true;
}

// The limits, the thread counts, the hash and replay costs and the storage's own choices.
bool ReadSettings(const Args& a, ServerOptions& options, std::ostream& err) {
  if (auto t = a.Get("threads")) {
    auto n = ParseInt(*t, 1, 4096);
    if (!n) {
      err << "--threads must be from 1 to 4096\n";
      return false;
    }
    options.threads = static_cast<int>(*n);
  }
  auto limit = [&](const char* name, int* value) {
    auto l = a.Get(name);
    if (!l) return true;
    auto n = ParseInt(*l, 0, 1000000);
    if (!n) {
      err << "--" << name << " must be a whole number (0 turns the limit off)\n";
      return false;
    }
    *value = static_cast<int>(*n);
    return true;
  };
  Services::Settings& s = options.settings;
  if (!limit("auth-limit", &s.signInsPerMinute) || !limit("register-limit", &s.registrationsPerHour) ||
      !limit("account-lock", &s.signInFailuresToLock) || !limit("write-limit", &s.writesPerSecond) ||
      !limit("hash-threads", &s.hashThreads) || !limit("replay-threads", &s.replayThreads))
    return false;
  if (auto vfs = a.Get("sqlite-vfs")) {
    if (*vfs != "gathering" && *vfs != "default") {
      err << "--sqlite-vfs must be gathering or default\n";
      return false;
    }
    s.sqliteVfs = *vfs == "default" ? SqliteVfs::Own : SqliteVfs::Gathering;
  }
  s.assetsDir = a.Get("assets").value_or("");
  if (auto first = a.Get("test-seeds")) {
    auto n = ParseInt(*first, 1, INT64_MAX);
    if (!n) {
      err << "--test-seeds must be a whole number from 1\n";
      return false;
    }
    // Known seeds let a player choose the boards: never where players can reach the server.
    if (!IsLoopbackHost(options.host)) {
      err << "--test-seeds is only for a server on a loopback address\n";
      return false;
    }
    err << "kelvra-server: warning: attempts are dealt known seeds (--test-seeds)\n";
    s.newSeed = [next = std::make_shared<std::atomic<uint64_t>>(static_cast<uint64_t>(*n))] { return (*next)++; };
  }
  if (auto budget = a.Get("replay-budget-ms")) {
    auto ms = ParseInt(*budget, 1, 60000);
    if (!ms) {
      err << "--replay-budget-ms must be from 1 to 60000\n";
      return false;
    }
    s.replaySeconds = double(*ms) / 1000.0;
  }
  if (auto hash = a.Get("hash")) {
    auto setting = HashSetting::Parse(*hash);
    if (!setting) {
      err << "--hash must be MIB:PASSES, for example 7:5 (or min for tests)\n";
      return false;
    }
    s.hash = *setting;
  }
  return true;
}

// The store key, TLS, the proxy trusted to name clients, and the cookie's Secure flag.
bool ReadSecurity(const Args& a, ServerOptions& options, std::ostream& err) {
  std::string keyError;
  options.settings.storeReceiptKey = StoreReceipts::LoadKey(a.Get("store-key-file").value_or(""), &keyError);
  if (!keyError.empty()) {
    err << "kelvra-server: " << keyError << "\n";
    return false;
  }
  if (options.settings.storeReceiptKey.empty())
    err << "kelvra-server: warning: no store key (--store-key-file or KELVRA_STORE_KEY); store purchases "
           "cannot be credited\n";
  options.secureCookie = a.Flag("secure-cookie");
  options.http.tlsCertFile = a.Get("tls-cert").value_or("");
  options.http.tlsKeyFile = a.Get("tls-key").value_or("");
  options.http.trustedProxy = a.Get("trusted-proxy").value_or("");
  if (options.http.tlsCertFile.empty() != options.http.tlsKeyFile.empty()) {
    err << "--tls-cert and --tls-key go together\n";
    return false;
  }
  if (!options.http.tlsCertFile.empty())
    options.secureCookie = true;
  else if (!IsLoopbackHost(options.host))
    err << "kelvra-server: warning: plain HTTP off the loopback address: passwords and session cookies cross "
           "the network readable; use --tls-cert and --tls-key (or a TLS proxy)\n";
  return true;
}

// The options of `serve`, or nothing after saying what is wrong.
std::optional<ServerOptions> ServeOptions(const Args& a, std::ostream& err) {
  ServerOptions options;
  if (!ReadListeners(a, options, err) || !ReadSettings(a, options, err) || !ReadSecurity(a, options, err))
    return std::nullopt;
  options.dbPath = DbPath(a);
  options.configPath = a.Get("config").value_or("");
  options.logOut = a.Flag("quiet") ? nullptr : stdout;
  options.webRoot = a.Get("web-root").value_or(DefaultWebRoot());
  if (options.webRoot == "none") options.webRoot.clear();
  return options;
}

// Starts the server, says where it listens, and serves until SIGINT or SIGTERM.
int RunServer(const ServerOptions& options, std::ostream& out, std::ostream& err) {
  // Signals are taken by sigwait below; block them before any thread starts.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A closed standard output (the parent read the first line and left) must not end the server.
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<KelvraServer> server;
  try {
    server = std::make_unique<KelvraServer>(options);
  } catch (const std::exception& e) {
    err << "kelvra-server: " << e.what() << "\n";
    return 1;
  }
  std::string error;
  if (!server->Start(&error)) {
    err << "kelvra-server: " << error << "\n";
    return 1;
  }
  const std::string scheme = options.http.tlsCertFile.empty() ? "http" : "https";
  out << "kelvra-server listening on " << scheme << "://" << options.host << ":" << server->Port()
      << " (database " << RedactedTarget(options.dbPath) << ", config " << server->Options().configPath << ")"
      << std::endl;
  if (!options.webRoot.empty())
    out << "browser game on " << scheme << "://" << options.host << ":" << server->Port() << "/play/ (files "
        << options.webRoot << ")" << std::endl;
  if (server->ConsolePort() > 0)
    out << "operator console on http://" << options.consoleHost << ":" << server->ConsolePort() << std::endl;
  int sig = 0;
  sigwait(&set, &sig);
  out << "kelvra-server stopping" << std::endl;
  server->Stop();
  return 0;
}

int Serve(const Args& a, std::ostream& out, std::ostream& err) {
  auto options = ServeOptions(a, err);
  return options ? RunServer(*options, out, err) : 2;
}

struct AdminDb {
  explicit AdminDb(const std::string& target)
      : conn((PrepareDatabase(target), OpenDb(target, true))), db(*conn) {}
  template <class F>
  auto InTransaction(F&& f) {
    db.Begin();
    try {
      auto r = f(db);
      db.Exec("COMMIT");
      return r;
    } catch (...) {
      db.Exec("ROLLBACK");
      throw;
    }
  }
  std::unique_ptr<Db> conn;
  Db& db;
};

int TournamentAdd(const Args& a, std::ostream& out, std::ostream& err) {
  TournamentDraft draft;
  draft.id = a.Get("id").value_or("");
  draft.name = a.Get("name").value_or("");
  draft.start = a.Get("start").value_or("now");
  draft.end = a.Get("end").value_or("");
  if (auto span = a.Get("duration")) {
    // A span from the start instead of an end ("20m": a short tournament for testing).
    auto start = ParseCommandTime(draft.start, Now());
    auto length = ParseCommandTime("now+" + *span, 0);
    if (a.Get("end") || !start || !length || *length <= 0) {
      err << "--duration takes a span such as 20m, 2h or 3d, instead of --end\n";
      return 2;
    }
    draft.end = FormatTimeText(*start + *length);
  }
  draft.startLevel = a.Get("start-level").value_or("");
  draft.endLevel = a.Get("end-level").value_or("");
  draft.cost = a.Get("cost").value_or("");
  draft.minLevel = a.Get("min-level").value_or("");
  draft.available = !a.Flag("unavailable");
  auto read = ReadTournamentDraft(draft, Now(), [](std::string_view f) { return "--" + std::string(f); });
  if (auto* problem = std::get_if<std::string>(&read)) {
    err << *problem << "\n";
    return 2;
  }
  const store::Tournament& t = std::get<store::Tournament>(read);
  AdminDb db(DbPath(a));
  if (!db.InTransaction([&](Db& d) { return store::InsertTournament(d, t); })) {
    err << "a tournament with id " << t.id << " already exists\n";
    return 1;
  }
  out << "added tournament " << t.id << " (" << FormatTimeText(t.startAt) << " to " << FormatTimeText(t.endAt)
      << ")\n";
  return 0;
}

int TournamentList(const Args& a, std::ostream& out) {
  AdminDb db(DbPath(a));
  auto list = store::ListTournaments(db.db);
  if (list.empty()) out << "no tournaments\n";
  for (const auto& t : list) {
    out << t.id << "  \"" << t.name << "\"  " << FormatTimeText(t.startAt) << " - " << FormatTimeText(t.endAt)
        << "  levels " << t.startLevel << "-" << t.endLevel << "  cost " << t.cost << "  min level "
        << t.minCampaignLevel << (t.available ? "" : "  (unavailable)")
        << (t.winners.empty() ? "" : "  winners " + t.winners) << "  players "
        << store::TournamentRankCount(db.db, t.id, false) << "\n";
  }
  return 0;
}

int TournamentWinners(const Args& a, std::ostream& out, std::ostream& err) {
  std::string id = a.Get("id").value_or(""), names = a.Get("names").value_or("");
  for (const auto& n : Split(names, ','))
    if (!names.empty() && (n.empty() || !HasOnlyNameChars(n))) {
      err << "--names must be user names separated by ','\n";
      return 2;
    }
  AdminDb db(DbPath(a));
  if (!db.InTransaction([&](Db& d) { return store::SetWinners(d, id, names); })) {
    err << "no tournament " << id << "\n";
    return 1;
  }
  out << "winners of " << id << ": " << (names.empty() ? "(none)" : names) << "\n";
  return 0;
}

int DailySet(const Args& a, std::ostream& out, std::ostream& err) {
  std::string day = a.Get("day").value_or("");
  auto level = ParseInt(a.Get("level").value_or(""), 1, 1'000'000);
  int64_t levels = LevelFiles::Load(a.Get("assets").value_or("")).Count(false);
  if (!level || levels == 0) {
    err << "--level N and --assets DIR (with Levels/1.txt...) are required\n";
    return 2;
  }
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  AdminDb db(DbPath(a));
  std::optional<std::string> problem;
  db.InTransaction([&](Db& d) {
    problem = Services::SetDailyLevel(d, day, *level, levels, "cli", now);
    if (!problem) store::InsertAudit(d, {"cli", "set daily level", day, "level " + std::to_string(*level), "", now});
    return !problem;
  });
  if (problem) {
    err << *problem << "\n";
    return 1;
  }
  out << "daily challenge of " << day << ": level " << *level << "\n";
  return 0;
}

int DailyShow(const Args& a, std::ostream& out) {
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  std::string day = a.Get("day").value_or(Services::UtcDayText(now));
  AdminDb db(DbPath(a));
  auto c = store::FindDailyChallenge(db.db, day);
  if (!c)
    out << day << ": not picked yet\n";
  else
    out << day << ": level " << c->level << (c->setBy.empty() ? " (picked by date)" : " (set by " + c->setBy + ")")
        << "  players " << store::DailyRankCount(db.db, day) << "\n";
  int place = 0;
  for (const auto& r : store::DailyRankPage(db.db, day, 0, 10))
    out << "  " << ++place << ". " << r.name << "  " << r.score << "\n";
  return 0;
}

// One line of standard input, without its line break.
std::string ReadPassword(std::istream& in) {
  std::string password;
  std::getline(in, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

int UserAdd(const Args& a, std::ostream& out, std::ostream& err, std::istream& in) {
  std::string name = a.Get("username").value_or(""), email = a.Get("email").value_or("");
  if (name.size() < 3 || Utf8Length(name) > 24 || !HasOnlyNameChars(name)) {
    err << "--username must be 3 to 24 characters, none of , | # :\n";
    return 2;
  }
  if (!IsEmailShape(email)) {
    err << "--email must be an e-mail address\n";
    return 2;
  }
  err << "password: " << std::flush;
  std::string password = ReadPassword(in);
  if (Utf8Length(password) < 5 || password.find(',') != std::string::npos) {
    err << "the password must have at least 5 characters and no ','\n";
    return 2;
  }
  Passwords passwords(HashSetting{}, 1);
  store::User user;
  user.username = name;
  user.email = email;
  user.passwordHash = passwords.Hash(password).value_or("");
  user.createdAt = Now();
  AdminDb db(DbPath(a));
  if (!db.InTransaction([&](Db& d) { return store::InsertUser(d, user); })) {
    err << "user name " << name << " is already taken\n";
    return 1;
  }
  out << "added user " << name << "\n";
  return 0;
}

// An operator's name: 3 to 32 letters, digits, '.', '_' or '-'.
bool IsOperatorName(const std::string& name) {
  bool plain = name.size() >= 3 && name.size() <= 32;
  for (char c : name)
    plain &= std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  return plain;
}

// An operator's password from standard input, hashed at the console's cost; empty after
// saying why not.
std::string OperatorPasswordHash(std::ostream& err, std::istream& in) {
  err << "password: " << std::flush;
  std::string password = ReadPassword(in);
  if (Utf8Length(password) < 10 || !IsValidUtf8(password) || password.size() > 256) {
    err << "the password must have at least 10 characters\n";
    return "";
  }
  Passwords passwords(HashSetting::Strong(), 1);
  std::string hash = passwords.Hash(password).value_or("");
  if (hash.empty()) err << "hashing the password failed\n";
  return hash;
}

int OperatorAdd(const Args& a, std::ostream& out, std::ostream& err, std::istream& in) {
  std::string name = a.Get("username").value_or("");
  if (!IsOperatorName(name)) {
    err << "--username must be 3 to 32 letters, digits, '.', '_' or '-'\n";
    return 2;
  }
  std::string hash = OperatorPasswordHash(err, in);
  if (hash.empty()) return 2;
  AdminDb db(DbPath(a));
  int64_t now = Now();
  bool added = db.InTransaction([&](Db& d) {
    if (!store::InsertOperator(d, name, hash, now)) return false;
    store::InsertAudit(d, {"command line", "add operator", name, "", "", now});
    return true;
  });
  if (!added) {
    err << "operator " << name << " already exists\n";
    return 1;
  }
  out << "added operator " << name << "\n";
  return 0;
}

int OperatorPassword(const Args& a, std::ostream& out, std::ostream& err, std::istream& in) {
  std::string name = a.Get("username").value_or("");
  std::string hash = OperatorPasswordHash(err, in);
  if (hash.empty()) return 2;
  AdminDb db(DbPath(a));
  int64_t now = Now();
  bool changed = db.InTransaction([&](Db& d) {
    if (!store::SetOperatorPassword(d, name, hash)) return false;
    store::InsertAudit(d, {"command line", "change operator password", name, "", "", now});
    return true;
  });
  if (!changed) {
    err << "no operator " << name << "\n";
    return 1;
  }
  out << "changed the password of operator " << name << "; their sessions have ended\n";
  return 0;
}

int OperatorRemove(const Args& a, std::ostream& out, std::ostream& err) {
  std::string name = a.Get("username").value_or("");
  AdminDb db(DbPath(a));
  int64_t now = Now();
  bool removed = db.InTransaction([&](Db& d) {
    if (!store::DeleteOperator(d, name)) return false;
    store::InsertAudit(d, {"command line", "remove operator", name, "", "", now});
    return true;
  });
  if (!removed) {
    err << "no operator " << name << "\n";
    return 1;
  }
  out << "removed operator " << name << "\n";
  return 0;
}

int UserBan(const Args& a, std::ostream& out, std::ostream& err) {
  std::string name = a.Get("username").value_or("");
  bool ban = !a.Flag("unban");
  AdminDb db(DbPath(a));
  bool ok = db.InTransaction([&](Db& d) { return store::SetBanned(d, name, ban); });
  if (!ok) {
    err << "no user " << name << "\n";
    return 1;
  }
  out << (ban ? "banned " : "unbanned ") << name << "\n";
  return 0;
}

int UserSignOut(const Args& a, std::ostream& out, std::ostream& err) {
  std::string name = a.Get("username").value_or("");
  AdminDb db(DbPath(a));
  bool found = db.InTransaction([&](Db& d) {
    if (!store::FindUser(d, name)) return false;
    store::DeleteSessionsOf(d, name);
    return true;
  });
  if (!found) {
    err << "no user " << name << "\n";
    return 1;
  }
  out << "signed out " << name << " everywhere\n";
  return 0;
}

int UserList(const Args& a, std::ostream& out) {
  AdminDb db(DbPath(a));
  auto q = db.db.Prepare(
      "SELECT u.username, u.email, u.created_at, u.banned, u.is_bot, p.coin, p.campaign_level FROM users u "
      "LEFT JOIN playerData p ON p.username = u.username ORDER BY u.id");
  int n = 0;
  while (q.Step()) {
    ++n;
    out << q.Text(0) << "  " << q.Text(1) << "  joined " << FormatTimeText(q.Int(2)) << "  coins " << q.Int(5)
        << "  campaign level " << q.Int(6) << (q.Int(4) ? "  (bot)" : "") << (q.Int(3) ? "  (banned)" : "")
        << "\n";
  }
  if (n == 0) out << "no users\n";
  return 0;
}

int CoinsGrant(const Args& a, std::ostream& out, std::ostream& err) {
  std::string name = a.Get("username").value_or("");
  auto amount = IntOption(a, "amount", -1000000000, 1000000000, err);
  if (!amount) return 2;
  std::string reason = a.Get("reason").value_or("AdminGrant");
  if (!IsSpendDescription(reason)) {
    err << "--reason must be up to 64 characters without | or #\n";
    return 2;
  }
  AdminDb db(DbPath(a));
  std::optional<int64_t> before;
  auto balance = db.InTransaction([&](Db& d) {
    before = store::CoinBalance(d, name);
    return store::MoveCoins(d, name, *amount, reason, Now(), "");
  });
  if (!balance) {
    if (!before)
      err << "no player " << name << "\n";
    else if (*amount > 0)
      err << name << " has " << *before << " coins: " << *amount
          << " more would pass the most a balance holds (" << store::kMaxBalance << ")\n";
    else
      err << name << " has " << *before << " coins: taking " << -*amount << " would go below zero\n";
    return 1;
  }
  out << name << " now has " << *balance << " coins\n";
  return 0;
}

int SeedDemo(const Args& a, std::ostream& out) {
  AdminDb db(DbPath(a));
  int64_t now = Now();
  const int64_t day = 86400;
  std::vector<store::Tournament> tours = {
      {"weekly-1", "Weekly Cup", now - 1 * day, now + 6 * day, true, "", 1, 10, 50, 1},
      {"sprint-1", "Weekend Sprint", now - 3600, now + 2 * day, true, "", 1, 5, 0, 0},
      {"masters-1", "Masters", now + 2 * day, now + 9 * day, true, "", 1, 15, 200, 10},
      {"spring-0", "Spring Classic", now - 10 * day, now - 3 * day, true, "BotNora,BotIvo", 1, 10, 50, 1},
      // Short (under a day): the game counts it down by the second.
      {"quick-1", "Quick Cup", now - 600, now + 3 * 3600, true, "", 1, 5, 20, 0},
  };
  const char* bots[] = {"BotNora", "BotIvo", "BotMila", "BotKai", "BotLena", "BotOtto", "BotRosa", "BotYuki"};
  int added = 0, addedBots = 0;
  db.InTransaction([&](Db& d) {
    for (const auto& t : tours) added += store::InsertTournament(d, t) ? 1 : 0;
    for (int i = 0; i < 8; ++i) {
      store::User bot;
      bot.username = bots[i];
      bot.email = std::string(bots[i]) + "@bots.kelvra.invalid";
      bot.createdAt = now - 30 * day;
      bot.isBot = true;  // no password: a bot cannot sign in
      if (!store::InsertUser(d, bot)) continue;
      ++addedBots;
      int level = 12 - i;
      std::string progress;
      for (int l = 1; l <= level; ++l)
        progress += (l > 1 ? "," : "") + std::to_string(l) + ":" + std::to_string(1 + (l + i) % 3);
      store::UpdateProgress(d, bot.username, progress, level, now - (i + 1) * 5400);
      store::InsertEntry(d, "weekly-1", bot.username, 1 + (7 - i), now - (i + 1) * 3000);
      if (i % 2 == 0) store::InsertEntry(d, "sprint-1", bot.username, 1 + i / 2, now - (i + 1) * 300);
      if (i < 4) store::InsertEntry(d, "spring-0", bot.username, 11 - i, now - 4 * day - i * 3600);
      if (i < 5) store::InsertEntry(d, "quick-1", bot.username, 1 + (5 - i) % 4, now - (i + 1) * 60);
    }
    return 0;
  });
  out << "seeded " << added << " tournaments and " << addedBots << " bots\n";
  return 0;
}

// The usage lines of one command (with their continuation lines), or all of them.
std::string UsageOf(const std::vector<std::string>& args) {
  std::string prefix;
  for (const auto& arg : args) {
    if (arg.empty() || arg[0] == '-') break;
    prefix += (prefix.empty() ? "" : " ") + arg;
  }
  if (prefix.empty() || prefix == "help") return kUsage;
  std::istringstream lines(kUsage);
  std::string line, text;
  bool inCommand = false;
  while (std::getline(lines, line)) {
    bool continuation = line.rfind("        ", 0) == 0;
    if (!continuation) inCommand = line.rfind("  " + prefix, 0) == 0;
    if (inCommand)
      text += line + "\n";
    else if (line.rfind("TIME", 0) == 0 && text.find("TIME") != std::string::npos)
      text += line + "\n";
  }
  return text.empty() ? kUsage : "usage: kelvra-server\n" + text;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::istream& in) {
  auto usage = [&] {
    err << kUsage;
    return 2;
  };
  for (const auto& arg : args)
    if (arg == "--help" || arg == "-h") {
      out << UsageOf(args);
      return 0;
    }
  if (args.empty()) return usage();
  if (args[0] == "help") {
    out << kUsage;
    return 0;
  }
  try {
    const std::string& cmd = args[0];
    std::string sub = args.size() > 1 ? args[1] : "";
    if (cmd == "serve") {
      Args a = ParseOptions(args, 1, {"quiet", "secure-cookie"});
      if (!a.error.empty()) return err << a.error << "\n", usage();
      return Serve(a, out, err);
    }
    if (cmd == "seed-demo") {
      Args a = ParseOptions(args, 1, {});
      if (!a.error.empty()) return err << a.error << "\n", usage();
      return SeedDemo(a, out);
    }
    Args a = ParseOptions(args, 2, {"unavailable", "unban"});
    if (!a.error.empty()) return err << a.error << "\n", usage();
    if (cmd == "tournament" && sub == "add") return TournamentAdd(a, out, err);
    if (cmd == "tournament" && sub == "list") return TournamentList(a, out);
    if (cmd == "tournament" && sub == "winners") return TournamentWinners(a, out, err);
    if (cmd == "daily" && sub == "set") return DailySet(a, out, err);
    if (cmd == "daily" && sub == "show") return DailyShow(a, out);
    if (cmd == "user" && sub == "add") return UserAdd(a, out, err, in);
    if (cmd == "user" && sub == "ban") return UserBan(a, out, err);
    if (cmd == "user" && sub == "signout") return UserSignOut(a, out, err);
    if (cmd == "user" && sub == "list") return UserList(a, out);
    if (cmd == "coins" && sub == "grant") return CoinsGrant(a, out, err);
    if (cmd == "operator" && sub == "add") return OperatorAdd(a, out, err, in);
    if (cmd == "operator" && sub == "password") return OperatorPassword(a, out, err, in);
    if (cmd == "operator" && sub == "remove") return OperatorRemove(a, out, err);
    return usage();
  } catch (const std::exception& e) {
    err << "kelvra-server: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace kelvra::server
