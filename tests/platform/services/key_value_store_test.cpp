/*
 * Checks that integers stored under string keys can be read back, and that the SQLite store keeps
 * them through reopening, a killed process, a damaged file and a locked database. One set of tests
 * runs against both the memory and the SQLite store, to hold them to the same behaviour. The
 * others prepare a file, often without going through the store, open it, and then look at the
 * values, the log and what lies in the folder. When the file cannot be used, the store must go on
 * in memory, report persistent() as false and log an error; a damaged file is moved aside and
 * never overwritten.
 */
#include "platform/services/key_value_store.h"

#include "platform/services/log.h"
#include "support/named_case.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nn::platform {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;
namespace fs = std::filesystem;

// Works on the file through its own connection, so that tests can make databases the store itself
// would not write. sqlite3_open creates the file if there is none. A failed ASSERT here returns
// only from this helper.
void execSql(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    // SQLite leaves message null when all went well, and a null char pointer must not be streamed.
    EXPECT_EQ(rc, SQLITE_OK) << (message != nullptr ? message : "");
    // The text was allocated by SQLite and has to be released by its own function, which accepts
    // null.
    sqlite3_free(message);
    sqlite3_close(db);
}

// Lists the damaged databases that were moved aside. Their -wal and -shm companions are left out,
// so one damaged save counts once however many files went with it.
std::vector<fs::path> keptAside(const fs::path& dir, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string file = entry.path().filename().string();
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (file.rfind(name + ".damaged-", 0) == 0 && !file.ends_with("-wal") && !file.ends_with("-shm")) {
            found.push_back(entry.path());
        }
    }
    // A directory iterator gives no particular order.
    std::sort(found.begin(), found.end());
    return found;
}

// One way to make a store. The memory store ignores both arguments.
struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<KeyValueStore>(const fs::path& dir, Log& log)> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it, a failure
// would show the raw bytes of the struct.
void PrintTo(const StoreKind& kind, std::ostream* out) {
    *out << kind.name;
}

class KeyValueStoreContract : public ::testing::TestWithParam<StoreKind> {
protected:
    TempDir dir;
    Log log;
    // Declared last, so that it is made after the folder and the log it uses, and destroyed,
    // closing the database, before they go.
    std::unique_ptr<KeyValueStore> store = GetParam().make(dir.path(), log);
};

TEST_P(KeyValueStoreContract, AbsentKeysReadAsZeroOrTheFallback) {
    EXPECT_EQ(store->getInt("missing"), 0);
    EXPECT_EQ(store->getInt("missing", -7), -7);
    // Reading with a fallback must not store the fallback.
    EXPECT_FALSE(store->hasKey("missing"));
}

TEST_P(KeyValueStoreContract, StoredValuesWinOverFallbacksAndCanBeOverwritten) {
    store->setInt("zero", 0);
    store->setInt("level", 3);
    store->setInt("level", 4);
    store->setInt("alpha", std::numeric_limits<int32_t>::min());

    EXPECT_TRUE(store->hasKey("zero"));
    // A stored 0 differs from an absent key, so the fallback 9 is not used.
    EXPECT_EQ(store->getInt("zero", 9), 0);
    EXPECT_EQ(store->getInt("level", 9), 4);
    // The keys were written as zero, level, alpha; all() gives them back sorted by key.
    EXPECT_THAT(store->all(), ElementsAre(Pair("alpha", std::numeric_limits<int32_t>::min()),
                                          Pair("level", 4), Pair("zero", 0)));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, KeyValueStoreContract,
    ::testing::Values(StoreKind{"memory", [](const fs::path&,
                                             Log&) { return std::make_unique<MemoryKeyValueStore>(); }},
                      StoreKind{"sqlite",
                                [](const fs::path& dir, Log& log) -> std::unique_ptr<KeyValueStore> {
                                    return SqliteKeyValueStore::open(dir / "save.db", log);
                                }}),
    nn::testing::caseName);

