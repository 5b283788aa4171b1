// The writer: group commit, failure handling, idempotency keys in the database and the size
// of SQLite's write-ahead log.
#include <gmock/gmock.h>

#include <filesystem>
#include <future>
#include <thread>

#include "server/store/Database.h"
#include "server/store/Migrations.h"
#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = TestStore::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    store_ = std::make_unique<TestStore>(dir_, "w.db");
    PrepareDatabase(Target());
  }
  const std::string& Target() const { return store_->Target(); }
  int64_t Count(const std::string& sql) {
    auto db = OpenDb(Target(), false);
    auto q = db->Prepare(sql);
    q.Step();
    return q.Int(0);
  }
  TempDir dir_;
  std::unique_ptr<TestStore> store_;
};

TEST_F(WriterTest, KeepsSqlitesWriteAheadLogBoundedUnderSteadyWritesAndReads) {
  if (TestStore::OnPostgres()) GTEST_SKIP() << "the write-ahead log checked here is SQLite's";
  Writer::Options options;
  options.walBytes = 64 << 20;
  Writer writer(Target(), options);
  writer.Run(
      [](Db& db) {
        db.Exec("CREATE TABLE t(v TEXT)");
        return std::string("ok");
      },
      "fail");
  ReaderPool readers(Target());
  std::atomic<bool> done{false};
  std::thread reader([&] {  // short reads all the time, as the requests make them
    while (!done) {
      auto db = readers.Take();
      auto q = db->Prepare("SELECT length(v) FROM t ORDER BY rowid DESC LIMIT 1");
      q.Step();
    }
  });
  // Rows of almost a page each, committed from four threads: 36,000 pages (147 MB of WAL
  // frames), so the WAL reaches its restart mark twice.
  const std::string value(4000, 'v');
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&] {
      for (int i = 0; i < 9000; ++i)
        ASSERT_EQ(writer.Run(
                      [&](Db& db) {
                        db.Prepare("INSERT INTO t(v) VALUES (?1)").Bind(1, value).Run();
                        return std::string("ok");
                      },
                      "fail"),
                  "ok");
    });
  for (auto& t : writers) t.join();
  done = true;
  reader.join();
  // The WAL starts over at its limit, 64 MiB here.
  EXPECT_LT(std::filesystem::file_size(Target() + "-wal"), 80u << 20);
}

