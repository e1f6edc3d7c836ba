#include "platform/prefs/PreferenceStore.h"

// Sections: value helpers; construction and opening (checks, moving a bad file aside); loading;
// reads and writes in memory; commit; the current store.

#include "platform/log/Log.h"

#include <sqlite3.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace fs = std::filesystem;

namespace {

// One table; `type` says which of the three kinds `value` holds, so a float that happens to be
// whole still reads back as a float. Floats are kept as REAL (exact for every 32-bit float).
constexpr const char* createTableSql =
    "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)";
constexpr const char* upsertSql = "INSERT INTO preferences (key, type, value) VALUES (?1, ?2, ?3) "
                                  "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* deleteSql = "DELETE FROM preferences WHERE key = ?1";
constexpr const char* deleteAllSql = "DELETE FROM preferences";

// Type codes of the `type` column; never renumber them, files on players' devices use them.
constexpr int typeCodeInt = 0;
constexpr int typeCodeFloat = 1;
constexpr int typeCodeString = 2;

// A store that waits this long for another connection's write lock before the commit gives up
// (and is retried next frame). Short, because it stalls the frame.
constexpr int busyTimeoutMs = 50;

// The write-ahead log is folded back into the file once it holds this many pages, and cut back to
// walSizeLimit bytes when it is reused, so a save needs its own size plus a few tens of KB on the
// disk. Left to SQLite's default (a thousand pages) the log of a 12 KB save grows to megabytes,
// and a nearly full phone refuses the commits long before the save itself is too big. Folding
// after every commit would keep it smaller still, but costs four disk syncs per changed frame
// instead of about one and a half.
constexpr int walCheckpointPages = 8;
constexpr int64_t walSizeLimit = 64 * 1024;

PreferenceStore* currentStore = nullptr;

bool sameValue(const PreferenceStore::Value& a, const PreferenceStore::Value& b) {
    if (a.index() != b.index()) return false;
    if (const float* fa = std::get_if<float>(&a))
        return std::bit_cast<uint32_t>(*fa) == std::bit_cast<uint32_t>(std::get<float>(b));
    return a == b;
}

// Codes that mean the bytes of the file are not a database of ours, as opposed to a lock, a
// permission or a full disk, which say nothing about the file and must leave it where it is.
bool meansNotAStore(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string errorText(sqlite3* db, int rc) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return text + " (code " + std::to_string(rc) + ")";
}

std::string timeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Why the first bytes of `path` cannot be a database, or empty when they may be one. A missing or
// empty file is a new store; anything unreadable here is left for SQLite to report.
std::string headerProblem(const std::string& path) {
    constexpr char magic[] = "SQLite format 3"; // 16 bytes with its terminating zero
    constexpr std::size_t headerSize = 100;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    char header[headerSize];
    const std::size_t got = std::fread(header, 1, headerSize, file);
    std::fclose(file);
    if (got == 0) return {};
    if (got < headerSize) return "shorter than a database header";
    if (std::memcmp(header, magic, sizeof magic) != 0) return "not a database file";
    return {};
}

// SQLite keeps these beside the database; they belong to it and move with it.
constexpr const char* sideSuffixes[] = {"-wal", "-shm", "-journal"};

// What `path` is when it is there but not a regular file (opening a named pipe waits for a writer
// that never comes, and a device is no save); empty for a regular file, a link to one, or nothing.
std::string notRegular(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    if (S_ISREG(info.st_mode)) return {};
    if (S_ISFIFO(info.st_mode)) return "a named pipe";
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    return "not a regular file";
}

// Bytes in the file at `path`; 0 when it is missing.
std::uintmax_t sizeOf(const std::string& path) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// Whether this process may write `path` (a missing file counts as writable: its folder decides).
bool writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0 || errno == ENOENT; }

// The page size a write-ahead log's header names, or 0 when the header is not one.
uint32_t logPageSize(const std::string& logPath) {
    std::FILE* file = std::fopen(logPath.c_str(), "rb");
    if (!file) return 0;
    unsigned char header[32];
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (got != sizeof header) return 0;
    const uint32_t magic =
        (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) | (uint32_t{header[2]} << 8) | header[3];
    if (magic != 0x377f0682 && magic != 0x377f0683) return 0;
    const uint32_t size =
        (uint32_t{header[8]} << 24) | (uint32_t{header[9]} << 16) | (uint32_t{header[10]} << 8) | header[11];
    const bool powerOfTwo = size != 0 && (size & (size - 1)) == 0;
    return powerOfTwo && size >= 512 && size <= 65536 ? size : 0;
}

} // namespace