TEST(SqliteKeyValueStore, ValuesAndAwkwardKeysSurviveReopening) {
    TempDir dir;
    Log log;
    LogCapture capture(log);
    // Keys that would break if they were pasted into SQL text or cut at odd bytes: an empty one,
    // quotes, a newline and UTF-8. The values include both ends of the 32-bit range.
    const std::vector<std::pair<std::string, int32_t>> written{
        {"", 1},
        {"'; DROP TABLE kv; --", 2},
        {"night.3.\"door\"", std::numeric_limits<int32_t>::max()},
        {"with\nnewline", std::numeric_limits<int32_t>::min()},
        {"\xc3\xa9t\xc3\xa9", -5},
    };
    {
        // The inner scope closes this store before the file is opened again.
        auto store = SqliteKeyValueStore::open(dir / "save.db", log);
        ASSERT_TRUE(store->persistent());
        for (const auto& [key, value] : written) {
            store->setInt(key, value);
        }
        // The empty key must be updated like any other, from 1 to 10, and not gain a second row.
        store->setInt("", 10);
    }
    auto reopened = SqliteKeyValueStore::open(dir / "save.db", log);
    auto expected = written;
    expected[0].second = 10;
    // Puts the list into the byte order of the keys in which all() returns them; the key that
    // starts with \xc3 comes last.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reopened->all(), expected);
    EXPECT_THAT(capture.errors(), IsEmpty());
    EXPECT_THAT(capture.warnings(), IsEmpty());
}

// Writes key0..key<count-1> in a child process that is killed by SIGKILL right after the last
// setInt returns. The store is opened only in the child.
void writeThenKill(const fs::path& file, int count, int offset) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No gtest and no destructors from here on.
        Log log;
        auto store = SqliteKeyValueStore::open(file, log);
        // The exit codes tell failures apart in the parent's message: 2 means the store fell back
        // to memory, 3 that the signal did not kill the child. _exit skips the exit handlers and
        // destructors copied from the parent.
        if (!store->persistent()) {
            ::_exit(2);
        }
        for (int i = 0; i < count; ++i) {
            // With a count of 10 and an offset of 1000, key3 gets 1003.
            store->setInt("key" + std::to_string(i), i + offset);
        }
        ::raise(SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    // Waiting makes sure the child and its file locks are gone before the caller opens the file.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
}

TEST(SqliteKeyValueStore, EveryReturnedWriteSurvivesKillNine) {
    TempDir dir;
    const fs::path file = dir / "save.db";
    constexpr int keys = 300;
    // SIGKILL cannot be caught, so nothing closes the database. What setInt has returned from must
    // already be in the file or its WAL.
    writeThenKill(file, keys, 0);
    writeThenKill(file, 10, 1000); // overwrites on top of a WAL left by a killed process

    Log log;
    LogCapture capture(log);
    auto store = SqliteKeyValueStore::open(file, log);
    ASSERT_TRUE(store->persistent());
    for (int i = 0; i < keys; ++i) {
        // After the second run key3 is 1003 and key10 is still 10. The fallback -99 is a value
        // never written, so a lost key cannot pass for a stored one.
        ASSERT_EQ(store->getInt("key" + std::to_string(i), -99), i < 10 ? i + 1000 : i) << "key" << i;
    }
    EXPECT_THAT(capture.errors(), IsEmpty());
}

// One way to spoil a save. The apply function also has to create the file, since the folder starts
// empty.
struct StoreDamage {
    const char* name;
    std::function<void(const fs::path& file)> apply;
};

void PrintTo(const StoreDamage& damage, std::ostream* out) {
    *out << damage.name;
}

// Makes a healthy save with enough long keys for overwriteMiddlePages to have pages to spoil. The
// store is closed on return.
void writeRealSave(const fs::path& file) {
    Log log;
    auto store = SqliteKeyValueStore::open(file, log);
    for (int i = 0; i < 3000; ++i) {
        store->setInt("progress.key.with.a.long.name." + std::to_string(i), i);
    }
}

void overwriteMiddlePages(const fs::path& file) {
    std::string bytes = readFile(file);
    // With more than 60000 bytes the middle lies at 30000 or later and at least as many bytes
    // follow it, so the 15000 written below stay inside the file.
    ASSERT_GT(bytes.size(), 60000u);
    // Past the first pages, which a later write may have copied into the WAL.
    const auto middle = bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2);
    std::fill(middle, middle + 15000, '\xab');
    writeFile(file, bytes);
}

class SqliteKeyValueStoreDamage : public ::testing::TestWithParam<StoreDamage> {};