TEST_F(WriterTest, CommitsReachTheDatabaseFileInTheBackgroundBeforeTheWalStartsOver) {
  if (TestStore::OnPostgres()) GTEST_SKIP() << "the write-ahead log checked here is SQLite's";
  Writer writer(Target());
  writer.Run(
      [](Db& db) {
        db.Exec("CREATE TABLE t(v TEXT)");
        return std::string("ok");
      },
      "fail");
  const auto before = std::filesystem::file_size(Target());
  const std::string value(3000, 'v');
  for (int i = 0; i < 1000;
       ++i)  // about 1000 WAL frames: past the background copy's start, far from a restart
    ASSERT_EQ(writer.Run(
                  [&](Db& db) {
                    db.Prepare("INSERT INTO t(v) VALUES (?1)").Bind(1, value).Run();
                    return std::string("ok");
                  },
                  "fail"),
              "ok");
  // The background checkpoint copies the rows into the database file (about 3 MB), so the
  // writer's restart of the WAL later has little left to copy while commits wait.
  bool copied = false;
  for (int i = 0; i < 200 && !copied; ++i) {
    copied = std::filesystem::file_size(Target()) > before + (2u << 20);
    if (!copied) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(copied) << "database file " << std::filesystem::file_size(Target()) << " bytes, was " << before;
}

TEST_F(WriterTest, AJobThatFailsIsUndoneAloneAndTheOthersInItsBatchCommit) {
  Writer writer(Target());
  writer.Run(
      [](Db& db) {
        db.Exec("CREATE TABLE t(v INTEGER)");
        return std::string("ok");
      },
      "fail");
  std::vector<std::thread> threads;
  std::vector<std::string> replies(32);
  for (int i = 0; i < 32; ++i)
    threads.emplace_back([&, i] {
      replies[i] = writer.Run(
          [i](Db& db) -> std::string {
            db.Prepare("INSERT INTO t(v) VALUES (?1)").Bind(1, int64_t(i)).Run();
            if (i % 4 == 1) throw Refusal{"refused"};
            if (i % 4 == 2) throw DbError("broken");
            return "ok";
          },
          "error");
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(replies[i], i % 4 == 1 ? "refused" : i % 4 == 2 ? "error" : "ok") << i;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM t"), 16);  // only the jobs that succeeded left rows
  EXPECT_EQ(Count("SELECT SUM(v % 4) FROM t"), 8 * 3);
  EXPECT_GE(writer.MeanBatchSize(), 1.0);
}

// A slow flush holds up only the batches that no later flush covered: a flush that ends answers
// every batch committed before it began.
// A connection that breaks inside a batch takes the batch's first part with it: the rest must
// not run on a new connection on its own (each statement committed at once) and be answered
// as done. The batch runs again from the start instead, here with the job that hid the error.
TEST_F(WriterTest, AConnectionLostInsideABatchRunsTheWholeBatchAgain) {
  if (!TestStore::OnPostgres()) GTEST_SKIP() << "a connection to a PostgreSQL server";
  Writer writer(Target());
  ASSERT_EQ(writer.Run(
                [](Db& db) {
                  db.Exec("CREATE TABLE t(v TEXT)");
                  return std::string("ok");
                },
                "fail"),
            "ok");
  int attempts = 0;
  std::string reply = writer.Run(
      [&](Db& db) {
        db.Prepare("INSERT INTO t(v) VALUES ('first')").Run();
        if (++attempts == 1) {
          auto pid = db.Prepare("SELECT pg_backend_pid()");
          pid.Step();
          OpenDb(Target(), false)->Exec("SELECT pg_terminate_backend(" + pid.Text(0) + ", 5000)");
          try {
            db.Prepare("SELECT 1").Run();
          } catch (const DbError&) {
          }
        }
        db.Prepare("INSERT INTO t(v) VALUES ('second')").Run();
        return std::string("ok");
      },
      "fail");
  EXPECT_EQ(reply, "ok");
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM t WHERE v = 'first'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM t WHERE v = 'second'"), 1);
}

TEST_F(WriterTest, AFlushThatEndsAnswersTheBatchesASlowerFlushStillWaitsFor) {
  Writer writer(Target());
  writer.Run(
      [](Db& db) {
        db.Exec("CREATE TABLE t(v INTEGER)");
        return std::string("ok");
      },
      "fail");
  auto insert = [&](int v) {
    return writer.Run(
        [v](Db& db) {
          db.Prepare("INSERT INTO t(v) VALUES (?1)").Bind(1, int64_t(v)).Run();
          return std::string("ok");
        },
        "fail");
  };
  Writer::HeldFlush held = writer.HoldNextFlush();
  auto first = std::async(std::launch::async, insert, 1);
  struct Release {
    std::function<void()> release;
    ~Release() { release(); }
  } releaseAtEnd{held.release};
  held.started.wait();  // the first commit's flush has begun and stalls
  EXPECT_EQ(insert(2), "ok");
  // The second flush covered the first commit too, so its caller has been told already.
  ASSERT_EQ(first.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(first.get(), "ok");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM t"), 2);
}

// A request that only reads takes its rows from one connection and, on SQLite, one snapshot;
// once it ends, the connection goes back to the pool and the next request sees later writes.
TEST_F(WriterTest, ReadsTogetherShareOneConnectionAndSnapshotUntilTheyEnd) {
  Writer writer(Target());
  writer.Run(
      [](Db& db) {
        db.Exec("CREATE TABLE t(v INTEGER); INSERT INTO t VALUES (1)");
        return std::string("ok");
      },
      "fail");
  ReaderPool readers(Target());
  auto countRows = [&] {
    auto db = readers.Take();
    auto q = db->Prepare("SELECT COUNT(*) FROM t");
    q.Step();
    return q.Int(0);
  };
  {
    ReaderPool::ReadTogether together(readers);
    Db* first = &*readers.Take();
    EXPECT_EQ(countRows(), 1);
    writer.Run(
        [](Db& db) {
          db.Exec("INSERT INTO t VALUES (2)");
          return std::string("ok");
        },
        "fail");
    {
      ReaderPool::ReadTogether inner(readers);  // nested: still the same connection
      EXPECT_EQ(&*readers.Take(), first);
    }
    if (!TestStore::OnPostgres()) EXPECT_EQ(countRows(), 1);  // the snapshot of the first read
    EXPECT_EQ(&*readers.Take(), first);
  }
  EXPECT_EQ(countRows(), 2);
  // The write-ahead log can start over: no snapshot was left open behind.
  writer.Run(
      [](Db& db) {
        db.Exec("INSERT INTO t VALUES (3)");
        return std::string("ok");
      },
      "fail");
  EXPECT_EQ(countRows(), 3);
}

// Two writers on one database stand for two server processes.
TEST_F(WriterTest, AKeyIsAnsweredOnceAcrossWritersAndRefusedWithOtherFields) {
  Writer a(Target()), b(Target());
  a.Run(
      [](Db& db) {
        db.Exec("CREATE TABLE t(v INTEGER)");
        return std::string("ok");
      },
      "fail");
  auto insert = [](int v) {
    return [v](Db& db) {
      db.Prepare("INSERT INTO t(v) VALUES (?1)").Bind(1, int64_t(v)).Run();
      return "inserted " + std::to_string(v);
    };
  };
  Writer::IdempotencyKey key{"UseCoin user:ann", "k-1", "fields-1"};
  EXPECT_EQ(a.Run(insert(1), "fail", key, 100), "inserted 1");
  EXPECT_EQ(b.Run(insert(2), "fail", key, 101), "inserted 1");
  Writer::IdempotencyKey other = key;
  other.fingerprint = "fields-2";
  EXPECT_EQ(b.Run(insert(3), "fail", other, 102), Writer::kKeyReusedReply);
  Writer::IdempotencyKey otherScope = key;
  otherScope.scope = "UseCoin user:bob";
  EXPECT_EQ(b.Run(insert(4), "fail", otherScope, 103), "inserted 4");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM t"), 2);

  // The same new keys sent to both writers at once: each runs once.
  std::vector<std::thread> threads;
  for (int i = 0; i < 64; ++i)
    threads.emplace_back([&, i] {
      Writer::IdempotencyKey k{"UseCoin user:ann", "race-" + std::to_string(i / 2), "f"};
      std::string reply = (i % 2 ? a : b).Run(insert(1000 + i / 2), "fail", k, 200);
      EXPECT_EQ(reply, "inserted " + std::to_string(1000 + i / 2));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM t WHERE v >= 1000"), 32);
}

TEST_F(WriterTest, ExpiredKeysAreDeletedInBoundedSweepsAndTheirRepliesForgotten) {
  Writer writer(Target(), Writer::Options{3600});
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 125; ++i) {
        Writer::IdempotencyKey k{"s", std::to_string(t) + "-" + std::to_string(i), "f"};
        writer.Run([](Db&) { return std::string("first"); }, "fail", k, 1000);
      }
    });
  for (auto& t : threads) t.join();
  ASSERT_EQ(Count("SELECT COUNT(*) FROM idempotency_keys"), 1000);
  // An hour later the next write deletes a bounded number of them, not all at once.
  writer.Run([](Db&) { return std::string("ok"); }, "fail", std::nullopt, 1000 + 3601);
  int64_t left = Count("SELECT COUNT(*) FROM idempotency_keys");
  EXPECT_GT(left, 0);
  EXPECT_LT(left, 1000);
  for (int i = 0; i < 10 && left > 0; ++i) {
    writer.Run([](Db&) { return std::string("ok"); }, "fail", std::nullopt, 1000 + 3602 + i);
    left = Count("SELECT COUNT(*) FROM idempotency_keys");
  }
  EXPECT_EQ(left, 0);
  Writer::IdempotencyKey again{"s", "0-0", "f"};
  EXPECT_EQ(writer.Run([](Db&) { return std::string("second"); }, "fail", again, 1000 + 3700), "second");
}

TEST_F(WriterTest, UpgradeKeepsTheKeysAnsweredBeforeKeysWereCheckedInTheDatabase) {
  TestStore oldStore(dir_, "old.db");
  {
    auto db = OpenDb(oldStore.Target(), true);
    Migrate(*db, 4);  // the schema whose keys lived in an append-only log
    db->Exec(
        "INSERT INTO idempotency_log(scope, key, reply, created_at) VALUES ('UseCoin user:ann', 'old-1', "
        "'true|Transaction successful|5', 100)");
    Migrate(*db);
  }
  Writer writer(oldStore.Target());
  // An old key has no fingerprint: it answers as it did, whatever the fields.
  Writer::IdempotencyKey old{"UseCoin user:ann", "old-1", "any"};
  EXPECT_EQ(writer.Run([](Db&) { return std::string("charged again"); }, "fail", old, 200),
            "true|Transaction successful|5");
  auto db = OpenDb(oldStore.Target(), false);
  auto q = db->Prepare("SELECT COUNT(*) FROM idempotency_keys");
  ASSERT_TRUE(q.Step());
  EXPECT_EQ(q.Int(0), 1);
}

}  // namespace
}  // namespace kelvra::server::testing