// ---- Construction and opening -------------------------------------------------------------------

PreferenceStore::PreferenceStore() = default;

PreferenceStore::PreferenceStore(const std::string& path) : filePath(path) { open(path); }

PreferenceStore::~PreferenceStore() {
    if (currentStore == this) currentStore = nullptr;
    closeDatabase();
}

PreferenceStore::Access PreferenceStore::access() const {
    if (filePath.empty()) return Access::Memory;
    if (openFailed) return Access::Unavailable;
    return readOnly ? Access::ReadOnly : Access::ReadWrite;
}

void PreferenceStore::closeDatabase() {
    for (sqlite3_stmt** statement : {&beginStatement, &commitStatement, &rollbackStatement, &upsertStatement,
                                     &deleteStatement, &deleteAllStatement}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    if (db) sqlite3_close(db);
    db = nullptr;
}

void PreferenceStore::fail(const std::string& path, const std::string& reason) {
    closeDatabase();
    values.clear();
    openFailed = true;
    Log::error("Cannot open the preference store " + path + ": " + reason + "; changes stay in memory this session");
}

void PreferenceStore::open(const std::string& path) {
    std::error_code ec;
    fs::path folder = fs::path(path).parent_path();
    // A failure here shows up as SQLite's own "unable to open" below, with the path in it.
    if (!folder.empty()) fs::create_directories(folder, ec);

    for (const std::string& file : {path, path + "-wal", path + "-shm", path + "-journal"}) {
        if (std::string what = notRegular(file); !what.empty()) {
            fail(path, file + " is " + what + ", not a regular file");
            return;
        }
    }

    // A save that cannot be written is still the player's save: show it as it is.
    const std::string folderText = folder.empty() ? std::string(".") : folder.string();
    if (!writable(folderText) || !writable(path)) {
        if (!exists(path)) {
            fail(path, "its folder cannot be written");
            return;
        }
        if (OpenResult result = openReadOnly(path, "read-only"); result.status != OpenStatus::Ok)
            fail(path, result.reason + " (read-only)");
        return;
    }

    // SQLite deletes a log it finds beside an empty or missing database, and the log may hold the
    // only copy of the save: keep both, and take back what the log holds when it is whole.
    if (sizeOf(path) == 0 && sizeOf(path + "-wal") > 0) {
        const std::string reason = "an empty file beside a write-ahead log that holds data";
        if (!moveAside(path, reason)) return;
        std::string why;
        std::optional<std::map<std::string, Value>> recovered = recoverFromLog(movedAside, why);
        if (OpenResult result = tryOpen(path, OpenMode::ReadWrite); result.status != OpenStatus::Ok) {
            fail(path, result.reason);
            return;
        }
        if (recovered) {
            std::fprintf(stderr,
                         "Preference store %s was %s; moved them to %s and recovered %zu entries "
                         "from the log\n",
                         path.c_str(), reason.c_str(), movedAside.c_str(), recovered->size());
            for (auto& [key, value] : *recovered) {
                values[key] = value;
                pending.insert(key);
            }
            commit();
        } else {
            std::fprintf(stderr,
                         "Preference store %s was %s; moved them to %s and started a fresh store "
                         "(the log alone cannot be read: %s)\n",
                         path.c_str(), reason.c_str(), movedAside.c_str(), why.c_str());
        }
        return;
    }

    OpenResult result = tryOpen(path, OpenMode::ReadWrite);
    if (result.status == OpenStatus::Ok) return;
    closeDatabase();
    values.clear();

    if (result.status == OpenStatus::NotAStore) {
        if (!moveAside(path, result.reason)) return;
        std::fprintf(stderr,
                     "Preference store %s is not readable (%s); moved it to %s and started a fresh "
                     "store\n",
                     path.c_str(), result.reason.c_str(), movedAside.c_str());
        result = tryOpen(path, OpenMode::ReadWrite);
        if (result.status == OpenStatus::Ok) return;
    } else if (exists(path)) {
        // A full disk or a lock keeps the file from being written, yet the save in it can still
        // be shown.
        closeDatabase();
        if (openReadOnly(path, result.reason).status == OpenStatus::Ok) return;
    }
    fail(path, result.reason);
}

PreferenceStore::OpenResult PreferenceStore::openReadOnly(const std::string& path, const std::string& why) {
    OpenResult result = tryOpen(path, OpenMode::ReadOnly);
    if (result.status == OpenStatus::Ok) {
        readOnly = true;
        Log::error("Preference store " + path + " cannot be written (" + why +
                   "); the save is shown as it is and changes last only this session");
    }
    return result;
}

bool PreferenceStore::moveAside(const std::string& path, const std::string& reason) {
    closeDatabase();
    values.clear();
    std::string base = path + ".corrupt-" + timeStamp();
    std::string aside = base;
    auto taken = [](const std::string& name) {
        if (exists(name)) return true;
        for (const char* suffix : sideSuffixes)
            if (exists(name + suffix)) return true;
        return false;
    };
    for (int n = 2; taken(aside); ++n)
        aside = base + "-" + std::to_string(n);

    std::error_code ec;
    if (exists(path)) {
        fs::rename(path, aside, ec);
        if (ec) {
            fail(path, reason + ", and it could not be moved aside (" + ec.message() + ")");
            return false;
        }
    }
    std::string sideFailure;
    for (const char* suffix : sideSuffixes) {
        if (!exists(path + suffix)) continue;
        fs::rename(path + suffix, aside + suffix, ec);
        if (ec) sideFailure = path + suffix + ": " + ec.message();
    }
    movedAside = aside;
    if (!sideFailure.empty()) {
        // A side file left behind would be read into the fresh store; better none at all.
        fail(path, reason + "; it was moved to " + aside + " but " + sideFailure);
        return false;
    }
    return true;
}

// Reads the store out of a log that was kept beside an empty file, through a scratch copy made
// next to `aside` (the copy is ours to delete; `aside` and its log stay as they were). The log
// carries only the pages written since its last fold into the file, so this gives the save back
// only when those are all of it; otherwise the pages it lacks read as zeros and the checks fail.
std::optional<std::map<std::string, PreferenceStore::Value>> PreferenceStore::recoverFromLog(const std::string& aside,
                                                                                             std::string& why) {
    const uint32_t pageSize = logPageSize(aside + "-wal");
    if (pageSize == 0) {
        why = "no write-ahead log header";
        return std::nullopt;
    }
    const std::string scratch = aside + ".recovering";
    auto removeScratch = [&scratch] {
        std::error_code ignored;
        for (const std::string& file : {scratch, scratch + "-wal", scratch + "-shm", scratch + "-journal"})
            fs::remove(file, ignored);
    };
    std::error_code ec;
    fs::copy_file(aside + "-wal", scratch + "-wal", fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        // One page of zeros: SQLite reads a log only beside a file that has pages.
        std::FILE* file = std::fopen(scratch.c_str(), "wb");
        const std::string zeros(pageSize, '\0');
        const bool written = file && std::fwrite(zeros.data(), 1, zeros.size(), file) == zeros.size();
        if (file && std::fclose(file) != 0) ec = std::make_error_code(std::errc::io_error);
        if (!written) ec = std::make_error_code(std::errc::io_error);
    }
    if (ec) {
        why = "making a scratch copy: " + ec.message();
        removeScratch();
        return std::nullopt;
    }
    std::optional<std::map<std::string, Value>> recovered;
    {
        PreferenceStore probe;
        probe.filePath = scratch;
        OpenResult result = probe.tryOpen(scratch, OpenMode::Recovery);
        if (result.status == OpenStatus::Ok)
            recovered = std::move(probe.values);
        else
            why = result.reason;
    }
    removeScratch();
    return recovered;
}

PreferenceStore::OpenResult PreferenceStore::tryOpen(const std::string& path, OpenMode mode) {
    auto fail = [this](int rc, const std::string& what) {
        return OpenResult{meansNotAStore(rc) ? OpenStatus::NotAStore : OpenStatus::Failed,
                          what + ": " + errorText(db, rc)};
    };
    // Runs a one-row statement; `row` sees its first column as text. SQLITE_OK when it ran.
    auto query = [this](const char* sql, std::string* row) {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
            const unsigned char* text = rc == SQLITE_ROW ? sqlite3_column_text(statement, 0) : nullptr;
            if (row) *row = text ? reinterpret_cast<const char*>(text) : "";
            rc = SQLITE_OK;
        }
        sqlite3_finalize(statement);
        return rc;
    };

    // Bytes that are plainly no database never reach SQLite, so it cannot touch them or the side
    // files next to them before they are moved aside. A scratch copy starts with zeros on purpose.
    if (mode != OpenMode::Recovery) {
        if (std::string reason = headerProblem(path); !reason.empty()) return {OpenStatus::NotAStore, reason};
    }

    const int flags = mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) return fail(rc, "open");
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // Until the file has passed every check nothing may be written to it, and closing the
    // connection must not fold a write-ahead log into a file that is about to be moved aside.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    // A cut-off or damaged file can still have a good header; the quick check walks every page.
    std::string check;
    rc = query("PRAGMA quick_check", &check);
    if (rc != SQLITE_OK && mode == OpenMode::ReadOnly && sizeOf(path + "-wal") == 0) {
        // A read-only folder or a full disk has no room for the log's index; with no log, or an
        // empty one, there is nothing it would index, so the file alone is the whole store.
        closeDatabase();
        char* uri = sqlite3_mprintf("file:%s?immutable=1", path.c_str());
        rc = sqlite3_open_v2(uri, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        sqlite3_free(uri);
        if (rc != SQLITE_OK) return fail(rc, "open");
        sqlite3_extended_result_codes(db, 1);
        rc = query("PRAGMA quick_check", &check);
    }
    if (rc != SQLITE_OK) return fail(rc, "checking the file");
    if (check != "ok") return {OpenStatus::NotAStore, "damaged: " + check};

    // Our table, or an empty database we may set up. Any other database is someone else's.
    std::string tables;
    std::string ours;
    rc = query("SELECT count(*) FROM sqlite_master WHERE type = 'table'", &tables);
    if (rc == SQLITE_OK)
        rc = query("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'preferences'", &ours);
    if (rc != SQLITE_OK) return fail(rc, "reading the schema");
    const bool fresh = tables == "0";
    if (fresh && mode != OpenMode::ReadWrite) return {OpenStatus::Failed, "an empty store that cannot be set up here"};
    if (!fresh && ours == "0") return {OpenStatus::NotAStore, "a database without a preferences table"};
    if (!fresh) {
        // Our `value` column has no declared type, so SQLite keeps each value as it is written. A
        // declared type converts what is written (an int 1 into REAL 1.0 or text '1'), and the
        // value would read back as another kind than the one saved: a table of another shape.
        std::string declared;
        rc = query("SELECT upper(type) FROM pragma_table_info('preferences') WHERE name = 'value'", &declared);
        if (rc != SQLITE_OK) return fail(rc, "reading the schema");
        auto has = [&](const char* part) { return declared.find(part) != std::string::npos; };
        // SQLite's affinity rule: a type naming INT, CHAR, CLOB or TEXT converts, as does any other
        // type but one naming BLOB.
        if (has("INT") || has("CHAR") || has("CLOB") || has("TEXT") || (!declared.empty() && !has("BLOB")))
            return {OpenStatus::NotAStore, "a preferences table of another shape: its values are declared " + declared};
    }

    auto setUp = [&]() -> OpenResult {
        std::string mode;
        int code = query("PRAGMA journal_mode=WAL", &mode);
        if (code != SQLITE_OK) return fail(code, "setting up");
        if (mode != "wal") Log::warning("Preference store " + path + " cannot use a write-ahead log; using " + mode);
        code = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        if (code == SQLITE_OK) {
            const std::string limit = "PRAGMA journal_size_limit=" + std::to_string(walSizeLimit);
            code = query(limit.c_str(), nullptr);
        }
        // When a fold cannot finish (the file has no room to grow), the commit has still landed
        // in the log, and the next commit tries the fold again.
        if (code == SQLITE_OK) code = sqlite3_wal_autocheckpoint(db, walCheckpointPages);
        if (code == SQLITE_OK && fresh) code = sqlite3_exec(db, createTableSql, nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) return fail(code, "setting up");
        return {};
    };
    if (fresh) {
        if (OpenResult result = setUp(); result.status != OpenStatus::Ok) return result;
    }

    // Preparing the writes checks the table's shape too: the upsert needs `key` to be unique.
    // A read-only store prepares them as well, to refuse the same files a writable one does.
    struct Prepared {
        sqlite3_stmt** statement;
        const char* sql;
    };
    const Prepared prepared[] = {
        {&beginStatement, "BEGIN IMMEDIATE"}, {&commitStatement, "COMMIT"},  {&rollbackStatement, "ROLLBACK"},
        {&upsertStatement, upsertSql},        {&deleteStatement, deleteSql}, {&deleteAllStatement, deleteAllSql},
    };
    for (const Prepared& p : prepared) {
        rc = sqlite3_prepare_v3(db, p.sql, -1, SQLITE_PREPARE_PERSISTENT, p.statement, nullptr);
        if (rc == SQLITE_ERROR)
            return {OpenStatus::NotAStore, "a preferences table of another shape: " + errorText(db, rc)};
        if (rc != SQLITE_OK) return fail(rc, "preparing");
    }

    if (OpenResult result = load(); result.status != OpenStatus::Ok) return result;
    if (mode != OpenMode::ReadWrite) return {};
    if (!fresh) {
        if (OpenResult result = setUp(); result.status != OpenStatus::Ok) return result;
    }
    // A good store: closing it may fold its log back into the file again.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return {};
}

