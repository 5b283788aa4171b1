// The browser build at /play/: types, pre-compressed copies, cache rules and validators, and no
// way out of the web root; over plain HTTP and over TLS.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <thread>

#include "server/http/StaticFiles.h"
#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// Sends the request exactly as written (no client tidies the path) and reads to the close.
// With a pause, it reads slowly: at most 64 KiB, then the pause.
Reply Send(int port, const std::string& method, const std::string& target,
           const std::string& extraHeaders = "", std::chrono::milliseconds pause = {}) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Reply reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return reply;
  }
  std::string request =
      method + " " + target + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n" + extraHeaders + "\r\n";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string raw;
  char chunk[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    raw.append(chunk, static_cast<size_t>(n));
    if (pause.count()) std::this_thread::sleep_for(pause);
  }
  close(fd);
  size_t head = raw.find("\r\n\r\n");
  if (head == std::string::npos || raw.size() < 12) return reply;
  reply.status = std::stoi(raw.substr(9, 3));
  reply.body = raw.substr(head + 4);
  std::istringstream lines(raw.substr(0, head));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    reply.headers[ToLowerAscii(line.substr(0, colon))] = line.substr(colon + 2);
  }
  return reply;
}

void Write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

class WebRoute : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    root_ = dir_.Path("web");
    Write(root_ / "index.html", "<!doctype html><title>Kelvra</title>");
    Write(root_ / "kelvra-match.js", "js");
    Write(root_ / "kelvra-match.js.gz", "gz-js");
    Write(root_ / "kelvra-match.wasm", "wasm");
    Write(root_ / "kelvra-match.wasm.gz", "gz-wasm");
    Write(root_ / "kelvra-match.wasm.br", "br-wasm");
    Write(root_ / "kelvra-match.data", "data");
    Write(root_ / "kelvra-match.data.gz", "stale-gz-data");
    // A copy older than its file belongs to an earlier build.
    fs::last_write_time(root_ / "kelvra-match.data.gz",
                        fs::last_write_time(root_ / "kelvra-match.data") - std::chrono::hours(1));
    Write(root_ / "app.webmanifest", "{}");
    Write(root_ / "sw.js", "sw");
    Write(root_ / "app.3f9a2c1e.js", "hashed");
    Write(root_ / "icon.png", "png");
    Write(root_ / "icon.svg", "<svg/>");
    Write(root_ / "page.css", "css");
    Write(root_ / "levels.json", "[]");
    Write(root_ / ".env", "hidden");
    Write(root_ / "cmake_install.cmake", "build file");
    Write(root_ / "sub/index.html", "sub index");
    Write(dir_.Path("secret.txt"), "SECRET");
    Write(dir_.Path("outside/inner.txt"), "SECRET");
    fs::create_symlink("kelvra-match.js", root_ / "alias.js");
    fs::create_symlink(dir_.Path("secret.txt"), root_ / "link-out.txt");
    fs::create_symlink(dir_.Path("outside"), root_ / "dir-out");
    // A pre-compressed copy that leads out of the root is never served in the file's place.
    Write(root_ / "evil.js", "evil");
    fs::create_symlink(dir_.Path("secret.txt"), root_ / "evil.js.gz");
    ServerOptions o = MakeOptions();
    o.webRoot = root_.string();
    web_ = std::make_unique<KelvraServer>(o);
    std::string error;
    ASSERT_TRUE(web_->Start(&error)) << error;
  }
  void TearDown() override {
    web_.reset();
    ServerTest::TearDown();
  }
  Reply Get(const std::string& target, const std::string& headers = "") {
    return Send(web_->Port(), "GET", target, headers);
  }

  fs::path root_;
  std::unique_ptr<KelvraServer> web_;
};

