#include "server/core/Metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kelvra::server {

namespace {

std::string Escaped(std::string_view text, bool quotes) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '"' && quotes)
      out += "\\\"";
    else
      out += c;
  }
  return out;
}

// {a="1",b="2"}, or "" without labels.
std::string Rendered(const Metrics::Labels& labels) {
  if (labels.empty()) return "";
  std::string out = "{";
  for (const auto& [name, value] : labels) {
    if (out.size() > 1) out += ',';
    out += name + "=\"" + Escaped(value, true) + "\"";
  }
  return out + "}";
}

// A rendered label set with one more label: "{a="1"}" + le -> "{a="1",le="0.5"}".
std::string WithLabel(const std::string& rendered, std::string_view name, std::string_view value) {
  std::string extra = std::string(name) + "=\"" + std::string(value) + "\"";
  if (rendered.empty()) return "{" + extra + "}";
  return rendered.substr(0, rendered.size() - 1) + "," + extra + "}";
}

std::string Number(double v) {
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  if (std::strtod(buf, nullptr) != v) std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

}  // namespace

size_t Metrics::ShardOfThisThread() {
  static std::atomic<size_t> next{0};
  thread_local const size_t shard = next.fetch_add(1, std::memory_order_relaxed) % kShards;
  return shard;
}

int64_t Metrics::CounterValue::Value() const {
  int64_t sum = 0;
  for (const Shard& s : shards_) sum += s.value.load(std::memory_order_relaxed);
  return sum;
}

Metrics::HistogramValue::HistogramValue(std::vector<double> bounds)
    : bounds_(std::move(bounds)),
      // The buckets, the count and the sum, in whole lines of 8 cells.
      stride_((bounds_.size() + 3 + 7) / 8 * 8),
      lines_(new Line[kShards * stride_ / 8]) {
  std::sort(bounds_.begin(), bounds_.end());
  for (size_t shard = 0; shard < kShards; ++shard)
    for (size_t slot = 0; slot < stride_; ++slot) At(shard, slot).store(0, std::memory_order_relaxed);
}

void Metrics::HistogramValue::Observe(double value) {
  const size_t shard = ShardOfThisThread();
  size_t i = static_cast<size_t>(std::lower_bound(bounds_.begin(), bounds_.end(), value) - bounds_.begin());
  At(shard, i).fetch_add(1, std::memory_order_relaxed);
  At(shard, bounds_.size() + 1).fetch_add(1, std::memory_order_relaxed);
  At(shard, bounds_.size() + 2)
      .fetch_add(static_cast<int64_t>(std::llround(value * 1e6)), std::memory_order_relaxed);
}

int64_t Metrics::HistogramValue::Total(size_t slot) const {
  int64_t sum = 0;
  for (size_t shard = 0; shard < kShards; ++shard) sum += At(shard, slot).load(std::memory_order_relaxed);
  return sum;
}

int64_t Metrics::HistogramValue::CountAtMost(size_t bucket) const {
  int64_t sum = 0;
  for (size_t i = 0; i <= bucket && i <= bounds_.size(); ++i) sum += Total(i);
  return sum;
}

std::vector<double> Metrics::LatencyBuckets() {
  return {0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10};
}

Metrics::Family& Metrics::FamilyOf(std::string_view name, Kind kind, std::string_view help) {
  auto it = families_.find(name);
  if (it == families_.end())
    it = families_.emplace(std::string(name), Family{kind, std::string(help), {}, {}, {}}).first;
  return it->second;
}

Metrics::CounterValue& Metrics::Counter(std::string_view name, const Labels& labels, std::string_view help) {
  const std::string key = Rendered(labels);
  {
    std::shared_lock lock(mutex_);
    auto f = families_.find(name);
    if (f != families_.end()) {
      auto c = f->second.counters.find(key);
      if (c != f->second.counters.end()) return *c->second;
    }
  }
  std::unique_lock lock(mutex_);
  auto& slot = FamilyOf(name, Kind::Counter, help).counters[key];
  if (!slot) slot = std::make_unique<CounterValue>();
  return *slot;
}

