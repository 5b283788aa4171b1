// The single writer: group commit, failure handling and the size of the write-ahead log.
#include <gmock/gmock.h>

#include <filesystem>
#include <thread>

#include "server/store/Database.h"
#include "server/store/Migrations.h"
#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

TEST(Writer, KeepsTheWriteAheadLogBoundedUnderSteadyWritesAndReads) {
    TempDir dir;
    std::string path = dir.Path("w.db");
    PrepareDatabase(path);
    Writer writer(path);
    writer.Run([](Db& db) { db.Exec("CREATE TABLE t(v TEXT)"); return std::string("ok"); }, "fail");
    ReaderPool readers(path);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            auto db = readers.Take();
            auto q = db->Prepare("SELECT COUNT(*) FROM t");
            q.Step();
        }
    });
    const std::string value(200, 'v');
    for (int i = 0; i < 3000; ++i)  // one commit each: 3000 commits of at least one page
        ASSERT_EQ(writer.Run([&](Db& db) { db.Prepare("INSERT INTO t(v) VALUES (?1)").Bind(1, value).Run(); return std::string("ok"); }, "fail"), "ok");
    done = true;
    reader.join();
    EXPECT_LT(std::filesystem::file_size(path + "-wal"), 6u << 20);
}

TEST(Writer, AJobThatFailsIsUndoneAloneAndTheOthersInItsBatchCommit) {
    TempDir dir;
    std::string path = dir.Path("w.db");
    PrepareDatabase(path);
    Writer writer(path);
    writer.Run([](Db& db) { db.Exec("CREATE TABLE t(v INTEGER)"); return std::string("ok"); }, "fail");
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
    for (int i = 0; i < 32; ++i) EXPECT_EQ(replies[i], i % 4 == 1 ? "refused" : i % 4 == 2 ? "error" : "ok") << i;
    Db db(path, false);
    auto q = db.Prepare("SELECT COUNT(*), SUM(v % 4) FROM t");
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.Int(0), 16);  // only the jobs that succeeded left rows
    EXPECT_EQ(q.Int(1), 8 * 3);
    EXPECT_GE(writer.MeanBatchSize(), 1.0);
}

}  // namespace
}  // namespace kelvra::server::testing
