// The server's counters: GET /metrics on the console listener in the Prometheus text format
// (and not on the game's port), the registry's format, and the status page's charts of the
// last hour.
#include <gmock/gmock.h>

#include <regex>

#include "server/console/ConsolePages.h"
#include "server/core/Metrics.h"
#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class MetricsEndpoint : public ServerTest {
 protected:
  MetricsEndpoint() {
    configure_ = [](ServerOptions& o) { o.consolePort = 0; };
    writeLimit_ = 6;
  }
  std::string Scrape() {
    httplib::Client console("127.0.0.1", server_->ConsolePort());
    auto r = console.Get("/metrics");
    EXPECT_TRUE(r);
    if (!r) return "";
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    return r->body;
  }
  // The value of one series line, or -1 without it.
  static double Value(const std::string& text, const std::string& series) {
    size_t at = text.find("\n" + series + " ");
    if (at == std::string::npos) return -1;
    return std::stod(text.substr(at + series.size() + 2));
  }
};

TEST_F(MetricsEndpoint, CountsRequestsSpendsSignInsAndRefusalsOnTheConsoleListenerOnly) {
  GameClient ann = Player("ann", 10);
  for (int i = 0; i < 3; ++i) ASSERT_THAT(ann.UseCoin("ann,2,BuyLife"), ::testing::StartsWith("true|"));
  ASSERT_THAT(ann.UseCoin("ann,50,BuyLife"), HasSubstr("Not enough coins"));
  GameClient other = Client();
  ASSERT_EQ(other.Login("ann", "wrong-pass"), "false|Wrong username or password!");
  ASSERT_EQ(other.Raw("NoSuchScript.php", "a=1", "application/x-www-form-urlencoded")->status, 404);

  const std::string text = Scrape();
  EXPECT_THAT(text, HasSubstr("# TYPE kelvra_http_requests_total counter\n"));
  EXPECT_EQ(Value(text, R"(kelvra_http_requests_total{route="Transaction.php",status="200"})"), 4);
  EXPECT_GE(Value(text, R"(kelvra_http_requests_total{route="other",status="404"})"), 1);
  EXPECT_THAT(text, Not(HasSubstr("NoSuchScript")));
  EXPECT_EQ(Value(text, R"(kelvra_spends_total{result="ok"})"), 3);
  EXPECT_EQ(Value(text, R"(kelvra_spends_total{result="refused"})"), 1);
  EXPECT_EQ(Value(text, R"(kelvra_sign_ins_total{result="wrong"})"), 1);
  EXPECT_EQ(Value(text, R"(kelvra_sign_ins_total{result="ok"})"), 1);
  EXPECT_EQ(Value(text, "kelvra_writer_queue_jobs"), 0);
  EXPECT_EQ(Value(text, "kelvra_hash_queue"), 0);
  EXPECT_EQ(Value(text, "kelvra_hash_process_restarts"), 0);
  // A histogram's buckets add up: the +Inf bucket is the count.
  EXPECT_THAT(text, HasSubstr("# TYPE kelvra_http_request_seconds histogram\n"));
  EXPECT_EQ(Value(text, R"(kelvra_http_request_seconds_bucket{route="Transaction.php",le="+Inf"})"),
            Value(text, R"(kelvra_http_request_seconds_count{route="Transaction.php"})"));
  EXPECT_EQ(Value(text, R"(kelvra_http_request_seconds_count{route="Transaction.php"})"), 4);
  EXPECT_GT(Value(text, R"(kelvra_writer_batch_jobs_count)"), 0);

  auto game = other.Get("/metrics");
  ASSERT_TRUE(game);
  EXPECT_EQ(game->status, 404);

  // Spends past the account's writes per second (the clock stands still) are refused for now.
  std::string reply;
  for (int i = 0; i < 10 && reply.find("Too many requests") == std::string::npos; ++i)
    reply = ann.UseCoin("ann,1,BuyLife");
  ASSERT_THAT(reply, HasSubstr("Too many requests"));
  const std::string after = Scrape();
  EXPECT_EQ(Value(after, R"(kelvra_refusals_total{reason="write_limit"})"), 1);
  EXPECT_EQ(Value(after, R"(kelvra_spends_total{result="limited"})"), 1);
}

