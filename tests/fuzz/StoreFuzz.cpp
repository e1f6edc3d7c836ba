// The store's value reading: a store file whose rows hold any key, any type code and any SQLite
// value (integers of any size, any REAL, text with any bytes, blobs, nulls), in our table or in
// tables of other shapes; or any bytes at all as the file. Opening must never crash, never lose
// what it read (what a store read, it reads again after a commit of its own) and never lose a file
// it refuses (moved aside, byte for byte).
//
// Input: a first byte whose lowest bit picks raw bytes (the rest is the file as it stands) or rows
// (the rest, taken by FuzzedDataProvider: the table's shape, then rows of key, type code, value).

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "state/PrefsX.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

// Our table first; the others are files a player's device might hold instead.
const char* const shapes[] = {
    "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)",
    "CREATE TABLE preferences (key, type, value)",
    "CREATE TABLE preferences (key TEXT PRIMARY KEY, type TEXT, value REAL)",
    "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL)",
    "CREATE TABLE other (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)",
};

void bindAny(FuzzedDataProvider& in, sqlite3_stmt* st, int column) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: sqlite3_bind_null(st, column); break;
    case 1: sqlite3_bind_int64(st, column, in.ConsumeIntegral<int64_t>()); break;
    case 2: sqlite3_bind_int64(st, column, in.ConsumeIntegralInRange<int64_t>(-3, 3)); break;
    case 3: sqlite3_bind_double(st, column, std::bit_cast<double>(in.ConsumeIntegral<uint64_t>())); break;
    case 4: {
        std::string text = in.ConsumeRandomLengthString(64);
        sqlite3_bind_text(st, column, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        std::string blob = in.ConsumeRandomLengthString(64);
        sqlite3_bind_blob(st, column, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

bool sameEntries(const std::map<std::string, tw::PreferenceStore::Value>& a,
                 const std::map<std::string, tw::PreferenceStore::Value>& b) {
    if (a.size() != b.size()) return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->first != ib->first || ia->second.index() != ib->second.index()) return false;
        if (const float* f = std::get_if<float>(&ia->second)) {
            if (std::bit_cast<uint32_t>(*f) != std::bit_cast<uint32_t>(std::get<float>(ib->second))) return false;
        } else if (ia->second != ib->second) {
            return false;
        }
    }
    return true;
}

// A store file of rows chosen by the input.
void writeRows(FuzzedDataProvider& in, const std::string& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    const char* shape = shapes[in.ConsumeIntegralInRange<size_t>(0, std::size(shapes) - 1)];
    sqlite3_exec(db, shape, nullptr, nullptr, nullptr);
    const bool threeColumns = std::string(shape).find("value") != std::string::npos;
    const char* insert = std::string(shape).find("TABLE other") != std::string::npos
                             ? "INSERT INTO other VALUES (?1, ?2, ?3)"
                             : (threeColumns ? "INSERT INTO preferences VALUES (?1, ?2, ?3)"
                                             : "INSERT INTO preferences VALUES (?1, ?2)");
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, insert, -1, &st, nullptr) == SQLITE_OK) {
        for (int rows = in.ConsumeIntegralInRange<int>(0, 16); rows > 0 && in.remaining_bytes() > 0; --rows) {
            if (in.ConsumeBool()) {
                std::string key = in.ConsumeRandomLengthString(16);
                sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            } else {
                bindAny(in, st, 1);
            }
            if (in.ConsumeBool())
                sqlite3_bind_int64(st, 2, in.ConsumeIntegralInRange<int64_t>(-1, 3));
            else
                bindAny(in, st, 2);
            if (threeColumns) bindAny(in, st, 3);
            sqlite3_step(st); // a row the table refuses (a duplicate or null key) is just not there
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (tw::Log::setEcho(false), true);
    (void)quiet;
    if (size == 0) return 0;
    const std::filesystem::path dir = fuzz::scratch() / "store";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "prefs.db").string();
    const bool raw = (data[0] & 1) != 0;
    if (raw) {
        fuzz::writeScratch("store/prefs.db", data + 1, size - 1);
    } else {
        FuzzedDataProvider in(data + 1, size - 1);
        writeRows(in, file);
    }
    const std::string before = contents(file);

    std::map<std::string, tw::PreferenceStore::Value> first;
    bool committed = false;
    {
        tw::PreferenceStore store(file);
        store.makeCurrent();
        for (const auto& [key, value] : store.entries()) {
            store.getInt(key);
            store.getFloat(key);
            store.getString(key);
            PrefsX::GetFloatArray(key);
            PrefsX::GetColor(key);
        }
        if (!store.movedAsidePath().empty()) FUZZ_CHECK(contents(store.movedAsidePath()) == before);
        store.setInt("FuzzWritten", 1);
        committed = store.commit();
        first = store.entries();
    }
    if (committed) {
        tw::PreferenceStore again(file);
        FUZZ_CHECK(sameEntries(first, again.entries()));
    }
    return 0;
}