// ---- Loading ------------------------------------------------------------------------------------

PreferenceStore::OpenResult PreferenceStore::load() {
    values.clear();
    // Rows are walked in rowid order, so a row too big to read (SQLite refuses it past the length
    // limit below rather than allocating it) can be stepped over and the walk go on after it.
    constexpr const char* walkSql = "SELECT rowid, key, type, value FROM preferences WHERE rowid > ?1 ORDER BY rowid";
    constexpr const char* nextSql = "SELECT rowid, type FROM preferences WHERE rowid > ?1 ORDER BY rowid LIMIT 1";
    constexpr const char* keySql = "SELECT key FROM preferences WHERE rowid = ?1";
    const int oldLimit = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(maxValueBytes));
    sqlite3_stmt* walk = nullptr;
    sqlite3_stmt* next = nullptr;
    sqlite3_stmt* keyOf = nullptr;
    int rc = sqlite3_prepare_v2(db, walkSql, -1, &walk, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, nextSql, -1, &next, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, keySql, -1, &keyOf, nullptr);
    auto finish = [&](OpenResult result) {
        sqlite3_finalize(walk);
        sqlite3_finalize(next);
        sqlite3_finalize(keyOf);
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, oldLimit);
        if (result.status != OpenStatus::Ok) values.clear();
        return result;
    };
    if (rc != SQLITE_OK)
        return finish({meansNotAStore(rc) || rc == SQLITE_ERROR ? OpenStatus::NotAStore : OpenStatus::Failed,
                       "reading the values: " + errorText(db, rc)});

    auto safeValue = [](int type) -> Value {
        if (type == typeCodeFloat) return 0.0f;
        if (type == typeCodeString) return std::string();
        return int32_t{0};
    };
    int skipped = 0;
    int tooBig = 0;
    std::vector<std::string> misfits;
    sqlite3_int64 after = std::numeric_limits<sqlite3_int64>::min();
    sqlite3_bind_int64(walk, 1, after);
    for (;;) {
        rc = sqlite3_step(walk);
        if (rc == SQLITE_DONE) break;
        if ((rc & 0xff) == SQLITE_TOOBIG) {
            // Find the row that was refused; its key alone may still be readable.
            sqlite3_reset(walk);
            sqlite3_reset(next);
            sqlite3_bind_int64(next, 1, after);
            if (sqlite3_step(next) != SQLITE_ROW) break;
            after = sqlite3_column_int64(next, 0);
            const int type = sqlite3_column_int(next, 1);
            sqlite3_reset(keyOf);
            sqlite3_bind_int64(keyOf, 1, after);
            const unsigned char* keyText = sqlite3_step(keyOf) == SQLITE_ROW ? sqlite3_column_text(keyOf, 0) : nullptr;
            if (keyText && (type == typeCodeInt || type == typeCodeFloat || type == typeCodeString)) {
                std::string key(reinterpret_cast<const char*>(keyText),
                                static_cast<size_t>(sqlite3_column_bytes(keyOf, 0)));
                misfits.push_back(key + " (longer than " + std::to_string(maxValueBytes) + " bytes)");
                values[key] = safeValue(type);
            } else {
                ++tooBig;
            }
            sqlite3_reset(keyOf);
            sqlite3_bind_int64(walk, 1, after);
            continue;
        }
        if (rc != SQLITE_ROW) break;
        after = sqlite3_column_int64(walk, 0);
        // Keys are written as text. A key of another kind (a blob of the same bytes is another key
        // to SQLite) would shadow the text key written over it, so such rows are left alone.
        const bool textKey = sqlite3_column_type(walk, 1) == SQLITE_TEXT;
        const unsigned char* keyText = textKey ? sqlite3_column_text(walk, 1) : nullptr;
        if (!keyText) {
            ++skipped;
            continue;
        }
        std::string key(reinterpret_cast<const char*>(keyText), static_cast<size_t>(sqlite3_column_bytes(walk, 1)));
        const int type = sqlite3_column_int(walk, 2);
        const int storage = sqlite3_column_type(walk, 3);
        switch (type) {
        case typeCodeInt: {
            const sqlite3_int64 i = sqlite3_column_int64(walk, 3);
            if (storage == SQLITE_INTEGER && i >= std::numeric_limits<int32_t>::min() &&
                i <= std::numeric_limits<int32_t>::max()) {
                values[key] = static_cast<int32_t>(i);
            } else {
                misfits.push_back(key + (storage == SQLITE_INTEGER ? " (beyond 32 bits)" : " (not an integer)"));
                values[key] = int32_t{0};
            }
            break;
        }
        case typeCodeFloat: {
            // SQLite keeps a NaN as NULL; read it back as a NaN rather than as zero.
            if (storage == SQLITE_NULL) {
                values[key] = std::numeric_limits<float>::quiet_NaN();
                break;
            }
            const double d = sqlite3_column_double(walk, 3);
            const bool number = storage == SQLITE_FLOAT || storage == SQLITE_INTEGER;
            // Infinities are floats too; a finite double past float range is not one.
            if (number && (std::isinf(d) || std::fabs(d) <= std::numeric_limits<float>::max())) {
                values[key] = static_cast<float>(d);
            } else {
                misfits.push_back(key + (number ? " (beyond float range)" : " (not a number)"));
                values[key] = 0.0f;
            }
            break;
        }
        case typeCodeString: {
            const unsigned char* text = sqlite3_column_text(walk, 3);
            values[key] = text ? std::string(reinterpret_cast<const char*>(text),
                                             static_cast<size_t>(sqlite3_column_bytes(walk, 3)))
                               : std::string();
            break;
        }
        default: ++skipped; break;
        }
    }
    if (rc != SQLITE_DONE)
        return finish({meansNotAStore(rc) ? OpenStatus::NotAStore : OpenStatus::Failed,
                       "reading the values: " + errorText(db, rc)});
    // Rows we cannot read stay in the file untouched (a delete-all still removes them).
    if (skipped > 0)
        Log::warning("Preference store " + filePath + ": skipped " + std::to_string(skipped) +
                     " entries of an unknown kind");
    if (tooBig > 0)
        Log::warning("Preference store " + filePath + ": skipped " + std::to_string(tooBig) +
                     " entries too big to read (over " + std::to_string(maxValueBytes) + " bytes)");
    if (!misfits.empty()) {
        std::string list;
        for (const std::string& m : misfits)
            list += (list.empty() ? "" : ", ") + m;
        Log::warning("Preference store " + filePath + ": values the game never writes read as " +
                     "their type's zero: " + list);
    }
    return finish({});
}

