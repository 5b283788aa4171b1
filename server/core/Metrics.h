#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvra::server {

// The server's counters, histograms and gauges by name and labels, written out in the
// Prometheus text format (GET /metrics on the console listener). A series is found once
// (under a lock) and then counted lock-free, each thread mostly on a cache line of its own
// (the request path counts from every worker at once); the references stay valid as long as
// the registry, so a caller on a hot path keeps the one it got.
//
//   metrics.Counter("kelvra_replays_total", {{"result", "accepted"}}, "Replays verified").Add();
//   metrics.Histogram("kelvra_replay_seconds", {}, "Time to verify a replay").Observe(0.012);
//   metrics.Gauge("kelvra_replay_queue", {}, "Replays waiting", [&] { return double(queue.size()); });
//
// Names follow Prometheus: lower case with underscores, counters ending in _total, times in
// seconds. Label values are escaped; the help text of a name is the first one given.
class Metrics {
 public:
  using Labels = std::vector<std::pair<std::string, std::string>>;

  // Counts are spread over this many cache lines, a thread's always on the same one.
  static constexpr size_t kShards = 16;
  static size_t ShardOfThisThread();

  class CounterValue {
   public:
    void Add(int64_t n = 1) { shards_[ShardOfThisThread()].value.fetch_add(n, std::memory_order_relaxed); }
    int64_t Value() const;

   private:
    struct alignas(64) Shard {
      std::atomic<int64_t> value{0};
    };
    Shard shards_[kShards];
  };

  class HistogramValue {
   public:
    explicit HistogramValue(std::vector<double> bounds);
    void Observe(double value);
    const std::vector<double>& Bounds() const { return bounds_; }
    int64_t CountAtMost(size_t bucket) const;  // observations <= Bounds()[bucket] (cumulative)
    int64_t Count() const { return Total(bounds_.size() + 1); }
    double Sum() const { return double(Total(bounds_.size() + 2)) / 1e6; }

   private:
    // Per shard, one line or more: the buckets (not cumulative, +Inf last), the count and
    // the sum in microseconds.
    struct alignas(64) Line {
      std::atomic<int64_t> cell[8];
    };
    int64_t Total(size_t slot) const;
    std::atomic<int64_t>& At(size_t shard, size_t slot) const {
      const size_t i = shard * stride_ + slot;
      return lines_[i / 8].cell[i % 8];
    }
    std::vector<double> bounds_;
    size_t stride_;  // cells per shard: whole lines
    std::unique_ptr<Line[]> lines_;
  };

  // Request latencies: 0.5 ms to 10 s.
  static std::vector<double> LatencyBuckets();

  CounterValue& Counter(std::string_view name, const Labels& labels = {}, std::string_view help = "");
  HistogramValue& Histogram(std::string_view name, const Labels& labels = {}, std::string_view help = "",
                            std::vector<double> bounds = LatencyBuckets());
  // A value read when the metrics are written out (a queue's length); set again, it replaces
  // the last reader.
  void Gauge(std::string_view name, const Labels& labels, std::string_view help,
             std::function<double()> read);

  // The sum of a counter over all its labels (0 before its first use), and a gauge's value.
  int64_t CounterTotal(std::string_view name) const;
  double GaugeValue(std::string_view name) const;

  // Everything in the Prometheus text exposition format (version 0.0.4).
  std::string Text() const;

 private:
  enum class Kind { Counter, Histogram, Gauge };
  struct Family {
    Kind kind;
    std::string help;
    std::map<std::string, std::unique_ptr<CounterValue>> counters;  // by rendered labels
    std::map<std::string, std::unique_ptr<HistogramValue>> histograms;
    std::map<std::string, std::function<double()>> gauges;
  };
  Family& FamilyOf(std::string_view name, Kind kind, std::string_view help);

  mutable std::shared_mutex mutex_;
  std::map<std::string, Family, std::less<>> families_;
};

// The last hour of a few figures, one sample a minute, for the console's charts: each series
// is a counter total (shown per second) or a gauge (shown as it was).
class MetricsHistory {
 public:
  struct Series {
    std::string title;
    std::string metric;
    bool rate;  // a counter, drawn as its increase per second
  };
  MetricsHistory(const Metrics& metrics, std::vector<Series> series);
  // Takes the minute's sample, when the minute of nowSec has none yet.
  void Sample(int64_t nowSec);
  struct Chart {
    std::string title;
    std::vector<std::pair<int64_t, double>> points;  // minute start, value; oldest first
  };
  // The charts of the hour before nowSec.
  std::vector<Chart> LastHour(int64_t nowSec) const;

 private:
  static constexpr size_t kMinutes = 60;
  const Metrics& metrics_;
  std::vector<Series> series_;
  mutable std::mutex mutex_;
  struct Row {
    int64_t minute = -1;
    std::vector<double> values;
  };
  std::array<Row, kMinutes + 1> rows_;  // by minute, the one before the hour for the first rate
};

}  // namespace kelvra::server
