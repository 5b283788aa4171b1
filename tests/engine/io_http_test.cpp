// The HTTP client against a real loopback server.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

#include <thread>

#include "engine/core/Log.h"
#include "engine/io/Clock.h"
#include "engine/io/HttpClient.h"
#include "support/ScriptedHttpServer.h"

namespace kelvra {
namespace {

using namespace std::chrono;

// Each test gets its own server, clock, client and log capture, and drives the client by hand
// through Drain. The client holds a pointer to the clock, so the clock is declared before it and
// destroyed after it.
class HttpTest : public ::testing::Test {
 protected:
  HttpTest() : client(&clock) {
    Log::SetEcho(false);
    // A monotonic time that stands still keeps the clock exactly on the last server date, so tests
    // can compare with equality.
    clock.SetMonotonicSource([] { return 0.0; });
  }

  // Polls until every transfer has finished (bounded, so a fault cannot hang the suite).
  void Drain() {
    for (int i = 0; i < 3000 && client.InFlight() > 0; ++i) {
      client.Poll();
      client.Wait(0.01);
    }
    // Runs even when the loop above had nothing to wait for, so a request that is not in flight
    // still gets a Poll to deliver its callback.
    client.Poll();
    // A fatal assertion leaves only Drain, not the test that called it. Post and Get therefore go
    // on to check that a response came, and return an empty one if not.
    ASSERT_EQ(client.InFlight(), 0u) << "transfers did not finish";
  }

  HttpResponse Post(const std::string& path, std::vector<HttpField> fields,
                    HttpRequestOptions options = {}) {
    std::optional<HttpResponse> got;
    // The callback writes to a local variable by reference, so Drain has to finish the transfer
    // before this function returns.
    client.Post(server.Url(path), std::move(fields), [&](const HttpResponse& r) { got = r; }, options);
    Drain();
    EXPECT_TRUE(got.has_value());
    return got.value_or(HttpResponse{});
  }

  // Takes a whole URL where Post takes a path, so that tests can also reach other servers, closed
  // ports and other schemes.
  HttpResponse Get(const std::string& url, HttpRequestOptions options = {}) {
    std::optional<HttpResponse> got;
    client.Get(url, [&](const HttpResponse& r) { got = r; }, options);
    Drain();
    EXPECT_TRUE(got.has_value());
    return got.value_or(HttpResponse{});
  }

