/*
 * Keeps named 32-bit integers in memory, either alone or backed by an SQLite file. The file-backed
 * store loads its kv table into values_ at open and answers reads from there; setInt changes that
 * map first and then runs one prepared upsert. On opening, an existing file is judged through a
 * read-only connection before a writable one touches it, and a failure drops the connection and
 * leaves a memory-only store. A null upsert_ marks that mode for setInt and persistent(). Keys
 * whose write failed wait in unsaved_ until a later setInt gets them through.
 */
#include "platform/services/key_value_store.h"

#include "platform/services/log.h"
#include "platform/services/outside_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sqlite3.h>
#include <unistd.h>

namespace nn::platform {

namespace {

namespace fs = std::filesystem;

// Long enough to ride out another instance's short write, short enough not to freeze a frame for long.
constexpr int busyTimeoutMs = 500;

// Owns a prepared statement for one scope, so the early returns in the functions below cannot leak
// it. Check prepareResult() before stepping: after a failed prepare the handle is null.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : result_(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)) {}
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int prepareResult() const { return result_; }
    int step() { return sqlite3_step(stmt_); }
    sqlite3_stmt* get() { return stmt_; }

private:
    // Must stay declared before result_. Members are initialised in declaration order, so with the
    // two swapped the nullptr here would overwrite the handle that sqlite3_prepare_v2 had just
    // stored.
    sqlite3_stmt* stmt_ = nullptr;
    int result_;
};

// The low byte of an SQLite result is its primary code and the higher bits only refine it, so both
// plain and extended codes work here. For example 267 (SQLITE_CORRUPT_VTAB) & 0xff is 11,
// SQLITE_CORRUPT, while 266 (SQLITE_IOERR_READ) gives 10 and is not damage.
bool isDamage(int resultCode) {
    const int primary = resultCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// SQL NULL comes back as an empty string. The text is fetched before its byte count because
// fetching may convert the value, and the explicit length keeps any embedded zero bytes.
std::string columnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)))
                           : std::string();
}

// Sixteen characters with no colons or spaces, fit for a file name; the fixed width makes names
// sort by time.
std::string compactUtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// Looks at the name itself without following a symbolic link, so a dangling link counts as taken.
// A failed lookup counts as absent.
bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Never replaces an existing file: the damaged copy may be all that is left of the player's progress.
int renameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef __EMSCRIPTEN__
    // A browser's file system has neither renameat2 nor links; one page on one thread, so nothing can
    // come between the look and the rename.
    if (pathExists(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
#else
    // Returns 0 or an errno value. The kernel does the check and the rename as one step, so a file
    // created meanwhile cannot be overwritten; a taken name gives EEXIST, which moveDamagedAside
    // answers by trying another.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Only these two errors mean that the flag or the call is unsupported. Others, EEXIST among
    // them, are real answers and go back to the caller.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // The file system cannot rename without replacing; link() also refuses to replace.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    ::unlink(from.c_str());
    return 0;
#endif
}

} // namespace

int32_t MemoryKeyValueStore::getInt(std::string_view key) {
    return getInt(key, 0);
}

// The map's transparent comparator lets a string_view be looked up without building a std::string.
int32_t MemoryKeyValueStore::getInt(std::string_view key, int32_t fallback) {
    const auto found = values_.find(key);
    return found != values_.end() ? found->second : fallback;
}

bool MemoryKeyValueStore::hasKey(std::string_view key) {
    return values_.find(key) != values_.end();
}

void MemoryKeyValueStore::setInt(std::string_view key, int32_t value) {
    values_.insert_or_assign(std::string(key), value);
}

// The map iterates in key order, which gives the sorted result the interface promises.
std::vector<std::pair<std::string, int32_t>> MemoryKeyValueStore::all() {
    return {values_.begin(), values_.end()};
}

SqliteKeyValueStore::SqliteKeyValueStore(std::filesystem::path file, Log& log)
    : file_(std::move(file)), log_(log) {}

SqliteKeyValueStore::~SqliteKeyValueStore() {
    closeDatabase();
}

