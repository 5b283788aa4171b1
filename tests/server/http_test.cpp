// The HTTP layer under hostile and unusual clients, over loopback with raw sockets.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <thread>

#include "server/http/HttpServer.h"
#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A client socket that sends exactly the bytes it is given and reads replies as they come.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawConnection() { close(fd_); }
  RawConnection(const RawConnection&) = delete;

  bool Connected() const { return connected_; }
  // Sends until the server stops taking bytes: the bytes it took before the connection broke
  // (or before 20 s without progress).
  size_t SendWhileTaken(const std::string& piece, size_t atMost) {
    timeval wait{20, 0};
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    size_t sent = 0;
    while (sent < atMost) {
      ssize_t n = send(fd_, piece.data(), piece.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    return sent;
  }
  bool Send(const std::string& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  void ShutdownWrite() { shutdown(fd_, SHUT_WR); }

  // One whole reply (head and Content-Length body), or "" when the server closed first.
  std::string ReadReply() {
    for (;;) {
      size_t head = buffer_.find("\r\n\r\n");
      if (head != std::string::npos) {
        std::smatch m;
        std::string headText = buffer_.substr(0, head);
        size_t length = 0;
        if (std::regex_search(headText, m, std::regex("Content-Length: (\\d+)"))) length = std::stoul(m[1]);
        if (buffer_.size() >= head + 4 + length) {
          std::string reply = buffer_.substr(0, head + 4 + length);
          buffer_.erase(0, reply.size());
          return reply;
        }
      }
      if (!Fill()) return "";
    }
  }

  // True once the server has closed the connection (after any replies still unread).
  bool ClosedByServer() {
    while (Fill()) {
    }
    return closed_;
  }

 private:
  bool Fill() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return false;  // a hang shows as a failure, not a stuck test
    char chunk[65536];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string buffer_;
};

std::string StatusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }
std::string BodyOf(const std::string& reply) {
  size_t head = reply.find("\r\n\r\n");
  return head == std::string::npos ? "" : reply.substr(head + 4);
}

std::string Post(const std::string& script, const std::string& body, const std::string& extraHeaders = "") {
  return "POST /Game/KelvraMatch/" + script +
         " HTTP/1.1\r\nHost: t\r\nContent-Type: application/x-www-form-urlencoded\r\n" + extraHeaders +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kConfigGet = "GET /Game/KelvraMatch/GameConfigData.json HTTP/1.1\r\nHost: t\r\n\r\n";

class Http : public ServerTest {};

TEST_F(Http, FramingThatTwoServersCouldReadDifferentlyIsRefusedAndTheConnectionClosed) {
  const std::string head = "POST /Game/KelvraMatch/KelvraAPI.php HTTP/1.1\r\nHost: t\r\n";
  const std::string big(70 * 1024, 'a');
  struct Case {
    const char* name;
    std::string request;
    const char* status;
  } cases[] = {
      {"conflicting lengths", head + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nabcdef", "400"},
      {"length list that disagrees", head + "Content-Length: 5, 6\r\n\r\nabcdef", "400"},
      {"chunked then length",
       head + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n5\r\nabcde\r\n0\r\n\r\n", "400"},
      {"length then chunked",
       head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n", "400"},
      {"other coding with length", head + "Transfer-Encoding: gzip\r\nContent-Length: 5\r\n\r\nabcde", "400"},
      {"chunked twice", head + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "400"},
      {"unknown coding", head + "Transfer-Encoding: gzip\r\n\r\nabcde", "501"},
      {"endless chunk extension", head + "Transfer-Encoding: chunked\r\n\r\n5;x=" + std::string(1 << 20, 'x'),
       "400"},
      {"bad chunk size", head + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabcde\r\n0\r\n\r\n", "400"},
      {"negative length", head + "Content-Length: -5\r\n\r\nabcde", "400"},
      {"space before colon", head + "Content-Length : 5\r\n\r\nabcde", "400"},
      {"body over the limit", head + "Content-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big,
       "413"},
      {"chunked body over the limit",
       head + "Transfer-Encoding: chunked\r\n\r\n8000\r\n" + big.substr(0, 0x8000) + "\r\n8000\r\n" +
           big.substr(0, 0x8000) + "\r\n8000\r\n" + big.substr(0, 0x8000) + "\r\n0\r\n\r\n",
       "413"},
      {"header block over the limit", head + "X-Pad: " + std::string(20 * 1024, 'p') + "\r\n\r\n", "431"},
      {"too many header fields",
       [&] {
         std::string r = head;
         for (int i = 0; i < 80; ++i) r += "X-H" + std::to_string(i) + ": 1\r\n";
         return r + "\r\n";
       }(),
       "431"},
  };
  for (const auto& c : cases) {
    RawConnection conn(server_->Port());
    ASSERT_TRUE(conn.Connected());
    conn.Send(c.request);
    std::string reply = conn.ReadReply();
    EXPECT_THAT(StatusLine(reply), StartsWith(std::string("HTTP/1.1 ") + c.status)) << c.name;
    EXPECT_THAT(reply, HasSubstr("Connection: close")) << c.name;
    EXPECT_THAT(reply, HasSubstr("Date: ")) << c.name;
    EXPECT_TRUE(conn.ClosedByServer()) << c.name;
  }
  EXPECT_EQ(Client().Register("ann"), "true|Registration successful! You can sign in now.");
}

// A body past the limit is answered 413, and the server then stops reading: a client that
// keeps sending is cut off once the kernel's buffers are full, not read on for a second (which
// on loopback is a gigabyte).
TEST_F(Http, ABodyPastTheLimitIsNotReadOnAfterItsRefusal) {
  const std::string head = "POST /Game/KelvraMatch/KelvraAPI.php HTTP/1.1\r\nHost: t\r\n";
  const std::string chunk = "100000\r\n" + std::string(0x100000, 'a') + "\r\n";
  for (const std::string& framing : {std::string("Transfer-Encoding: chunked\r\n\r\n"),
                                     std::string("Content-Length: 2000000000\r\n\r\n")}) {
    RawConnection conn(server_->Port());
    ASSERT_TRUE(conn.Connected());
    ASSERT_TRUE(conn.Send(head + framing));
    const size_t sent = conn.SendWhileTaken(chunk, size_t(512) << 20);
    EXPECT_LT(sent, size_t(64) << 20) << framing;
  }
  EXPECT_EQ(Client().Register("ann"), "true|Registration successful! You can sign in now.");
}

class HttpWithConsole : public ServerTest {
 protected:
  HttpWithConsole() {
    configure_ = [](ServerOptions& o) { o.consolePort = 0; };
  }
};

TEST_F(HttpWithConsole, StatusLinesNameTheirStatus) {
  const int game = server_->Port(), console = server_->ConsolePort();
  struct Case {
    int port;
    std::string request;
    const char* statusLine;
  } cases[] = {
      {console, "GET / HTTP/1.1\r\nHost: t\r\n\r\n", "HTTP/1.1 303 See Other"},
      {console, "POST /player/ban HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 403 Forbidden"},
      {console, "PUT / HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {game, "GET /Game/KelvraMatch/Nothing.php HTTP/1.1\r\nHost: t\r\n\r\n", "HTTP/1.1 404 Not Found"},
      {game,
       "POST /Game/KelvraMatch/KelvraAPI.php HTTP/1.1\r\nHost: t\r\nExpect: later\r\nContent-Length: "
       "1\r\n\r\n",
       "HTTP/1.1 417 Expectation Failed"},
  };
  for (const Case& c : cases) {
    RawConnection conn(c.port);
    ASSERT_TRUE(conn.Connected());
    ASSERT_TRUE(conn.Send(c.request));
    EXPECT_EQ(StatusLine(conn.ReadReply()), c.statusLine) << c.request;
  }
}

TEST_F(Http, AChunkedBodyAndAnExpectedContinueAreAnsweredLikeAPlainOne) {
  GameClient plain = Client();
  ASSERT_EQ(plain.Register("ann"), "true|Registration successful! You can sign in now.");
  RawConnection conn(server_->Port());
  conn.Send(
      "POST /Game/KelvraMatch/KelvraAPI.php HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"
      "6\r\nfield=\r\n11\r\nann,secret1&actio\r\n7\r\nn=login\r\n0\r\n\r\n");
  std::string reply = conn.ReadReply();
  EXPECT_THAT(StatusLine(reply), StartsWith("HTTP/1.1 200"));
  EXPECT_THAT(BodyOf(reply), StartsWith("true|Login successful!|"));

  conn.Send(
      "POST /Game/KelvraMatch/Admin.php HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\n"
      "Content-Length: 24\r\n\r\n");
  EXPECT_EQ(conn.ReadReply(), "HTTP/1.1 100 Continue\r\n\r\n");
  conn.Send("action=GetTournamentList");
  EXPECT_EQ(BodyOf(conn.ReadReply()), plain.Admin("GetTournamentList", ""));
}

TEST_F(Http, PipelinedRequestsAreAllAnsweredInTheirOrder) {
  RawConnection conn(server_->Port());
  conn.Send(Post("KelvraAPI.php", "field=ann,a@example.com,secret1&action=register") + kConfigGet +
            Post("KelvraAPI.php", "field=ann,a@example.com,secret1&action=register") +
            Post("Admin.php", "action=Nothing"));
  EXPECT_EQ(BodyOf(conn.ReadReply()), "true|Registration successful! You can sign in now.");
  EXPECT_THAT(BodyOf(conn.ReadReply()), StartsWith("{"));
  EXPECT_THAT(BodyOf(conn.ReadReply()), StartsWith("false|"));
  EXPECT_EQ(BodyOf(conn.ReadReply()), "false#Unknown action");
}

TEST_F(Http, AHalfClosedRequestIsAnsweredAndAHalfSentOneIsNeverRun) {
  {
    RawConnection conn(server_->Port());
    conn.Send(Post("KelvraAPI.php", "field=ann,a@example.com,secret1&action=register"));
    conn.ShutdownWrite();
    EXPECT_EQ(BodyOf(conn.ReadReply()), "true|Registration successful! You can sign in now.");
    EXPECT_TRUE(conn.ClosedByServer());
  }
  {
    std::string whole = Post("KelvraAPI.php", "field=bob,b@example.com,secret1&action=register");
    RawConnection conn(server_->Port());
    conn.Send(whole.substr(0, whole.size() - 5));
    conn.ShutdownWrite();
    EXPECT_EQ(conn.ReadReply(), "");
    EXPECT_TRUE(conn.ClosedByServer());
  }
  EXPECT_THAT(Client().Login("bob"), StartsWith("false|"));
}

TEST_F(Http, AnInvalidIdempotencyKeyIsRefusedWithAReasonAndChargesNothing) {
  GameClient ann = Player("ann", 50);
  std::string before = Snapshot();
  for (const std::string& key :
       {std::string("two words"), std::string(129, 'k'), std::string("tab\there"), std::string("")}) {
    RawConnection conn(server_->Port());
    conn.Send(Post("Transaction.php", "field=ann,5,BuyLife&action=UseCoin",
                   "Cookie: " + ann.cookie + "\r\nIdempotency-Key: " + key + "\r\n"));
    std::string reply = conn.ReadReply();
    EXPECT_THAT(StatusLine(reply), StartsWith("HTTP/1.1 400")) << key;
    EXPECT_EQ(BodyOf(reply), "false|Invalid Idempotency-Key: 1 to 128 visible ASCII characters") << key;
  }
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(ann.UseCoin("ann,5,BuyLife", std::string(128, 'k')), "true|Transaction successful|45");
}

TEST_F(Http, IdleAndSlowConnectionsDoNotHoldUpOtherClients) {
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 300; ++i) held.push_back(std::make_unique<RawConnection>(server_->Port()));
  for (int i = 0; i < 150; ++i) {
    auto slow = std::make_unique<RawConnection>(server_->Port());
    slow->Send("POST /Game/KelvraMatch/KelvraAPI.php HTTP/1.1\r\nHost: t\r\nX-Slow: ");
    held.push_back(std::move(slow));
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {  // one more header byte every now and then, like slowloris
    while (!done) {
      for (size_t i = 300; i < held.size(); ++i) held[i]->Send("a");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  GameClient normal = Client();
  for (int i = 0; i < 50; ++i) {
    auto r = normal.Get("/Game/KelvraMatch/GameConfigData.json");
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->status, 200);
  }
  EXPECT_EQ(normal.Register("ann"), "true|Registration successful! You can sign in now.");
  done = true;
  trickle.join();
}

TEST_F(Http, TwoHundredFiftySixKeepAliveClientsAreAllAnswered) {
  std::vector<std::future<int>> clients;
  for (int i = 0; i < 256; ++i)
    clients.push_back(std::async(std::launch::async, [this] {
      GameClient c = Client();
      int answered = 0;
      for (int k = 0; k < 20; ++k) {
        auto r = c.Get("/Game/KelvraMatch/GameConfigData.json");
        if (r && r->status == 200) ++answered;
      }
      return answered;
    }));
  for (auto& c : clients) EXPECT_EQ(c.get(), 20);
}

TEST_F(Http, ASecondServerOnTheSamePortRefusesToStart) {
  ServerOptions o = MakeOptions();
  o.port = server_->Port();
  KelvraServer second(o);
  std::string error;
  EXPECT_FALSE(second.Start(&error));
  EXPECT_THAT(error, HasSubstr(":" + std::to_string(server_->Port())));
  EXPECT_THAT(error, HasSubstr("in use"));
  EXPECT_EQ(Client().Register("ann"), "true|Registration successful! You can sign in now.");
}

TEST_F(Http, ServesHttpsWithAGivenCertificateAndRefusesPlainTextOnThatPort) {
  std::string cert = dir_.Path("cert.pem"), key = dir_.Path("key.pem");
  int rc = -1;
  ShellOutput(
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
      "subjectAltName=IP:127.0.0.1 -keyout " +
          key + " -out " + cert + " 2>&1",
      &rc);
  ASSERT_EQ(rc, 0);
  ServerOptions o = MakeOptions();
  o.http.tlsCertFile = cert;
  o.http.tlsKeyFile = key;
  KelvraServer tls(o);
  std::string error;
  ASSERT_TRUE(tls.Start(&error)) << error;
  std::string base = "https://127.0.0.1:" + std::to_string(tls.Port()) + "/Game/KelvraMatch/";
  EXPECT_EQ(ShellOutput("curl -s --cacert " + cert + " -o /dev/null -w '%{http_code}' " + base +
                       "GameConfigData.json"),
            "200");
  EXPECT_EQ(ShellOutput("curl -s --cacert " + cert +
                       " --data-urlencode field=tia,t@example.com,secret1 -d action=register " + base +
                       "KelvraAPI.php"),
            "true|Registration successful! You can sign in now.");
  RawConnection plain(tls.Port());
  plain.Send(kConfigGet);
  EXPECT_THAT(plain.ReadReply(), ::testing::Not(StartsWith("HTTP/1.1 200")));

  o.http.tlsKeyFile = dir_.Path("missing.pem");
  KelvraServer broken(o);
  EXPECT_FALSE(broken.Start(&error));
  EXPECT_THAT(error, HasSubstr("TLS"));
}

// The layer alone, with a handler the test controls.
class HttpLayer : public ::testing::Test {
 protected:
  void StartWith(HttpServerOptions o, HttpHandler handler) {
    server_ = std::make_unique<HttpServer>(std::move(o), std::move(handler));
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
  }
  std::unique_ptr<HttpServer> server_;
};

TEST_F(HttpLayer, AFullQueueIsAnswered503AndTheQueuedRequestsStillRun) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> entered{0}, ran{0};
  HttpServerOptions o;
  o.workerThreads = 1;
  o.queueLimit = 1;
  StartWith(o, [&](const HttpRequest&, HttpResponse& res) {
    ++entered;
    released.wait();
    ++ran;
    res.SetText(200, "done", "text/plain");
  });
  RawConnection busy(server_->Port()), queued(server_->Port()), refused(server_->Port());
  busy.Send(kConfigGet);
  while (entered == 0) std::this_thread::yield();  // the one worker is taken
  queued.Send(kConfigGet);
  while (server_->WaitingRequests() == 0) std::this_thread::yield();  // the queue is full
  refused.Send(kConfigGet);
  std::string reply = refused.ReadReply();
  EXPECT_THAT(StatusLine(reply), StartsWith("HTTP/1.1 503"));
  EXPECT_THAT(reply, HasSubstr("Retry-After: 1"));
  release.set_value();
  EXPECT_EQ(BodyOf(busy.ReadReply()), "done");
  EXPECT_EQ(BodyOf(queued.ReadReply()), "done");
  EXPECT_EQ(ran, 2);
}

TEST_F(HttpLayer, StopAnswersTheRequestInFlightAndClosesIdleAndSlowConnections) {
  std::promise<void> entered;
  HttpServerOptions o;
  StartWith(o, [&](const HttpRequest& req, HttpResponse& res) {
    entered.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    res.SetText(200, "finished " + req.body, "text/plain");
  });
  RawConnection idle(server_->Port()), slow(server_->Port()), working(server_->Port());
  slow.Send("GET / HTTP/1.1\r\nHost:");
  working.Send("POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 4\r\n\r\nwork");
  entered.get_future().wait();
  server_->Stop();
  std::string reply = working.ReadReply();
  EXPECT_EQ(BodyOf(reply), "finished work");
  EXPECT_THAT(reply, HasSubstr("Connection: close"));
  EXPECT_TRUE(working.ClosedByServer());
  EXPECT_TRUE(idle.ClosedByServer());
  EXPECT_TRUE(slow.ClosedByServer());
  EXPECT_EQ(server_->OpenConnections(), 0u);
}

TEST_F(HttpLayer, HeadersAndBodiesThatTakeTooLongAreCutOff) {
  std::atomic<int> ran{0};
  HttpServerOptions o;
  o.headerTimeout = std::chrono::milliseconds(300);
  o.bodyTimeout = std::chrono::milliseconds(300);
  StartWith(o, [&](const HttpRequest&, HttpResponse& res) {
    ++ran;
    res.SetText(200, "ok", "text/plain");
  });
  RawConnection slowHeader(server_->Port()), slowBody(server_->Port()), silent(server_->Port());
  slowHeader.Send("GET / HTTP/1.1\r\nHo");
  slowBody.Send("POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 10\r\n\r\nabc");
  for (int i = 0; i < 8; ++i) {  // trickling bytes does not extend the deadline
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    slowHeader.Send("s");
    slowBody.Send("d");
  }
  EXPECT_TRUE(slowHeader.ClosedByServer());
  EXPECT_TRUE(slowBody.ClosedByServer());
  EXPECT_TRUE(silent.ClosedByServer());
  EXPECT_EQ(ran, 0);
}

TEST(ServerProcess, SigtermEndsTheServerWhileSlowClientsAreConnected) {
  TempDir dir;
  ServerChild server({"--db", dir.Path("k.db"), "--hash", "min", "--quiet"});
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  int port = server.Port();
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 50; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port));
    slow.back()->Send(
        i % 2 ? "GET /Game/KelvraMatch/GameConfigData.json HTTP/1.1\r\nHo"
              : "POST /Game/KelvraMatch/KelvraAPI.php HTTP/1.1\r\nContent-Length: 100\r\n\r\nfield=");
  }
  RawConnection keepAlive(port);
  keepAlive.Send(kConfigGet);
  EXPECT_THAT(StatusLine(keepAlive.ReadReply()), StartsWith("HTTP/1.1 200"));

  // A second server on the same port says so and gives up.
  std::string cmd = std::string(KELVRA_SERVER_BINARY) +
                    " serve --quiet --listen 127.0.0.1:" + std::to_string(port) + " --db " +
                    dir.Path("other.db") + " 2>&1";
  int rc = -1;
  EXPECT_THAT(ShellOutput(cmd, &rc), HasSubstr("in use"));
  EXPECT_EQ(rc, 1);

  const std::optional<int> status = server.Stop(SIGTERM, 30);
  ASSERT_TRUE(status) << "still running 30 s after SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  for (auto& c : slow) EXPECT_TRUE(c->ClosedByServer());
}

}  // namespace
}  // namespace kelvra::server::testing