  ScriptedHttpServer server;
  ServerClock clock;
  HttpClient client;
  LogCapture log;
};

TEST_F(HttpTest, PostSendsFieldsInTheGivenOrderUrlEncoded) {
  server.Enqueue(ScriptedReply::Text("ok"));
  // The name given twice must arrive twice and in place, so fields cannot pass through a map. The
  // second field has separators in both its name and its value, which would split it if they went
  // out unescaped.
  const std::vector<HttpField> fields = {
      {"username", "ana"}, {"a b&c=d", "x+y %20 & = ?"}, {"empty", ""},
      {"utf8", "ünï ✓"},   {"username", "again"},        {"line", "one\ntwo\r\n"},
  };
  HttpResponse r = Post("/Game/KelvraAPI.php", fields);
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ(r.body, "ok");
  RecordedRequest req = server.LastRequest();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/Game/KelvraAPI.php");
  EXPECT_FALSE(req.multipart);
  EXPECT_EQ(req.contentType, "application/x-www-form-urlencoded");
  ASSERT_EQ(req.fields.size(), fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(req.fields[i].name, fields[i].name);
    EXPECT_EQ(req.fields[i].value, fields[i].value);
  }
}

TEST_F(HttpTest, ValuesLongerThan256CharactersSwitchToMultipart) {
  struct Case {
    const char* name;
    std::string longValue;
    bool multipart;
  };
  std::string e256;
  // Tells characters from bytes: counted in bytes, this text would already be twice over the limit
  // and go out as multipart.
  for (int i = 0; i < 256; ++i) e256 += "é";  // 256 characters, 512 bytes
  const Case cases[] = {
      {"256 characters", std::string(256, 'a'), false},
      {"257 characters", std::string(257, 'a'), true},
      {"256 two-byte characters", e256, false},
      {"257 two-byte characters", e256 + "é", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Enqueue(ScriptedReply::Text("ok"));
    // The long value sits between two short ones, since one long field changes the encoding of the
    // whole request and the order must hold in both encodings.
    const std::vector<HttpField> fields = {{"first", "1"}, {"data", c.longValue}, {"last", "a&b=c"}};
    EXPECT_TRUE(Post("/upload", fields).Succeeded());
    RecordedRequest req = server.LastRequest();
    EXPECT_EQ(req.multipart, c.multipart);
    // Compares only the start, because a multipart content type goes on with its boundary.
    EXPECT_EQ(req.contentType.rfind(c.multipart ? "multipart/form-data"
                                                : "application/x-www-form-urlencoded", 0), 0u);
    ASSERT_EQ(req.FieldNames(), (std::vector<std::string>{"first", "data", "last"}));
    EXPECT_EQ(req.fields[1].value, c.longValue);
    EXPECT_EQ(req.fields[2].value, "a&b=c");
  }
}

TEST_F(HttpTest, StatusDecidesSuccessAndNoResponseIsReportedAsSuch) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    bool received;
    long status;
    bool succeeded;
  };
  // A reply with an error status was still received, so received and Succeeded differ for 404 and
  // 500. Only the dropped connection has status 0, an error text and a log entry.
  const Case cases[] = {
      {"200", ScriptedReply::Text("fine"), true, 200, true},
      {"204", ScriptedReply::Status(204), true, 204, true},
      {"304 not modified", ScriptedReply::Status(304), true, 304, true},
      {"404", ScriptedReply::Status(404, "missing"), true, 404, false},
      {"500", ScriptedReply::Status(500, "boom"), true, 500, false},
      {"connection dropped", ScriptedReply::Drop(), false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Enqueue(c.reply);
    log.Clear();
    HttpResponse r = Post("/Game/Transaction.php", {{"amount", "5"}});
    EXPECT_EQ(r.received, c.received);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.Succeeded(), c.succeeded);
    EXPECT_EQ(r.error.empty(), c.received);
    EXPECT_EQ(log.Contains("got no response"), !c.received);
  }
  EXPECT_EQ(server.RequestCount(), std::size(cases));  // the dropped one reached the server once
}

TEST_F(HttpTest, TimeOutAndRefusedConnectionAreNoResponse) {
  server.Enqueue(ScriptedReply::Hold());
  HttpRequestOptions quick;
  // Short, because the held reply never comes and the test waits for the whole timeout.
  quick.timeoutSec = 0.2;
  HttpResponse timedOut = Get(server.Url("/slow"), quick);
  EXPECT_FALSE(timedOut.received);
  EXPECT_FALSE(timedOut.Succeeded());

  int closedPort;
  { closedPort = ScriptedHttpServer().Port(); }  // a port nobody listens on any more
  HttpResponse refused = Get("http://127.0.0.1:" + std::to_string(closedPort) + "/x");
  EXPECT_FALSE(refused.received);
  EXPECT_FALSE(refused.error.empty());

  // The refusal still arrives through the callback, as Get checks that one ran.
  HttpResponse bad = Get("ftp://127.0.0.1/file");  // only http and https are spoken
  EXPECT_FALSE(bad.received);
}

TEST_F(HttpTest, HttpsRefusesACertificateNobodyVouchesFor) {
  ScriptedHttpServer tls(ScriptedHttpServer::Transport::HttpsSelfSigned);
  tls.Enqueue(ScriptedReply::Text("secret reply"));
  HttpResponse r = Get(tls.Url("/x"));
  EXPECT_FALSE(r.received);
  EXPECT_NE(r.error.find("certificate"), std::string::npos) << r.error;
  // The connection fails while the certificate is checked, before the request is sent, so the
  // server records nothing.
  EXPECT_EQ(tls.RequestCount(), 0u);
}

TEST_F(HttpTest, IdempotencyKeyGoesOutAsGivenOnEveryRetry) {
  const std::string key = NewIdempotencyKey();
  // 32 hexadecimal digits hold 128 bits.
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(key, NewIdempotencyKey());

  // Replies are used in the order queued: the first attempt loses its connection and the second
  // one, with the same key, is answered.
  server.Enqueue(ScriptedReply::Drop());
  server.Enqueue(ScriptedReply::Text("ok"));
  HttpRequestOptions options;
  options.idempotencyKey = key;
  EXPECT_FALSE(Post("/Game/Transaction.php", {{"n", "1"}}, options).received);
  EXPECT_TRUE(Post("/Game/Transaction.php", {{"n", "1"}}, options).Succeeded());
  EXPECT_TRUE(Post("/Game/Transaction.php", {{"n", "1"}}).received);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Header("idempotency-key"), key);
  EXPECT_EQ(requests[1].Header("idempotency-key"), key);
  EXPECT_EQ(requests[2].headers.count("idempotency-key"), 0u);