TEST_P(SqliteKeyValueStoreDamage, KeepsTheDamagedFileAsideAndPlaysOnDefaults) {
    TempDir dir;
    const fs::path file = dir / "save.db";
    GetParam().apply(file);
    const std::string damagedBytes = readFile(file);
    // Catches an apply that gave up early, because its own ASSERTs don't stop this test.
    ASSERT_FALSE(damagedBytes.empty());
    const bool hadWal = fs::exists(file.string() + "-wal");
    // Both files are read before the store opens them, as opening a database can replay or remove
    // its WAL.
    const std::string walBytes = readFile(file.string() + "-wal");

    Log log;
    LogCapture capture(log);
    {
        auto store = SqliteKeyValueStore::open(file, log);
        EXPECT_FALSE(store->persistent());
        EXPECT_THAT(capture.errors(), Not(IsEmpty()));
        // The real saves held 5 under this key. Nothing is salvaged from a damaged file, not even
        // the values that may still be readable.
        EXPECT_EQ(store->getInt("progress.key.with.a.long.name.5"), 0);
        EXPECT_THAT(store->all(), IsEmpty());
        store->setInt("night", 2);
        EXPECT_EQ(store->getInt("night"), 2);
        EXPECT_FALSE(fs::exists(file));
    }
    // Checked again after the store is closed, because the destructor must not write the values
    // held in memory to the old path.
    EXPECT_FALSE(fs::exists(file)) << "a new file was made over the damaged one in the same run";
    const auto kept = keptAside(dir.path(), "save.db");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(kept[0]), damagedBytes);
    if (hadWal) {
        // The WAL may hold the newest progress; it must be kept byte for byte, not checkpointed or deleted.
        EXPECT_EQ(readFile(kept[0].string() + "-wal"), walBytes);
        EXPECT_FALSE(fs::exists(file.string() + "-wal"));
    }
    bool errorNamesKeptFile = false;
    for (const auto& line : capture.errors()) {
        // The player can only recover the save if the log says where it went, so some error line
        // must hold the full path.
        errorNamesKeptFile = errorNamesKeptFile || line.find(kept[0].string()) != std::string::npos;
    }
    EXPECT_TRUE(errorNamesKeptFile);

    // Drops the errors of the first opening, so that the check below sees only those of the next
    // run.
    capture.clear();
    // The damaged file is out of the way by now, so this opening makes a new database and saving
    // works again.
    auto nextRun = SqliteKeyValueStore::open(file, log);
    EXPECT_TRUE(nextRun->persistent());
    EXPECT_THAT(capture.errors(), IsEmpty());
}

// The first four kinds are broken files. The last two are sound SQLite databases with the wrong
// tables, which must be moved aside and not altered.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SqliteKeyValueStoreDamage,
    ::testing::Values(
        StoreDamage{"garbage", [](const fs::path& file) { writeFile(file, std::string(4096, '\x5a')); }},
        StoreDamage{"truncated",
                    [](const fs::path& file) {
                        writeRealSave(file);
                        // The header at the start survives, so the file still looks like an SQLite
                        // database.
                        fs::resize_file(file, fs::file_size(file) / 2);
                    }},
        StoreDamage{"overwrittenPages",
                    [](const fs::path& file) {
                        writeRealSave(file);
                        overwriteMiddlePages(file);
                    }},
        StoreDamage{"overwrittenPagesWithLiveWal",
                    [](const fs::path& file) {
                        writeRealSave(file);
                        // The killed child leaves a WAL behind. This has to come before the pages
                        // are spoiled: on a damaged file the child would fall back to memory and
                        // exit with 2.
                        writeThenKill(file, 20, 500);
                        // Without a WAL on disk the test would skip its WAL checks and this kind
                        // would prove nothing more than the one before.
                        ASSERT_GT(fs::file_size(file.string() + "-wal"), 0u);
                        overwriteMiddlePages(file);
                    }},
        StoreDamage{"foreignDatabase",
                    [](const fs::path& file) { execSql(file, "CREATE TABLE photos(id, data);"); }},
        StoreDamage{"kvWithOtherColumns",
                    [](const fs::path& file) {
                        // The table has the expected name and both expected columns, but an insert
                        // of only key and value would fail on extra, which is NOT NULL and has no
                        // default.
                        execSql(file, "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER, extra TEXT "
                                      "NOT NULL);");
                    }}),
    nn::testing::caseName);

TEST(SqliteKeyValueStore, DamagedCompanionFilesMoveWithTheDatabaseAndNothingIsOverwritten) {
    TempDir dir;
    const fs::path file = dir / "save.db";
    Log log;
    for (const char* run : {"first", "second"}) {
        writeFile(file, std::string("not a database: ") + run);
        writeFile(dir / "save.db-wal", std::string("wal of ") + run);
        // The returned store is a temporary and is closed at the end of this statement, before the
        // next round writes its files.
        SqliteKeyValueStore::open(file, log);
    }
    const auto kept = keptAside(dir.path(), "save.db");
    // The second move must find a name of its own and not replace what the first one kept.
    ASSERT_EQ(kept.size(), 2u);
    std::vector<std::string> contents;
    for (const auto& path : kept) {
        // Joins each database with its own WAL, so a pair that was mixed up would show.
        contents.push_back(readFile(path) + " / " + readFile(path.string() + "-wal"));
    }
    // The names of the kept files need not sort in the order of the runs.
    std::sort(contents.begin(), contents.end());
    EXPECT_THAT(contents, ElementsAre("not a database: first / wal of first",
                                      "not a database: second / wal of second"));
    EXPECT_FALSE(fs::exists(dir / "save.db-wal"));
}

