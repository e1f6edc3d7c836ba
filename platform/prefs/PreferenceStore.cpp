#include "platform/prefs/PreferenceStore.h"

// Sections: value helpers; construction and opening (checks, moving a bad file aside); loading;
// reads and writes in memory; commit; the current store.

#include "platform/core/Log.h"

#include <sqlite3.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>

namespace tw {

namespace fs = std::filesystem;

namespace {

// One table; `type` says which of the three kinds `value` holds, so a float that happens to be
// whole still reads back as a float. Floats are kept as REAL (exact for every 32-bit float).
constexpr const char* createTableSql =
    "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)";
constexpr const char* upsertSql =
    "INSERT INTO preferences (key, type, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* deleteSql = "DELETE FROM preferences WHERE key = ?1";
constexpr const char* deleteAllSql = "DELETE FROM preferences";
constexpr const char* selectAllSql = "SELECT key, type, value FROM preferences";

// Type codes of the `type` column; never renumber them, files on players' devices use them.
constexpr int typeCodeInt = 0;
constexpr int typeCodeFloat = 1;
constexpr int typeCodeString = 2;

// A store that waits this long for another connection's write lock before the commit gives up
// (and is retried next frame). Short, because it stalls the frame.
constexpr int busyTimeoutMs = 50;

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

} // namespace

// ---- Construction and opening -------------------------------------------------------------------

PreferenceStore::PreferenceStore() = default;

PreferenceStore::PreferenceStore(const std::string& path) : filePath(path) { open(path); }

PreferenceStore::~PreferenceStore() {
    if (currentStore == this) currentStore = nullptr;
    closeDatabase();
}

void PreferenceStore::closeDatabase() {
    for (sqlite3_stmt** statement : {&beginStatement, &commitStatement, &rollbackStatement,
                                     &upsertStatement, &deleteStatement, &deleteAllStatement}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    if (db) sqlite3_close(db);
    db = nullptr;
}

void PreferenceStore::open(const std::string& path) {
    std::error_code ec;
    fs::path folder = fs::path(path).parent_path();
    // A failure here shows up as SQLite's own "unable to open" below, with the path in it.
    if (!folder.empty()) fs::create_directories(folder, ec);

    OpenResult result = tryOpen(path);
    if (result.status == OpenStatus::Ok) return;
    closeDatabase();
    values.clear();

    if (result.status == OpenStatus::NotAStore) {
        std::string base = path + ".corrupt-" + timeStamp();
        std::string aside = base;
        for (int n = 2; exists(aside); ++n)
            aside = base + "-" + std::to_string(n);

        fs::rename(path, aside, ec);
        if (ec) {
            Log::error("Preference store " + path + " is not readable (" + result.reason +
                       ") and could not be moved aside (" + ec.message() +
                       "); changes stay in memory this session");
            openFailed = true;
            return;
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
            Log::error("Preference store " + path + " was moved to " + aside + " (" +
                       result.reason + ") but " + sideFailure +
                       "; changes stay in memory this session");
            openFailed = true;
            return;
        }
        std::fprintf(stderr,
                     "Preference store %s is not readable (%s); moved it to %s and started a fresh "
                     "store\n",
                     path.c_str(), result.reason.c_str(), aside.c_str());

        result = tryOpen(path);
        if (result.status == OpenStatus::Ok) return;
        closeDatabase();
        values.clear();
    }

    Log::error("Cannot open the preference store " + path + ": " + result.reason +
               "; changes stay in memory this session");
    openFailed = true;
}

PreferenceStore::OpenResult PreferenceStore::tryOpen(const std::string& path) {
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
            const unsigned char* text =
                rc == SQLITE_ROW ? sqlite3_column_text(statement, 0) : nullptr;
            if (row) *row = text ? reinterpret_cast<const char*>(text) : "";
            rc = SQLITE_OK;
        }
        sqlite3_finalize(statement);
        return rc;
    };

    // Bytes that are plainly no database never reach SQLite, so it cannot touch them or the side
    // files next to them before they are moved aside.
    if (std::string reason = headerProblem(path); !reason.empty())
        return {OpenStatus::NotAStore, reason};

    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return fail(rc, "open");
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // Until the file has passed every check nothing may be written to it, and closing the
    // connection must not fold a write-ahead log into a file that is about to be moved aside.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    // A cut-off or damaged file can still have a good header; the quick check walks every page.
    std::string check;
    rc = query("PRAGMA quick_check", &check);
    if (rc != SQLITE_OK) return fail(rc, "checking the file");
    if (check != "ok") return {OpenStatus::NotAStore, "damaged: " + check};