  // A key that would smuggle another header is refused before anything is sent.
  options.idempotencyKey = "k\r\nX-Admin: 1";
  HttpResponse refused = Post("/Game/Transaction.php", {{"n", "1"}}, options);
  EXPECT_FALSE(refused.received);
  EXPECT_EQ(server.RequestCount(), 3u);
}

TEST_F(HttpTest, SessionCookieIsKeptAcrossRequestsUntilCleared) {
  ScriptedReply login = ScriptedReply::Text("0|signed in");
  login.headers = {{"Set-Cookie", "session=abc123; Path=/; HttpOnly"}};
  // Queued for this path alone, so the later request to /me cannot use it up.
  server.Enqueue("/login", login);

  // The second request starts from inside the first one's callback, as game code does.
  int done = 0;
  client.Post(server.Url("/login"), {{"u", "ana"}}, [&](const HttpResponse& r) {
    EXPECT_EQ(r.headers.at("set-cookie").rfind("session=abc123", 0), 0u);  // names lower-cased
    client.Get(server.Url("/me"), [&](const HttpResponse&) { ++done; });
    ++done;
  });
  // Also waits for the request started inside the callback, since that one counts as in flight
  // before the loop looks again. One count comes from each callback, which makes two.
  Drain();
  EXPECT_EQ(done, 2);
  // Only the name and value go back; Path and HttpOnly are instructions to the client.
  EXPECT_EQ(server.LastRequest().Header("cookie"), "session=abc123");

  client.ClearCookies();
  Get(server.Url("/me"));
  EXPECT_EQ(server.LastRequest().headers.count("cookie"), 0u);
}

TEST_F(HttpTest, BodyThatIsNotUtf8IsPassedThroughAndLogged) {
  // The length is given because the text contains a zero byte at index 12, where a plain C string
  // would end.
  const std::string bytes("ok \xff\xfe \xc3 \xed\xa0\x80 \x00 end", 17);
  server.Enqueue(ScriptedReply::Text(bytes));
  HttpResponse r = Get(server.Url("/GameConfigData.json"));
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ(r.body, bytes);
  EXPECT_TRUE(log.Contains("not valid UTF-8"));

  log.Clear();
  server.Enqueue(ScriptedReply::Text("ünï ✓ 日本"));
  EXPECT_EQ(Get(server.Url("/x")).body, "ünï ✓ 日本");
  EXPECT_FALSE(log.Contains("not valid UTF-8"));
}