TEST(SqliteKeyValueStore, UnwritableFolderFallsBackToMemory) {
    TempDir dir;
    // A plain file stands where the parent folder should be, so the folder can be neither used nor
    // created.
    writeFile(dir / "blocker", "a file where the save folder should be");
    Log log;
    LogCapture capture(log);
    auto store = SqliteKeyValueStore::open(dir / "blocker" / "save.db", log);
    EXPECT_FALSE(store->persistent());
    ASSERT_EQ(capture.errors().size(), 1u);
    EXPECT_THAT(capture.errors()[0], HasSubstr("blocker/save.db"));
    store->setInt("night", 5);
    EXPECT_EQ(store->getInt("night"), 5);
    // The store must not clear the blocking file away to make room for its folder.
    EXPECT_EQ(readFile(dir / "blocker"), "a file where the save folder should be");
}

TEST(SqliteKeyValueStore, ReadOnlyFolderFallsBackToMemory) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root";
    }
    TempDir dir;
    fs::create_directory(dir / "locked");
    // Read and execute without write: the folder can be entered and listed, but no file can be
    // made in it.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    Log log;
    LogCapture capture(log);
    auto store = SqliteKeyValueStore::open(dir / "locked" / "save.db", log);
    EXPECT_FALSE(store->persistent());
    EXPECT_EQ(capture.errors().size(), 1u);
    store->setInt("night", 5);
    EXPECT_EQ(store->getInt("night"), 5);
}

TEST(SqliteKeyValueStore, ForeignValuesOutside32BitsAreClampedAndNonIntegersIgnored) {
    TempDir dir;
    const fs::path file = dir / "save.db";
    // INTEGER on an SQLite column is only a preference, so 'abc' stays text and 1.5 stays a real
    // number. The table has the shape the store accepts, which leaves the values as the only
    // oddity.
    execSql(file, "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;"
                  "INSERT INTO kv VALUES('huge', 5000000000), ('tiny', -5000000000), ('text', 'abc'),"
                  "('real', 1.5), ('fine', 7);");
    Log log;
    LogCapture capture(log);
    auto store = SqliteKeyValueStore::open(file, log);
    EXPECT_TRUE(store->persistent());
    // 5000000000 is above 2147483647 and becomes that maximum, and the negative one becomes the
    // minimum. The text and the real number are left out, not converted or rounded.
    EXPECT_THAT(store->all(), ElementsAre(Pair("fine", 7), Pair("huge", std::numeric_limits<int32_t>::max()),
                                          Pair("tiny", std::numeric_limits<int32_t>::min())));
    // Two values clamped and two ignored make four warnings; "fine" gives none.
    ASSERT_EQ(capture.warnings().size(), 4u);
    for (const char* key : {"huge", "tiny", "text", "real"}) {
        EXPECT_THAT(capture.warnings(), Contains(HasSubstr(std::string("\"") + key + "\"")));
    }
    EXPECT_THAT(capture.errors(), IsEmpty());
}

TEST(SqliteKeyValueStore, FailedWriteKeepsTheValueAndIsRetried) {
    TempDir dir;
    const fs::path file = dir / "save.db";
    Log log;
    LogCapture capture(log);
    auto store = SqliteKeyValueStore::open(file, log);
    store->setInt("before", 1);

    // Another connection holding the write lock makes our writes fail after the busy timeout.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once, whereas a plain BEGIN would wait for its first write
    // and leave the store free to write.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store->setInt("during", 2);
    store->setInt("during2", 3);
    // A value that could not be saved is still the one that is read for the rest of the run.
    EXPECT_EQ(store->getInt("during"), 2);
    EXPECT_EQ(store->getInt("during2"), 3);
    EXPECT_EQ(capture.errors().size(), 1u) << "one error line per failing streak, not one per write";
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    store->setInt("after", 4);
    // The lock is free again, so by the time the store has closed the two failed writes must have
    // reached the file, whether with the write of "after" or on closing.
    store.reset();
    auto reopened = SqliteKeyValueStore::open(file, log);
    EXPECT_THAT(reopened->all(),
                ElementsAre(Pair("after", 4), Pair("before", 1), Pair("during", 2), Pair("during2", 3)));
}

} // namespace
} // namespace nn::platform