// Returns a store whatever happens; callers learn from persistent() whether changes reach the
// disk.
std::unique_ptr<SqliteKeyValueStore> SqliteKeyValueStore::open(const std::filesystem::path& file, Log& log) {
    std::error_code ec;
    // Absolute, so SQLite never reads a name starting with "file:" as a URI.
    fs::path absolute = fs::absolute(file, ec);
    // The constructor is private, so std::make_unique cannot reach it. If no absolute path can be
    // formed, the path is used as given.
    std::unique_ptr<SqliteKeyValueStore> store(new SqliteKeyValueStore(ec ? file : absolute, log));

    std::string reason;
    const OpenResult result = store->openDatabase(reason);
    if (result == OpenResult::Ok) {
        return store;
    }
    // The connection goes first, so that no open handle is left on files about to be renamed, and
    // upsert_ becomes null, which switches setInt to memory only. The maps are cleared because
    // loadValues may have failed after reading some rows, and a partial save must not pass for the
    // player's progress.
    store->closeDatabase();
    store->values_.clear();
    store->unsaved_.clear();
    if (result == OpenResult::Damaged) {
        log.error("Save file " + store->file_.string() + " is damaged (" + reason + ")");
        store->moveDamagedAside();
    } else {
        log.error("Cannot open save file " + store->file_.string() + " (" + reason +
                  "); progress will not be saved this run");
    }
    return store;
}