TEST(MetricsText, EscapesLabelsAndAddsUpHistogramBuckets) {
  Metrics m;
  m.Counter("x_total", {{"who", "a\"b\\c\nd"}}, "Things\ncounted").Add(2);
  m.Counter("x_total", {{"who", "a\"b\\c\nd"}}).Add();
  auto& h = m.Histogram("t_seconds", {}, "Times", {0.1, 1});
  for (double v : {0.05, 0.1, 0.5, 3.0}) h.Observe(v);
  m.Gauge("q", {}, "Queue", [] { return 7.0; });
  EXPECT_EQ(m.Text(),
            "# HELP q Queue\n"
            "# TYPE q gauge\n"
            "q 7\n"
            "# HELP t_seconds Times\n"
            "# TYPE t_seconds histogram\n"
            "t_seconds_bucket{le=\"0.1\"} 2\n"
            "t_seconds_bucket{le=\"1\"} 3\n"
            "t_seconds_bucket{le=\"+Inf\"} 4\n"
            "t_seconds_sum 3.65\n"
            "t_seconds_count 4\n"
            "# HELP x_total Things\\ncounted\n"
            "# TYPE x_total counter\n"
            "x_total{who=\"a\\\"b\\\\c\\nd\"} 3\n");
}

// A figure a minute: counters drawn as their rate per second between minutes, gauges as they
// were; minutes without a sample leave a gap, and the chart is an SVG line without script.
TEST(MetricsHistory, KeepsAFigureAMinuteForTheLastHourAndDrawsIt) {
  Metrics m;
  double queue = 0;
  m.Gauge("queue", {}, "", [&] { return queue; });
  MetricsHistory history(m, {{"Spends per second", "spends_total", true}, {"Queue", "queue", false}});
  const int64_t t0 = 1798113600;  // a minute's start
  for (int minute = 0; minute < 90; ++minute) {
    if (minute == 70) continue;  // the sampler missed a minute
    m.Counter("spends_total", {{"result", minute % 2 ? "ok" : "refused"}}).Add(60 * minute);
    queue = minute;
    history.Sample(t0 + 60 * minute + 5);
    history.Sample(t0 + 60 * minute + 30);  // the minute's figure is taken once
  }
  const int64_t now = t0 + 89 * 60 + 40;
  auto charts = history.LastHour(now);
  ASSERT_EQ(charts.size(), 2u);
  // Minutes 30 to 89; the rate needs the minute before as well, so 70 and 71 have none.
  ASSERT_EQ(charts[0].points.size(), 58u);
  EXPECT_EQ(charts[0].points.front(), std::make_pair(t0 + 30 * 60, 30.0));
  EXPECT_EQ(charts[0].points.back(), std::make_pair(t0 + 89 * 60, 89.0));
  ASSERT_EQ(charts[1].points.size(), 59u);
  EXPECT_EQ(charts[1].points.back(), std::make_pair(t0 + 89 * 60, 89.0));

  std::string svg = console::ChartSvg({charts[0].title, charts[0].points}, now);
  EXPECT_THAT(svg,
              ::testing::StartsWith("<figure class=\"chart\"><svg xmlns=\"http://www.w3.org/2000/svg\""));
  EXPECT_THAT(svg, HasSubstr("<polyline"));
  EXPECT_THAT(svg, HasSubstr("Spends per second · now 89.0 · top 89.0"));
  EXPECT_THAT(svg, Not(HasSubstr("<script")));
  std::smatch points;
  ASSERT_TRUE(std::regex_search(svg, points, std::regex("points=\"([^\"]*)\"")));
  EXPECT_EQ(std::count(points[1].first, points[1].second, ','), 58);
  EXPECT_THAT(console::ChartSvg({"Queue", {}}, now), HasSubstr("Queue · no figures yet"));
}

}  // namespace
}  // namespace kelvra::server::testing
