#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace nn::platform {

class Log;

// The game's saved progress: named 32-bit integers. Used from the main loop only.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    virtual int32_t getInt(std::string_view key) = 0; // 0 when absent
    virtual int32_t getInt(std::string_view key, int32_t fallback) = 0;
    virtual bool hasKey(std::string_view key) = 0;
    virtual void setInt(std::string_view key, int32_t value) = 0;
    virtual std::vector<std::pair<std::string, int32_t>> all() = 0; // sorted by key
};

class MemoryKeyValueStore final : public KeyValueStore {
public:
    int32_t getInt(std::string_view key) override;
    int32_t getInt(std::string_view key, int32_t fallback) override;
    bool hasKey(std::string_view key) override;
    void setInt(std::string_view key, int32_t value) override;
    std::vector<std::pair<std::string, int32_t>> all() override;

private:
    std::map<std::string, int32_t, std::less<>> values_;
};

// A store kept in an SQLite file (WAL journal, synchronous=NORMAL): a setInt that has returned is
// in the file and survives the process being killed. Reads come from a copy loaded at open.
class SqliteKeyValueStore final : public KeyValueStore {
public:
    // Opens or creates the file. When it cannot be used the store still works, in memory only, and
    // says why in an error line:
    // - damaged (not a database, fails PRAGMA quick_check, or has a schema that is not ours): the
    //   file and its -wal/-shm are moved aside to "<name>.damaged-<UTC time>[-n]" (never replacing
    //   anything) and no new file is made this run, so nothing more can happen to the player's data;
    //   the next run starts a fresh file;
    // - cannot be opened or created (unwritable folder, permissions, locked): left untouched.
    // The log must outlive the store.
    static std::unique_ptr<SqliteKeyValueStore> open(const std::filesystem::path& file, Log& log);

    ~SqliteKeyValueStore() override;
    SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
    SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

    int32_t getInt(std::string_view key) override;
    int32_t getInt(std::string_view key, int32_t fallback) override;
    bool hasKey(std::string_view key) override;
    // Writes through at once. If the write fails the value is kept in memory, one error line says
    // so, and the write is retried with the next setInt.
    void setInt(std::string_view key, int32_t value) override;
    std::vector<std::pair<std::string, int32_t>> all() override;

    bool persistent() const; // false when it fell back to memory

private:
    SqliteKeyValueStore(std::filesystem::path file, Log& log);

    enum class OpenResult { Ok, Damaged, Unavailable };
    OpenResult openDatabase(std::string& reason);
    static OpenResult verify(sqlite3* db, std::string& reason);
    OpenResult loadValues(std::string& reason);
    void closeDatabase();
    void moveDamagedAside();
    bool writeValue(const std::string& key, int32_t value, std::string& failure);

    std::filesystem::path file_;
    Log& log_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    std::map<std::string, int32_t, std::less<>> values_;
    std::set<std::string, std::less<>> unsaved_;
    bool writeFailing_ = false;
};

} // namespace nn::platform