    // Our table, or an empty database we may set up. Any other database is someone else's.
    std::string tables;
    std::string ours;
    rc = query("SELECT count(*) FROM sqlite_master WHERE type = 'table'", &tables);
    if (rc == SQLITE_OK)
        rc = query(
            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'preferences'",
            &ours);
    if (rc != SQLITE_OK) return fail(rc, "reading the schema");
    const bool fresh = tables == "0";
    if (!fresh && ours == "0")
        return {OpenStatus::NotAStore, "a database without a preferences table"};

    auto setUp = [&]() -> OpenResult {
        std::string mode;
        int code = query("PRAGMA journal_mode=WAL", &mode);
        if (code != SQLITE_OK) return fail(code, "setting up");
        if (mode != "wal")
            Log::warning("Preference store " + path + " cannot use a write-ahead log; using " +
                         mode);
        code = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        if (code == SQLITE_OK && fresh)
            code = sqlite3_exec(db, createTableSql, nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) return fail(code, "setting up");
        return {};
    };
    if (fresh) {
        if (OpenResult result = setUp(); result.status != OpenStatus::Ok) return result;
    }

    // Preparing the writes checks the table's shape too: the upsert needs `key` to be unique.
    struct Prepared {
        sqlite3_stmt** statement;
        const char* sql;
    };
    const Prepared prepared[] = {
        {&beginStatement, "BEGIN IMMEDIATE"}, {&commitStatement, "COMMIT"},
        {&rollbackStatement, "ROLLBACK"},     {&upsertStatement, upsertSql},
        {&deleteStatement, deleteSql},        {&deleteAllStatement, deleteAllSql},
    };
    for (const Prepared& p : prepared) {
        rc = sqlite3_prepare_v3(db, p.sql, -1, SQLITE_PREPARE_PERSISTENT, p.statement, nullptr);
        if (rc == SQLITE_ERROR)
            return {OpenStatus::NotAStore,
                    "a preferences table of another shape: " + errorText(db, rc)};
        if (rc != SQLITE_OK) return fail(rc, "preparing");
    }

    if (OpenResult result = load(); result.status != OpenStatus::Ok) return result;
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
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, selectAllSql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        OpenResult result{meansNotAStore(rc) || rc == SQLITE_ERROR ? OpenStatus::NotAStore
                                                                   : OpenStatus::Failed,
                          "reading the values: " + errorText(db, rc)};
        sqlite3_finalize(statement);
        return result;
    }
    int skipped = 0;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const unsigned char* keyText = sqlite3_column_text(statement, 0);
        if (!keyText) {
            ++skipped;
            continue;
        }
        std::string key(reinterpret_cast<const char*>(keyText),
                        static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
        switch (sqlite3_column_int(statement, 1)) {
        case typeCodeInt:
            values[key] = static_cast<int32_t>(sqlite3_column_int(statement, 2));
            break;
        case typeCodeFloat:
            // SQLite keeps a NaN as NULL; read it back as a NaN rather than as zero.
            values[key] = sqlite3_column_type(statement, 2) == SQLITE_NULL
                              ? std::numeric_limits<float>::quiet_NaN()
                              : static_cast<float>(sqlite3_column_double(statement, 2));
            break;
        case typeCodeString: {
            const unsigned char* text = sqlite3_column_text(statement, 2);
            values[key] = text
                              ? std::string(reinterpret_cast<const char*>(text),
                                            static_cast<size_t>(sqlite3_column_bytes(statement, 2)))
                              : std::string();
            break;
        }
        default: ++skipped; break;
        }
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) {
        values.clear();
        return {meansNotAStore(rc) ? OpenStatus::NotAStore : OpenStatus::Failed,
                "reading the values: " + errorText(db, rc)};
    }
    // Rows we cannot read stay in the file untouched (a delete-all still removes them).
    if (skipped > 0)
        Log::warning("Preference store " + filePath + ": skipped " + std::to_string(skipped) +
                     " entries of an unknown kind");
    return {};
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
    if (!db) {
        // A file store without its file keeps everything pending: nothing of it is saved.
        if (openFailed) return false;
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
            sqlite3_bind_text(deleteStatement, 1, key->data(), static_cast<int>(key->size()),
                              SQLITE_STATIC);
            ok = run(deleteStatement);
            continue;
        }
        sqlite3_bind_text(upsertStatement, 1, key->data(), static_cast<int>(key->size()),
                          SQLITE_STATIC);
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
            sqlite3_bind_text(upsertStatement, 3, s.data(), static_cast<int>(s.size()),
                              SQLITE_STATIC);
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