// Runs from the least intrusive step to the most: file kinds, read-only check, writable open,
// journal mode, table, upsert, values. On failure it fills reason and may leave db_ or upsert_
// set; open() cleans up.
SqliteKeyValueStore::OpenResult SqliteKeyValueStore::openDatabase(std::string& reason) {
    // SQLite would wait on a FIFO for ever and read a device without end; neither is a damaged save.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path part = file_;
        part += suffix;
        // The companions are checked as well because SQLite opens them by itself once it opens the
        // main file.
        if (std::string kind = nonRegularKind(part); !kind.empty()) {
            reason = part.filename().string() + " is " + kind + ", not a regular file";
            return OpenResult::Unavailable;
        }
    }
    if (pathExists(file_)) {
        // Judged through a read-only connection that never checkpoints: a read-write connection
        // would delete (or checkpoint into a damaged file) the -wal that may hold the latest progress.
        sqlite3* check = nullptr;
        // Without SQLITE_OPEN_CREATE this connection cannot make a file. The writable open further
        // down does that for a first run, when this whole block is skipped.
        const int rc = sqlite3_open_v2(file_.c_str(), &check, SQLITE_OPEN_READONLY, nullptr);
        OpenResult verdict;
        if (rc != SQLITE_OK) {
            // SQLite normally hands back a handle even when opening fails, and it carries the
            // fuller message; the handle is null only when it could not be allocated.
            reason = check != nullptr ? sqlite3_errmsg(check) : sqlite3_errstr(rc);
            verdict = isDamage(rc) ? OpenResult::Damaged : OpenResult::Unavailable;
        } else {
            sqlite3_db_config(check, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_busy_timeout(check, busyTimeoutMs);
            verdict = verify(check, reason);
        }
        // Needed after a failed open too, since the handle still has to be released.
        sqlite3_close_v2(check);
        if (verdict != OpenResult::Ok) {
            return verdict;
        }
    }

    // Reads the message from the connection, so call it straight after the failing call, before
    // another one replaces the text.
    const auto fail = [&](int resultCode) {
        reason = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(resultCode);
        return isDamage(resultCode) ? OpenResult::Damaged : OpenResult::Unavailable;
    };
    int rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    // SQLite quietly falls back to read-only access when a file cannot be written, and the open
    // still succeeds. Without this test the trouble would show only at a later write.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        reason = "the file is read-only";
        return OpenResult::Unavailable;
    }

    {
        Statement journal(db_, "PRAGMA journal_mode=WAL");
        if (journal.prepareResult() != SQLITE_OK) {
            return fail(journal.prepareResult());
        }
        rc = journal.step();
        if (rc != SQLITE_ROW) {
            return fail(rc);
        }
        if (const std::string mode = columnText(journal.get(), 0); mode != "wal") {
            log_.warning("Save file " + file_.string() + " could not use WAL journaling (got " + mode +
                         "); a crash may lose the last change");
        }
    }
    rc = sqlite3_exec(
        db_,
        "PRAGMA synchronous=NORMAL;"
        "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;",
        nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    // Prepared last among the schema steps because it needs the kv table to exist. It is kept for
    // the life of the connection and reused by writeValue, hence the persistent hint.
    rc = sqlite3_prepare_v3(db_,
                            "INSERT INTO kv(key, value) VALUES(?1, ?2) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                            -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    return loadValues(reason);
}

// Accepts a sound database that has either the expected kv table or no tables at all. Being
// static, it cannot touch the store's own connection or values; it works on the read-only one it
// is given.
SqliteKeyValueStore::OpenResult SqliteKeyValueStore::verify(sqlite3* db, std::string& reason) {
    const auto fail = [&](int resultCode) {
        reason = sqlite3_errmsg(db);
        return isDamage(resultCode) ? OpenResult::Damaged : OpenResult::Unavailable;
    };

    {
        Statement check(db, "PRAGMA quick_check");
        if (check.prepareResult() != SQLITE_OK) {
            return fail(check.prepareResult());
        }
        const int rc = check.step();
        if (rc == SQLITE_ROW) {
            // A sound database gives the single row "ok"; otherwise the rows describe problems,
            // and the first is enough for the reason.
            if (const std::string verdict = columnText(check.get(), 0); verdict != "ok") {
                reason = "quick_check: " + verdict;
                return OpenResult::Damaged;
            }
        } else if (rc != SQLITE_DONE) {
            return fail(rc);
        }
    }

    // One row per column, with the name in field 1, the declared type in field 2 and the position
    // within the primary key, counted from 1, in field 5. A missing table gives no rows, so count
    // stays 0 and the check moves on to the empty-file case.
    Statement columns(db, "PRAGMA table_info(kv)");
    if (columns.prepareResult() != SQLITE_OK) {
        return fail(columns.prepareResult());
    }
    bool keyOk = false;
    bool valueOk = false;
    int count = 0;
    int rc;
    while ((rc = columns.step()) == SQLITE_ROW) {
        ++count;
        const std::string name = columnText(columns.get(), 1);
        const std::string type = columnText(columns.get(), 2);
        const int primaryKey = sqlite3_column_int(columns.get(), 5);
        keyOk = keyOk || (name == "key" && sqlite3_stricmp(type.c_str(), "TEXT") == 0 && primaryKey == 1);
        valueOk = valueOk || (name == "value" && sqlite3_stricmp(type.c_str(), "INTEGER") == 0);
    }
    if (rc != SQLITE_DONE) {
        return fail(rc);
    }
    if (count > 0) {
        // An extra column is refused too, even when key and value are both right.
        if (count != 2 || !keyOk || !valueOk) {
            reason = "its kv table has an unexpected layout";
            return OpenResult::Damaged;
        }
        return OpenResult::Ok;
    }

    // No kv table: an empty file is ours to fill; anything else is someone else's database.
    Statement tables(db, "SELECT count(*) FROM sqlite_schema");
    if (tables.prepareResult() != SQLITE_OK) {
        return fail(tables.prepareResult());
    }
    rc = tables.step();
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    if (sqlite3_column_int(tables.get(), 0) != 0) {
        reason = "it holds other tables and no kv table";
        return OpenResult::Damaged;
    }
    return OpenResult::Ok;
}

// Rows that make no sense are skipped with a warning so that one bad value does not cost the rest;
// only an SQLite error fails the load.
SqliteKeyValueStore::OpenResult SqliteKeyValueStore::loadValues(std::string& reason) {
    Statement select(db_, "SELECT key, value FROM kv");
    if (select.prepareResult() != SQLITE_OK) {
        reason = sqlite3_errmsg(db_);
        return isDamage(select.prepareResult()) ? OpenResult::Damaged : OpenResult::Unavailable;
    }
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        // The layout check does not ask for NOT NULL on the key, and an ordinary SQLite table
        // allows NULL in a text primary key.
        if (sqlite3_column_type(select.get(), 0) == SQLITE_NULL) {
            log_.warning("Save file " + file_.string() + ": ignored a value without a key");
            continue;
        }
        std::string key = columnText(select.get(), 0);
        // A column declared INTEGER can still hold text, a fraction or a blob, so the type is
        // tested row by row.
        if (sqlite3_column_type(select.get(), 1) != SQLITE_INTEGER) {
            log_.warning("Save file " + file_.string() + ": ignored \"" + key +
                         "\", which is not an integer");
            continue;
        }
        const sqlite3_int64 stored = sqlite3_column_int64(select.get(), 1);
        constexpr sqlite3_int64 lowest = std::numeric_limits<int32_t>::min();
        constexpr sqlite3_int64 highest = std::numeric_limits<int32_t>::max();
        // Clamped rather than cut to 32 bits: 3000000000 becomes 2147483647, where a plain cast
        // would give -1294967296. The file keeps its number until setInt writes that key.
        const sqlite3_int64 clamped = stored < lowest ? lowest : (stored > highest ? highest : stored);
        if (clamped != stored) {
            log_.warning("Save file " + file_.string() + ": \"" + key + "\" is " + std::to_string(stored) +
                         ", outside 32 bits; using " + std::to_string(clamped));
        }
        values_.insert_or_assign(std::move(key), static_cast<int32_t>(clamped));
    }
    if (rc != SQLITE_DONE) {
        reason = sqlite3_errmsg(db_);
        return isDamage(rc) ? OpenResult::Damaged : OpenResult::Unavailable;
    }
    return OpenResult::Ok;
}