// ---- Reads and writes (memory only) -------------------------------------------------------------

PreferenceStore::Type PreferenceStore::typeOf(const Value& v) {
    if (std::holds_alternative<int32_t>(v)) return Type::Int;
    if (std::holds_alternative<float>(v)) return Type::Float;
    return Type::String;
}

int32_t PreferenceStore::getInt(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return 0;
    const int32_t* v = std::get_if<int32_t>(&it->second);
    return v ? *v : 0;
}

float PreferenceStore::getFloat(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return 0.0f;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : 0.0f;
}

std::string PreferenceStore::getString(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return {};
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string();
}

bool PreferenceStore::hasKey(const std::string& key) const { return values.count(key) != 0; }

std::optional<PreferenceStore::Value> PreferenceStore::get(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

void PreferenceStore::setInt(const std::string& key, int32_t value) { set(key, value); }
void PreferenceStore::setFloat(const std::string& key, float value) { set(key, value); }
void PreferenceStore::setString(const std::string& key, const std::string& value) {
    // Compared before the Value is built, so storing the same text every frame copies nothing.
    auto it = values.find(key);
    if (it != values.end()) {
        const std::string* held = std::get_if<std::string>(&it->second);
        if (held && *held == value) return;
    }
    set(key, Value(value));
}

void PreferenceStore::set(const std::string& key, Value value) {
    // What the store would refuse to read back next time is refused now, where it is plain.
    const std::string* text = std::get_if<std::string>(&value);
    if (key.size() > maxValueBytes || (text && text->size() > maxValueBytes)) {
        Log::error("Preference store: not keeping a key or string value longer than " + std::to_string(maxValueBytes) +
                   " bytes");
        return;
    }
    auto it = values.find(key);
    if (it != values.end()) {
        if (sameValue(it->second, value)) return;
        it->second = std::move(value);
    } else {
        values.emplace(key, std::move(value));
    }
    markChanged(key);
}

void PreferenceStore::erase(const std::string& key) {
    auto it = values.find(key);
    if (it == values.end()) return;
    values.erase(it);
    markChanged(key);
}

void PreferenceStore::deleteAll() {
    // Always recorded, even when nothing is held: the file may have rows we skipped on load.
    values.clear();
    pending.clear();
    clearAll = true;
}

void PreferenceStore::markChanged(const std::string& key) { pending.insert(key); }

// ---- Commit -------------------------------------------------------------------------------------

bool PreferenceStore::commit() {
    if (!hasPendingChanges()) return true;
    if (!db || readOnly) {
        // A file store without its file, or one that cannot be written, keeps everything
        // pending: nothing of it is saved (said once, when it was opened).
        if (openFailed || readOnly) return false;
        pending.clear();
        clearAll = false;
        return true;
    }
    if (!writePending()) return false;
    pending.clear();
    clearAll = false;
    if (commitFailing) Log::info("Preference store " + filePath + " saves again");
    commitFailing = false;
    return true;
}

bool PreferenceStore::writePending() {
    int rc = SQLITE_OK;
    const char* step = "starting the transaction";
    // Each statement is reset right after its step, so none holds a lock or a bound pointer.
    auto run = [&rc](sqlite3_stmt* statement) {
        rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return rc == SQLITE_DONE;
    };

    bool ok = run(beginStatement);
    if (ok && clearAll) {
        step = "deleting every entry";
        ok = run(deleteAllStatement);
    }
    for (auto key = pending.begin(); ok && key != pending.end(); ++key) {
        step = "writing an entry";
        auto it = values.find(*key);
        if (it == values.end()) {
            sqlite3_bind_text(deleteStatement, 1, key->data(), static_cast<int>(key->size()), SQLITE_STATIC);
            ok = run(deleteStatement);
            continue;
        }
        sqlite3_bind_text(upsertStatement, 1, key->data(), static_cast<int>(key->size()), SQLITE_STATIC);
        const Value& value = it->second;
        if (const int32_t* i = std::get_if<int32_t>(&value)) {
            sqlite3_bind_int(upsertStatement, 2, typeCodeInt);
            sqlite3_bind_int(upsertStatement, 3, *i);
        } else if (const float* f = std::get_if<float>(&value)) {
            sqlite3_bind_int(upsertStatement, 2, typeCodeFloat);
            if (std::isnan(*f))
                sqlite3_bind_null(upsertStatement, 3);
            else
                sqlite3_bind_double(upsertStatement, 3, static_cast<double>(*f));
        } else {
            const std::string& s = std::get<std::string>(value);
            sqlite3_bind_int(upsertStatement, 2, typeCodeString);
            sqlite3_bind_text(upsertStatement, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
        }
        ok = run(upsertStatement);
    }
    if (ok) {
        step = "committing";
        ok = run(commitStatement);
    }
    if (ok) return true;

    std::string reason = errorText(db, rc);
    // Some errors end the transaction by themselves; roll back only what is still open.
    if (!sqlite3_get_autocommit(db)) run(rollbackStatement);
    if (!commitFailing)
        Log::error("Could not save preferences to " + filePath + " (" + step + ": " + reason +
                   "); the changes are kept and tried again");
    commitFailing = true;
    return false;
}

// ---- The current store --------------------------------------------------------------------------

PreferenceStore* PreferenceStore::current() { return currentStore; }
void PreferenceStore::makeCurrent() { currentStore = this; }

} // namespace tw