Metrics::HistogramValue& Metrics::Histogram(std::string_view name, const Labels& labels,
                                            std::string_view help, std::vector<double> bounds) {
  const std::string key = Rendered(labels);
  {
    std::shared_lock lock(mutex_);
    auto f = families_.find(name);
    if (f != families_.end()) {
      auto h = f->second.histograms.find(key);
      if (h != f->second.histograms.end()) return *h->second;
    }
  }
  std::unique_lock lock(mutex_);
  auto& slot = FamilyOf(name, Kind::Histogram, help).histograms[key];
  if (!slot) slot = std::make_unique<HistogramValue>(std::move(bounds));
  return *slot;
}

void Metrics::Gauge(std::string_view name, const Labels& labels, std::string_view help,
                    std::function<double()> read) {
  std::unique_lock lock(mutex_);
  FamilyOf(name, Kind::Gauge, help).gauges[Rendered(labels)] = std::move(read);
}

int64_t Metrics::CounterTotal(std::string_view name) const {
  std::shared_lock lock(mutex_);
  auto f = families_.find(name);
  if (f == families_.end()) return 0;
  int64_t sum = 0;
  for (const auto& [key, c] : f->second.counters) sum += c->Value();
  return sum;
}

double Metrics::GaugeValue(std::string_view name) const {
  std::shared_lock lock(mutex_);
  auto f = families_.find(name);
  if (f == families_.end() || f->second.gauges.empty()) return 0;
  return f->second.gauges.begin()->second();
}

std::string Metrics::Text() const {
  std::shared_lock lock(mutex_);
  std::string out;
  for (const auto& [name, f] : families_) {
    if (!f.help.empty()) out += "# HELP " + name + " " + Escaped(f.help, false) + "\n";
    out += "# TYPE " + name + " " +
           (f.kind == Kind::Counter     ? "counter"
            : f.kind == Kind::Histogram ? "histogram"
                                        : "gauge") +
           "\n";
    for (const auto& [labels, c] : f.counters) out += name + labels + " " + std::to_string(c->Value()) + "\n";
    for (const auto& [labels, read] : f.gauges) out += name + labels + " " + Number(read()) + "\n";
    for (const auto& [labels, h] : f.histograms) {
      const auto& bounds = h->Bounds();
      for (size_t i = 0; i < bounds.size(); ++i)
        out += name + "_bucket" + WithLabel(labels, "le", Number(bounds[i])) + " " +
               std::to_string(h->CountAtMost(i)) + "\n";
      out += name + "_bucket" + WithLabel(labels, "le", "+Inf") + " " + std::to_string(h->Count()) + "\n";
      out += name + "_sum" + labels + " " + Number(h->Sum()) + "\n";
      out += name + "_count" + labels + " " + std::to_string(h->Count()) + "\n";
    }
  }
  return out;
}

MetricsHistory::MetricsHistory(const Metrics& metrics, std::vector<Series> series)
    : metrics_(metrics), series_(std::move(series)) {}

void MetricsHistory::Sample(int64_t nowSec) {
  const int64_t minute = nowSec / 60;
  std::vector<double> values;
  for (const Series& s : series_)
    values.push_back(s.rate ? double(metrics_.CounterTotal(s.metric)) : metrics_.GaugeValue(s.metric));
  std::lock_guard lock(mutex_);
  Row& row = rows_[static_cast<size_t>(minute) % rows_.size()];
  if (row.minute == minute) return;
  row.minute = minute;
  row.values = std::move(values);
}

std::vector<MetricsHistory::Chart> MetricsHistory::LastHour(int64_t nowSec) const {
  const int64_t last = nowSec / 60;
  std::lock_guard lock(mutex_);
  auto rowOf = [this](int64_t minute) -> const Row* {
    const Row& r = rows_[static_cast<size_t>(minute) % rows_.size()];
    return r.minute == minute ? &r : nullptr;
  };
  std::vector<Chart> charts;
  for (size_t s = 0; s < series_.size(); ++s) {
    Chart chart{series_[s].title, {}};
    for (int64_t m = last - int64_t(kMinutes) + 1; m <= last; ++m) {
      const Row* row = rowOf(m);
      if (!row) continue;
      if (!series_[s].rate) {
        chart.points.emplace_back(m * 60, row->values[s]);
      } else if (const Row* before = rowOf(m - 1)) {
        chart.points.emplace_back(m * 60, std::max(0.0, row->values[s] - before->values[s]) / 60.0);
      }
    }
    charts.push_back(std::move(chart));
  }
  return charts;
}

}  // namespace kelvra::server