// The statement is finalized before the connection, or sqlite3_close_v2 would keep the connection
// alive until it was. Both calls accept null, so the destructor may run this again after open()
// has.
void SqliteKeyValueStore::closeDatabase() {
    sqlite3_finalize(upsert_);
    upsert_ = nullptr;
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

// Expects the connection to be closed already. The first try uses the plain timestamped name,
// later ones add "-2" up to "-100".
void SqliteKeyValueStore::moveDamagedAside() {
    const std::string base = file_.string() + ".damaged-" + compactUtcNow();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const fs::path aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        // Checked before the main file moves: once that has its new name, the companions must
        // follow to matching ones, and a taken name would split the set.
        if (pathExists(aside.string() + "-wal") || pathExists(aside.string() + "-shm")) {
            continue;
        }
        // The main file goes first, so a failure here leaves all the files together under their
        // old names.
        const int failure = renameNoReplace(file_, aside);
        if (failure == EEXIST) {
            continue;
        }
        if (failure != 0) {
            log_.error("Could not move the damaged save file aside (" + std::string(std::strerror(failure)) +
                       "); it is left as it is and progress will not be saved this run");
            return;
        }
        // Named after the moved file so SQLite would pair them again if someone opens the copy.
        for (const char* companion : {"-wal", "-shm"}) {
            const fs::path from = file_.string() + companion;
            const fs::path to = aside.string() + companion;
            if (pathExists(from)) {
                if (const int error = renameNoReplace(from, to); error != 0) {
                    log_.error("Could not move " + from.string() + " aside (" + std::strerror(error) + ")");
                }
            }
        }
        log_.error("The damaged save file was kept as " + aside.string() +
                   "; progress starts from the beginning and will not be saved this run");
        return;
    }
    log_.error("Could not find a free name to keep the damaged save file; it is left as it is");
}

int32_t SqliteKeyValueStore::getInt(std::string_view key) {
    return getInt(key, 0);
}

int32_t SqliteKeyValueStore::getInt(std::string_view key, int32_t fallback) {
    const auto found = values_.find(key);
    return found != values_.end() ? found->second : fallback;
}

bool SqliteKeyValueStore::hasKey(std::string_view key) {
    return values_.find(key) != values_.end();
}

// Memory is updated before the disk, so reads see the new value even when the write fails. Between
// calls unsaved_ is non-empty exactly while writeFailing_ is true, which gives one error line per
// outage and one line on recovery.
void SqliteKeyValueStore::setInt(std::string_view key, int32_t value) {
    const auto found = values_.find(key);
    // Game code may set the same value every frame; that must not cost a disk write.
    if (found != values_.end() && found->second == value && !unsaved_.contains(key)) {
        return;
    }
    const std::string ownedKey(key);
    values_.insert_or_assign(ownedKey, value);
    if (upsert_ == nullptr) {
        return;
    }

    std::string failure;
    bool ok = writeValue(ownedKey, value, failure);
    if (ok) {
        unsaved_.erase(ownedKey);
        // A success suggests the disk works again, so the backlog follows, stopping at the first
        // failure. If "a" failed earlier and "b" now succeeds, "a" is written next with its latest
        // value from values_.
        while (ok && !unsaved_.empty()) {
            // A copy, because erase() destroys the string inside the set.
            const std::string pending = *unsaved_.begin();
            ok = writeValue(pending, values_[pending], failure);
            if (ok) {
                unsaved_.erase(pending);
            }
        }
    } else {
        unsaved_.insert(ownedKey);
    }

    if (!ok && !writeFailing_) {
        writeFailing_ = true;
        log_.error("Cannot save \"" + ownedKey + "\" to " + file_.string() + " (" + failure +
                   "); keeping changes in memory and retrying");
    } else if (ok && writeFailing_) {
        writeFailing_ = false;
        log_.info("Saving to " + file_.string() + " works again");
    }
}

// Needs a non-null upsert_. Outside an explicit transaction each step commits by itself, so
// SQLITE_DONE means the value is in the database. A lock held by another process can make this
// wait up to busyTimeoutMs.
bool SqliteKeyValueStore::writeValue(const std::string& key, int32_t value, std::string& failure) {
    // SQLITE_STATIC makes SQLite use the caller's bytes without copying; key must stay unchanged
    // until the bindings are cleared below.
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(upsert_, 2, value);
    const int rc = sqlite3_step(upsert_);
    if (rc != SQLITE_DONE) {
        failure = sqlite3_errmsg(db_);
    }
    // Done after failures too: the statement must be reset before it can be bound again, and the
    // reset ends its hold on the database.
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    return rc == SQLITE_DONE;
}

std::vector<std::pair<std::string, int32_t>> SqliteKeyValueStore::all() {
    return {values_.begin(), values_.end()};
}

bool SqliteKeyValueStore::persistent() const {
    return upsert_ != nullptr;
}

} // namespace nn::platform