TEST_F(WebRoute, ServesEachFileWithItsTypeEncodingAndCacheRule) {
  struct Case {
    const char* method;
    const char* target;
    const char* headers;
    int status;
    const char* type;      // Content-Type
    const char* encoding;  // Content-Encoding, "" for none
    const char* cache;     // Cache-Control
    const char* body;
  };
  const char* kAll = "Accept-Encoding: gzip, deflate, br\r\n";
  const char* kNoCache = "no-cache";
  const char* kText = "text/plain; charset=utf-8";
  const Case cases[] = {
      {"GET", "/play/", "", 200, "text/html; charset=utf-8", "", kNoCache,
       "<!doctype html><title>Kelvra</title>"},
      {"GET", "/play/index.html?v=2", "", 200, "text/html; charset=utf-8", "", kNoCache,
       "<!doctype html><title>Kelvra</title>"},
      {"GET", "/play/sub/", "", 200, "text/html; charset=utf-8", "", kNoCache, "sub index"},
      {"GET", "/play/kelvra-match.js", "", 200, "text/javascript", "", kNoCache, "js"},
      {"GET", "/play/kelvra-match.js", kAll, 200, "text/javascript", "gzip", kNoCache, "gz-js"},
      {"GET", "/play/kelvra-match.wasm", kAll, 200, "application/wasm", "br", kNoCache, "br-wasm"},
      {"GET", "/play/kelvra-match.wasm", "Accept-Encoding: br;q=0, gzip;q=0.8\r\n", 200, "application/wasm",
       "gzip", kNoCache, "gz-wasm"},
      {"GET", "/play/kelvra-match.wasm", "Accept-Encoding: *\r\n", 200, "application/wasm", "br", kNoCache,
       "br-wasm"},
      {"GET", "/play/kelvra-match.wasm", "Accept-Encoding: identity\r\n", 200, "application/wasm", "",
       kNoCache, "wasm"},
      {"GET", "/play/kelvra-match.data", kAll, 200, "application/octet-stream", "", kNoCache, "data"},
      {"GET", "/play/app.webmanifest", "", 200, "application/manifest+json", "", kNoCache, "{}"},
      {"GET", "/play/sw.js", "", 200, "text/javascript", "", kNoCache, "sw"},
      {"GET", "/play/app.3f9a2c1e.js", "", 200, "text/javascript", "", "public, max-age=31536000, immutable",
       "hashed"},
      {"GET", "/play/icon.png", "", 200, "image/png", "", kNoCache, "png"},
      {"GET", "/play/icon.svg", "", 200, "image/svg+xml", "", kNoCache, "<svg/>"},
      {"GET", "/play/page.css", "", 200, "text/css", "", kNoCache, "css"},
      {"GET", "/play/levels.json", "", 200, "application/json", "", kNoCache, "[]"},
      {"GET", "/play/alias.js", "", 200, "text/javascript", "", kNoCache, "js"},
      {"GET", "/play/evil.js", kAll, 200, "text/javascript", "", kNoCache, "evil"},
      {"HEAD", "/play/kelvra-match.wasm", kAll, 200, "application/wasm", "br", kNoCache, ""},
      // Missing, or not a file.
      {"GET", "/play/missing.js", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play/sub", "", 404, kText, "", kNoCache, "Not found\n"},
      {"HEAD", "/play/missing.js", "", 404, kText, "", kNoCache, ""},
      // Out of the root, or hidden: refused however it is spelled.
      {"GET", "/play/link-out.txt", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play/dir-out/inner.txt", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play/../secret.txt", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play/sub/../index.html", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play/./index.html", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play/%2e%2e/secret.txt", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play/%2E./secret.txt", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play/..%2fsecret.txt", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play/sub%2Findex.html", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play/..%5csecret.txt", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play/..\\secret.txt", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play/index.html%00.js", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play//etc/passwd", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play/.env", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play/cmake_install.cmake", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play/kelvra-match.wasm.br", "", 404, kText, "", kNoCache, "Not found\n"},
      {"GET", "/play/%zz", "", 400, kText, "", kNoCache, "Bad request\n"},
      {"POST", "/play/index.html", "Content-Length: 0\r\n", 405, kText, "", "", "Method not allowed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target + " " + c.headers);
    Reply r = Send(web_->Port(), c.method, c.target, c.headers);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.Header("content-type"), c.type);
    EXPECT_EQ(r.Header("content-encoding"), c.encoding);
    EXPECT_EQ(r.Header("cache-control"), c.cache);
    EXPECT_EQ(r.Header("vary"), c.status == 200 ? "Accept-Encoding" : "");
    if (std::string(c.method) == "GET") {
      EXPECT_EQ(r.Header("content-length"), std::to_string(std::strlen(c.body)));
    }
    EXPECT_EQ(r.Header("x-content-type-options"), "nosniff");
    EXPECT_THAT(r.Header("content-security-policy"), HasSubstr("script-src 'self' 'wasm-unsafe-eval'"));
  }
  EXPECT_EQ(Send(web_->Port(), "HEAD", "/play/kelvra-match.wasm", kAll).Header("content-length"), "7");
  Reply redirect = Get("/play");
  EXPECT_EQ(redirect.status, 308);
  EXPECT_EQ(redirect.Header("location"), "/play/");
  // The game API beside it is unchanged.
  EXPECT_EQ(Get("/Game/KelvraMatch/GameConfigData.json").status, 200);
  EXPECT_EQ(Get("/Game/KelvraMatch/GameConfigData.json").Header("content-security-policy"), "");
}

// The configuration document, fetched at every start, goes out gzip-compressed to a client that
// takes gzip, and as it is to one that does not.
TEST_F(WebRoute, TheConfigurationDocumentIsCompressedForClientsThatTakeGzip) {
  const std::string path = "/Game/KelvraMatch/GameConfigData.json";
  const Reply plain = Get(path);
  ASSERT_EQ(plain.status, 200);
  EXPECT_EQ(plain.Header("content-encoding"), "");
  EXPECT_THAT(plain.body, HasSubstr("\"iapSettings\""));
  for (const char* refused : {"", "Accept-Encoding: identity\r\n", "Accept-Encoding: gzip;q=0\r\n"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(Get(path, refused).Header("content-encoding"), "");
  }
  const Reply packed = Get(path, "Accept-Encoding: gzip, br\r\n");
  ASSERT_EQ(packed.status, 200);
  EXPECT_EQ(packed.Header("content-encoding"), "gzip");
  EXPECT_EQ(packed.Header("vary"), "Accept-Encoding");
  EXPECT_LT(packed.body.size(), plain.body.size() / 2);
  z_stream z{};
  ASSERT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  std::string out(plain.body.size() + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.body.data()));
  z.avail_in = static_cast<uInt>(packed.body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  EXPECT_EQ(out, plain.body);
}

TEST_F(WebRoute, RevalidationAnswers304UntilTheFileChanges) {
  // A large file, whole through the shared body; its validators.
  std::string big(3 << 20, '\0');
  std::mt19937 random(7);
  for (char& c : big) c = static_cast<char>(random());
  Write(root_ / "kelvra-match.wasm", big);
  Reply first = Get("/play/kelvra-match.wasm");
  ASSERT_EQ(first.status, 200);
  EXPECT_TRUE(first.body == big);
  const std::string etag = first.Header("etag");
  ASSERT_THAT(etag, ::testing::MatchesRegex("\"[0-9a-f]{32}\""));
  EXPECT_NE(first.Header("last-modified"), "");

  for (const std::string& condition :
       {"If-None-Match: " + etag, "If-None-Match: \"x\", W/" + etag, std::string("If-None-Match: *"),
        "If-Modified-Since: " + first.Header("last-modified")}) {
    SCOPED_TRACE(condition);
    Reply again = Get("/play/kelvra-match.wasm", condition + "\r\n");
    EXPECT_EQ(again.status, 304);
    EXPECT_EQ(again.body, "");
    EXPECT_EQ(again.Header("content-length"), "");
    EXPECT_EQ(again.Header("etag"), etag);
    EXPECT_EQ(again.Header("cache-control"), "no-cache");
  }
  EXPECT_EQ(Get("/play/kelvra-match.wasm", "If-None-Match: \"other\"\r\n").status, 200);
  // The br copy is older than the new file now: not served. Made again, it is a representation
  // with a validator of its own.
  EXPECT_EQ(Get("/play/kelvra-match.wasm", "Accept-Encoding: br\r\n").Header("content-encoding"), "");
  Write(root_ / "kelvra-match.wasm.br", "br-wasm");
  Reply br = Get("/play/kelvra-match.wasm", "Accept-Encoding: br\r\nIf-None-Match: " + etag + "\r\n");
  EXPECT_EQ(br.status, 200);
  EXPECT_EQ(br.body, "br-wasm");
  EXPECT_NE(br.Header("etag"), etag);

  // A rebuild is served at the next request, without a restart.
  Write(root_ / "kelvra-match.wasm", "rebuilt");
  Reply rebuilt = Get("/play/kelvra-match.wasm", "If-None-Match: " + etag + "\r\n");
  EXPECT_EQ(rebuilt.status, 200);
  EXPECT_EQ(rebuilt.body, "rebuilt");
  EXPECT_NE(rebuilt.Header("etag"), etag);
}

TEST_F(WebRoute, ASlowReaderGetsTheWholeFileWhileItKeepsReading) {
  // The reply deadline holds for each piece of a file, not for all of it: a phone on a slow
  // network gets the game, however long the whole takes.
  std::string big(16 << 20, 'w');
  Write(root_ / "kelvra-match.wasm", big);
  ServerOptions o = MakeOptions();
  o.webRoot = root_.string();
  o.http.writeTimeout = std::chrono::milliseconds(3000);  // the whole file takes about 6 s
  KelvraServer strict(o);
  std::string error;
  ASSERT_TRUE(strict.Start(&error)) << error;
  Reply slow = Send(strict.Port(), "GET", "/play/kelvra-match.wasm", "", std::chrono::milliseconds(24));
  EXPECT_EQ(slow.status, 200);
  EXPECT_EQ(slow.body.size(), big.size());
}

TEST(WebCacheRules, OnlyContentHashedNamesAreCachedForAYear) {
  const std::string year = "public, max-age=31536000, immutable";
  const std::pair<const char*, std::string> cases[] = {
      {"kelvra-match.3f9a2c1e.wasm", year},
      {"fonts-0123456789abcdef0123456789abcdef.data", year},
      {"sub/icon_a1b2c3d4.png", year},
      {"kelvra-match.wasm", "no-cache"},
      {"index.html", "no-cache"},
      {"page.3f9a2c1e.html", "no-cache"},  // the page always revalidates
      {"app.3f9a2c1e.webmanifest", "no-cache"},
      {"sw.js", "no-cache"},
      {"icon-12345678.png", "no-cache"},  // all digits: a date or a counter, not a hash
      {"deadbeef.js", "no-cache"},        // all letters: a word
      {"app.3f9a2c1.js", "no-cache"},     // 7 digits: too short
      {"x.3f9a2c1eg.js", "no-cache"},     // not hexadecimal
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(StaticFiles::CacheControlFor(name), expected) << name;
}

// Over TLS with a self-signed certificate, as a phone on the network would open it.
TEST_F(WebRoute, PlayAndTheSessionCallsWorkOverTls) {
  std::string cert = dir_.Path("cert.pem"), key = dir_.Path("key.pem");
  int rc = -1;
  std::string made = ShellOutput(
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
      "subjectAltName=IP:127.0.0.1 -keyout " +
          key + " -out " + cert + " 2>&1",
      &rc);
  ASSERT_EQ(rc, 0) << made;
  ServerOptions o = MakeOptions();
  o.webRoot = root_.string();
  o.http.tlsCertFile = cert;
  o.http.tlsKeyFile = key;
  o.secureCookie = true;  // as `serve` sets it with a certificate
  KelvraServer tls(o);
  std::string error;
  ASSERT_TRUE(tls.Start(&error)) << error;
  std::string origin = "https://127.0.0.1:" + std::to_string(tls.Port());
  std::string curl = "curl -s --cacert " + cert + " ";

  std::string page = ShellOutput(curl + "-D - --compressed " + origin + "/play/kelvra-match.wasm");
  EXPECT_THAT(page, HasSubstr("HTTP/1.1 200"));
  EXPECT_THAT(page, HasSubstr("Content-Type: application/wasm"));
  EXPECT_THAT(page, HasSubstr("Content-Encoding: br"));
  EXPECT_THAT(page, HasSubstr("Content-Security-Policy: "));
  EXPECT_THAT(ShellOutput(curl + origin + "/play/"), HasSubstr("<title>Kelvra</title>"));
  Write(root_ / "kelvra-match.data", std::string(3 << 20, 'd'));
  EXPECT_EQ(ShellOutput(curl + "-o /dev/null -w '%{http_code} %{size_download}' " + origin +
                       "/play/kelvra-match.data"),
            "200 3145728");

  std::string jar = dir_.Path("jar.txt");
  std::string api = origin + "/Game/KelvraMatch/KelvraAPI.php";
  std::string withJar = curl + "-b " + jar + " -c " + jar + " ";
  ASSERT_EQ(
      ShellOutput(withJar + "--data-urlencode field=tia,t@example.com,secret1 -d action=register " + api),
      "true|Registration successful! You can sign in now.");
  std::string login = ShellOutput(withJar + "-D - -d field=tia,secret1 -d action=login " + api);
  EXPECT_THAT(login,
              ::testing::ContainsRegex("Set-Cookie: kelvra_session=[0-9a-f]{64}; Path=/Game/KelvraMatch/; "
                                       "Max-Age=604800; HttpOnly; SameSite=Strict; Secure"));
  EXPECT_THAT(ShellOutput(withJar + "-d action=session " + api),
              ::testing::StartsWith("true|Login successful!|"));
  std::string out = ShellOutput(withJar + "-D - -d action=logout " + api);
  EXPECT_THAT(out, HasSubstr("Set-Cookie: kelvra_session=; Path=/Game/KelvraMatch/; Max-Age=0; HttpOnly; "
                             "SameSite=Strict; Secure"));
  EXPECT_THAT(out, HasSubstr("true|Signed out."));
  EXPECT_EQ(ShellOutput(withJar + "-d action=session " + api), "false|Please sign in again.");
}

}  // namespace
}  // namespace kelvra::server::testing