TEST(Utf8, ValidatesSequences) {
  // Among the refused texts are sequences cut short, a stray continuation byte, an overlong form,
  // an encoded surrogate and a value above the Unicode range.
  const std::pair<std::string, bool> cases[] = {
      {"", true},          {"ascii", true},      {"\xc3\xa9", true},          {"\xf0\x9f\x98\x80", true},
      {"\xc3", false},     {"\xc0\xaf", false},  {"\xed\xa0\x80", false},     {"\xf4\x90\x80\x80", false},
      {"\x80", false},     {"\xe2\x82", false},  {"\xf8\x88\x80\x80\x80", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidUtf8(text), valid) << text.size();
}

TEST_F(HttpTest, OnlySuccessfulRepliesOfTheClockOriginSetTheServerClock) {
  // A date of yesterday (a first date must lie near the phone's clock).
  const DateTime served = time_point_cast<seconds>(system_clock::now()) - hours{24};
  const std::string httpDate = FormatHttpDate(served);
  ScriptedHttpServer other;
  other.SetDate(httpDate);
  other.SetDefaultReply(ScriptedReply::Text("ok"));
  server.SetDate(httpDate);
  client.SetClockOrigin([this] { return server.BaseUrl() + "/Game/"; });

  server.SetDefaultReply(ScriptedReply::Status(500));  // an error reply
  Get(server.Url("/x"));
  EXPECT_FALSE(clock.HasServerTime());
  Get(other.Url("/x"));  // another host
  EXPECT_FALSE(clock.HasServerTime());

  server.SetDefaultReply(ScriptedReply::Text("ok"));
  Get(server.Url("/x"));
  EXPECT_EQ(clock.Now(), served);

  server.SetDate("");  // a reply without a Date leaves the clock alone
  Get(server.Url("/x"));
  EXPECT_EQ(clock.Now(), served);

  client.SetClockOrigin([] { return std::string(); });  // no origin: nothing sets the clock
  clock.Reset();
  server.SetDate(httpDate);
  Get(server.Url("/x"));
  EXPECT_FALSE(clock.HasServerTime());
}

TEST_F(HttpTest, CallbacksRunOnlyInsidePollAndCancelAllDropsThem) {
  server.SetDefaultReply(ScriptedReply::Text("ok"));
  const std::thread::id mainThread = std::this_thread::get_id();
  int calls = 0;
  client.Get(server.Url("/a"), [&](const HttpResponse&) {
    EXPECT_EQ(std::this_thread::get_id(), mainThread);
    ++calls;
  });
  EXPECT_EQ(calls, 0);  // never from inside Get
  Drain();
  EXPECT_EQ(calls, 1);

  for (int i = 0; i < 3; ++i) client.Get(server.Url("/b"), [&](const HttpResponse&) { ++calls; });
  // A request counts as in flight as soon as Get returns, before any Poll.
  EXPECT_EQ(client.InFlight(), 3u);
  client.CancelAll();
  EXPECT_EQ(client.InFlight(), 0u);
  // Gives late replies several chances to reach a callback that should be gone.
  for (int i = 0; i < 20; ++i) client.Poll();
  EXPECT_EQ(calls, 1);

  // Cancelling from a callback drops the completions still waiting in the same Poll.
  for (int i = 0; i < 3; ++i)
    client.Get(server.Url("/c"), [&](const HttpResponse&) {
      ++calls;
      client.CancelAll();
    });
  Drain();
  // One call from the first request plus one from these three: whichever finishes first cancels
  // the other two.
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace kelvra

namespace kelvra {
namespace {

// `data` repeated `times` times, gzip-compressed piece by piece (the whole never sits in memory).
std::string Gzip(const std::string& data, int times = 1) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);  // 15 + 16: gzip wrapper
  std::string out;
  char buf[64 * 1024];
  for (int i = 0; i < times; ++i) {
    // zlib takes a non-const pointer here but does not write to the input, so the cast leaves data
    // unchanged.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    // Finishing on the last piece alone writes the gzip trailer once; finishing earlier would end
    // the stream before the rest was added.
    const int flush = i + 1 == times ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

// This is a high-water mark that never falls, in kilobytes on Linux. The difference between two
// readings shows only growth beyond the earlier peak.
long PeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

ScriptedReply Binary(std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  ScriptedReply r = ScriptedReply::Text(std::move(body));
  r.contentType = "application/octet-stream";
  r.headers = std::move(headers);
  return r;
}

TEST_F(HttpTest, OversizedRepliesEndAsNoResponseWithinAMemoryCap) {
  // 128 MiB of zeros pack into about 128 KiB: the body is counted as it unpacks.
  const long peakBeforeKb = PeakResidentKb();
  const std::string bomb = Gzip(std::string(1u << 20, '\0'), 128);
  // The packed size must stay below the cap, or the reply would be refused for its length on the
  // wire and the count of unpacked bytes would go untested.
  ASSERT_LT(bomb.size(), HttpRequestOptions::kDefaultMaxBodyBytes);
  const std::string smallText(1000, 'a');
  struct Case {
    const char* name;
    ScriptedReply reply;
    bool received;
  };
  // The first two cases share one text, so unpacking must give the same body as sending it plain.
  // The third exceeds the cap by a single byte, and the last exceeds the header limit with 70 KiB
  // while its body is tiny.
  const Case cases[] = {
      {"a reply within the cap", Binary(smallText), true},
      {"a small gzip reply", Binary(Gzip(smallText), {{"Content-Encoding", "gzip"}}), true},
      {"a declared length over the cap", Binary(std::string(HttpRequestOptions::kDefaultMaxBodyBytes + 1, 'x')), false},
      {"a gzip bomb", Binary(bomb, {{"Content-Encoding", "gzip"}}), false},
      {"headers over 64 KiB", Binary("ok", {{"X-Filler", std::string(70 * 1024, 'h')}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Enqueue(c.reply);
    log.Clear();
    HttpResponse r = Get(server.Url("/Game/GameConfigData.json"));
    EXPECT_EQ(r.received, c.received) << r.error;
    if (c.received) {
      EXPECT_EQ(r.body, smallText);
    } else {
      // What had arrived before the limit was reached is not handed on, so a caller never sees
      // half a body.
      EXPECT_TRUE(r.body.empty());
      EXPECT_TRUE(log.Contains("larger than")) << r.error;
    }
  }
  // Unpacked, the bomb would take 128 MiB; the whole test stays under a 32 MiB rise of the peak.
  EXPECT_LT(PeakResidentKb() - peakBeforeKb, 32 * 1024) << "peak resident set grew too much";

  HttpRequestOptions tight;  // a caller may ask for less
  tight.maxBodyBytes = 10;
  server.Enqueue(Binary(smallText));
  // The 1000-byte text passed under the default cap above and fails under a cap of 10.
  EXPECT_FALSE(Get(server.Url("/x"), tight).received);
}

TEST_F(HttpTest, RedirectsAreFollowedOnlyToTheSameHostAndPort) {
  ScriptedHttpServer other;
  other.SetDefaultReply(ScriptedReply::Text("from elsewhere"));
  server.SetHandler("/target", [](const RecordedRequest&) { return ScriptedReply::Text("arrived"); });
  auto redirect = [](std::string to, int status = 302) {
    ScriptedReply r = ScriptedReply::Status(status);
    r.headers = {{"Location", std::move(to)}};
    return r;
  };
  // Reaches the same server under another name. Origins are compared as written, not by the
  // address they resolve to, so this must not be followed.
  const std::string localhostUrl = "http://localhost:" + std::to_string(server.Port()) + "/target";
  struct Case {
    const char* name;
    ScriptedReply reply;
    bool followed;
  };
  const Case cases[] = {
      {"relative, same host", redirect("/target"), true},
      {"absolute, same host", redirect(server.Url("/target"), 301), true},
      {"another port", redirect(other.Url("/x")), false},
      {"another host name", redirect(localhostUrl, 307), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only /start uses the queued redirect; the handler set above answers /target, and its text
    // proves that the client arrived there.
    server.Enqueue("/start", c.reply);
    log.Clear();
    HttpResponse r = Get(server.Url("/start"));
    EXPECT_EQ(r.Succeeded(), c.followed);
    EXPECT_EQ(r.body == "arrived", c.followed);
    EXPECT_EQ(log.Contains("not followed"), !c.followed);
  }
  // A redirect to the other server must fail before any request goes out, not after its reply is
  // seen.
  EXPECT_EQ(other.RequestCount(), 0u);

  // A loop ends after five hops; a POST is never redirected.
  server.SetHandler("/loop", [&](const RecordedRequest&) { return redirect("/loop"); });
  server.ClearRequests();
  EXPECT_FALSE(Get(server.Url("/loop")).Succeeded());
  // The first request plus five followed redirects.
  EXPECT_EQ(server.RequestCount(), 6u);
  server.Enqueue("/post", redirect("/target", 307));
  // The caller gets the redirect itself as the response.
  EXPECT_EQ(Post("/post", {{"a", "b"}}).status, 307);
}

TEST(HttpOrigins, RedirectTargetsAndLoopback) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  // An upgrade is allowed although the default port changes from 80 to 443. Host names ignore case
  // and a written default port equals none, while the host must match to its end: a longer name
  // that starts with game.example is another host.
  const Case cases[] = {
      {"http://game.example/a", "http://game.example/b", true},
      {"http://game.example/a", "https://game.example/b", true},  // an upgrade
      {"https://game.example/a", "http://game.example/b", false},  // never a downgrade
      {"https://game.example/a", "https://GAME.example:443/b", true},
      {"https://game.example/a", "https://game.example:8443/b", false},
      {"https://game.example/a", "https://evil.example/b", false},
      {"https://game.example/a", "https://game.example.evil.example/b", false},
      {"https://game.example/a", "not a url", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSameOriginRedirect(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
  EXPECT_TRUE(IsLoopbackUrl("http://127.0.0.1:8787"));
  // The whole 127 block is loopback, not just 127.0.0.1.
  EXPECT_TRUE(IsLoopbackUrl("http://127.9.0.1"));
  EXPECT_TRUE(IsLoopbackUrl("http://localhost:80/x"));
  EXPECT_TRUE(IsLoopbackUrl("http://[::1]:8787"));
  EXPECT_FALSE(IsLoopbackUrl("http://128.0.0.1"));
  // This is a host name that merely begins like the address, so a comparison of the start would be
  // wrong.
  EXPECT_FALSE(IsLoopbackUrl("http://127.0.0.1.example"));
  // Scheme and host become lower case, the default port is written out and the path is dropped, so
  // equal origins give equal texts.
  EXPECT_EQ(OriginText("HTTP://Game.Example/Game/"), "http://game.example:80");
}

}  // namespace
}  // namespace kelvra
