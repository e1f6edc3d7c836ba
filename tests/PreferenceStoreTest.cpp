#include "platform/prefs/PreferenceStore.h"

#include "platform/log/Log.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Sections: in-memory behaviour; files (persistence, commits, failures); files that are not a
// store; values the store never wrote; a writer killed mid-run.

namespace fs = std::filesystem;
using tw::PreferenceStore;

namespace {

uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs SQL on a file through a connection of its own, the way another process would see it.
void execOn(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Writes SQL through a connection that leaves its write-ahead log behind when it closes, as a
// process killed before its log was folded into the file would.
void execLeavingTheLog(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

std::uintmax_t sizeOf(const fs::path& path) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// Every name in `dir` with its kind and size, to show that nothing there was touched.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::error_code ec;
        const auto status = fs::symlink_status(entry.path(), ec);
        names.push_back(entry.path().filename().string() + " " + std::to_string(static_cast<int>(status.type())) + " " +
                        std::to_string(fs::is_regular_file(status) ? sizeOf(entry.path()) : 0));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whether `name` is `original` + ".corrupt-" + YYYYmmdd-HHMMSS, with "-N" after it when that name
// was taken already.
bool isAsideName(const std::string& name, const std::string& original) {
    const std::string prefix = original + ".corrupt-";
    if (name.rfind(prefix, 0) != 0) return false;
    const std::string stamp = name.substr(prefix.size());
    auto digits = [&stamp](size_t from, size_t count) {
        if (from + count > stamp.size()) return false;
        for (size_t i = from; i < from + count; ++i)
            if (stamp[i] < '0' || stamp[i] > '9') return false;
        return true;
    };
    if (!digits(0, 8) || stamp.size() < 15 || stamp[8] != '-' || !digits(9, 6)) return false;
    if (stamp.size() == 15) return true;
    return stamp[15] == '-' && stamp.size() > 16 && digits(16, stamp.size() - 16);
}

} // namespace

// ---- In memory ----------------------------------------------------------------------------------

TEST(PreferenceStoreMemory, MissingAndMismatchedKeysReadAsZero) {
    PreferenceStore store;
    store.setInt("int", 7);
    store.setFloat("float", 2.5f);
    store.setString("string", "12");

    struct Case {
        const char* key;
        int32_t asInt;
        float asFloat;
        const char* asString;
    };
    const Case cases[] = {
        {"int", 7, 0.0f, ""},
        {"float", 0, 2.5f, ""},
        // A string of digits is still a string: no parsing behind the caller's back.
        {"string", 0, 0.0f, "12"},
        {"missing", 0, 0.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store.getInt(c.key), c.asInt);
        EXPECT_EQ(store.getFloat(c.key), c.asFloat);
        EXPECT_EQ(store.getString(c.key), c.asString);
    }
    EXPECT_FALSE(store.hasKey("missing"));
    EXPECT_FALSE(store.get("missing").has_value());
    ASSERT_TRUE(store.get("float").has_value());
    EXPECT_EQ(PreferenceStore::typeOf(*store.get("float")), PreferenceStore::Type::Float);
}

TEST(PreferenceStoreMemory, OnlyRealChangesArePending) {
    PreferenceStore store;
    store.setInt("i", 1);
    store.setFloat("f", 0.0f);
    store.setString("s", "red");
    ASSERT_TRUE(store.hasPendingChanges());
    ASSERT_TRUE(store.commit());
    ASSERT_FALSE(store.hasPendingChanges());

    struct Case {
        const char* what;
        void (*write)(PreferenceStore&);
        bool changes;
    };
    const Case cases[] = {
        {"same int", [](PreferenceStore& s) { s.setInt("i", 1); }, false},
        {"same float", [](PreferenceStore& s) { s.setFloat("f", 0.0f); }, false},
        {"same string", [](PreferenceStore& s) { s.setString("s", "red"); }, false},
        {"same through set()", [](PreferenceStore& s) { s.set("i", int32_t{1}); }, false},
        {"erase of a missing key", [](PreferenceStore& s) { s.erase("nothing"); }, false},
        {"other int", [](PreferenceStore& s) { s.setInt("i", 2); }, true},
        // Equal as numbers, but another type: readers of the int would now get zero.
        {"float over an int", [](PreferenceStore& s) { s.setFloat("i", 1.0f); }, true},
        // -0 == +0 as numbers, yet it is another value to store.
        {"negative zero", [](PreferenceStore& s) { s.setFloat("f", -0.0f); }, true},
        {"new key", [](PreferenceStore& s) { s.setString("t", ""); }, true},
        {"erase", [](PreferenceStore& s) { s.erase("s"); }, true},
        {"delete all", [](PreferenceStore& s) { s.deleteAll(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreferenceStore fresh;
        fresh.setInt("i", 1);
        fresh.setFloat("f", 0.0f);
        fresh.setString("s", "red");
        ASSERT_TRUE(fresh.commit());
        c.write(fresh);
        EXPECT_EQ(fresh.hasPendingChanges(), c.changes);
    }

    // A NaN held is the same NaN written again, bit for bit.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    store.setFloat("nan", nan);
    ASSERT_TRUE(store.commit());
    store.setFloat("nan", nan);
    EXPECT_FALSE(store.hasPendingChanges());
}

TEST(PreferenceStoreMemory, CurrentIsClearedWhenItsStoreGoes) {
    PreferenceStore* before = PreferenceStore::current();
    {
        PreferenceStore a;
        a.makeCurrent();
        EXPECT_EQ(PreferenceStore::current(), &a);
        {
            PreferenceStore b;
            // b is not current, so its end leaves a in place.
        }
        EXPECT_EQ(PreferenceStore::current(), &a);
    }
    EXPECT_EQ(PreferenceStore::current(), nullptr);
    if (before) before->makeCurrent();
}

// ---- Files --------------------------------------------------------------------------------------

class PreferenceStoreFile : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarnwick-prefs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = dir / "prefs.db";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    fs::path dir;
    fs::path path;
};

TEST_F(PreferenceStoreFile, CommittedValuesSurviveReopenExactly) {
    const float floats[] = {0.1f,
                            -0.0f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::quiet_NaN()};
    const std::string strings[] = {"",
                                   "Str",
                                   "it's \"quoted\"; DROP TABLE preferences; --",
                                   std::string("nul\0inside", 10),
                                   "Çamur yolu ışık",
                                   std::string(100000, 'x')};
    {
        PreferenceStore store(path.string());
        EXPECT_TRUE(store.movedAsidePath().empty());
        store.setInt("min", std::numeric_limits<int32_t>::min());
        store.setInt("max", std::numeric_limits<int32_t>::max());
        for (size_t i = 0; i < std::size(floats); ++i)
            store.setFloat("f" + std::to_string(i), floats[i]);
        for (size_t i = 0; i < std::size(strings); ++i)
            store.setString("s" + std::to_string(i), strings[i]);
        store.setInt(std::string("odd 'key'\0", 10), 5);
        ASSERT_TRUE(store.commit());
    }
    PreferenceStore store(path.string());
    EXPECT_TRUE(store.movedAsidePath().empty());
    EXPECT_EQ(store.getInt("min"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(store.getInt("max"), std::numeric_limits<int32_t>::max());
    for (size_t i = 0; i < std::size(floats); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(store.get("f" + std::to_string(i)).has_value());
        EXPECT_EQ(PreferenceStore::typeOf(*store.get("f" + std::to_string(i))), PreferenceStore::Type::Float);
        if (std::isnan(floats[i]))
            EXPECT_TRUE(std::isnan(store.getFloat("f" + std::to_string(i))));
        else
            EXPECT_EQ(bitsOf(store.getFloat("f" + std::to_string(i))), bitsOf(floats[i]));
    }
    for (size_t i = 0; i < std::size(strings); ++i)
        EXPECT_EQ(store.getString("s" + std::to_string(i)), strings[i]) << i;
    EXPECT_EQ(store.getInt(std::string("odd 'key'\0", 10)), 5);
    EXPECT_EQ(store.entries().size(), 2 + std::size(floats) + std::size(strings) + 1);
    EXPECT_FALSE(store.hasPendingChanges());
}

TEST_F(PreferenceStoreFile, UncommittedWritesAndErasesNeverReachTheFile) {
    {
        PreferenceStore store(path.string());
        store.setInt("GameScore", 100);
        store.setInt("BoughtVehicle1", 1);
        ASSERT_TRUE(store.commit());
        // The next frame's writes, lost with the process before their commit.
        store.setInt("GameScore", 1);
        store.erase("BoughtVehicle1");
        store.setString("ControlMode", "Accel");
    }
    PreferenceStore store(path.string());
    EXPECT_EQ(store.getInt("GameScore"), 100);
    EXPECT_EQ(store.getInt("BoughtVehicle1"), 1);
    EXPECT_FALSE(store.hasKey("ControlMode"));

    store.erase("BoughtVehicle1");
    ASSERT_TRUE(store.commit());
    PreferenceStore again(path.string());
    EXPECT_FALSE(again.hasKey("BoughtVehicle1"));
    EXPECT_EQ(again.getInt("GameScore"), 100);
}

TEST_F(PreferenceStoreFile, DeleteAllAndTheWritesAfterItLandInOneCommit) {
    PreferenceStore store(path.string());
    store.setInt("GameScore", 5000);
    store.setString("ControlMode", "Buttons");
    ASSERT_TRUE(store.commit());
    // Rows the store skips on load (a kind it does not know) go with a delete-all too.
    execOn(path, "INSERT INTO preferences (key, type, value) VALUES ('service.token', 9, x'00')");

    store.deleteAll();
    store.setInt("BoughtVehicle0", 1);
    store.setInt("GameScore", 0);
    EXPECT_EQ(store.getInt("GameScore"), 0);
    EXPECT_FALSE(store.hasKey("ControlMode"));

    // While another connection holds the write lock the commit fails as a whole: the old values
    // stay on disk and everything stays pending.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        tw::Log::Capture log;
        EXPECT_FALSE(store.commit());
        EXPECT_EQ(log.lines().size(), 1u);
    }
    EXPECT_TRUE(store.hasPendingChanges());
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    {
        PreferenceStore onDisk(path.string());
        EXPECT_EQ(onDisk.getInt("GameScore"), 5000);
        EXPECT_EQ(onDisk.getString("ControlMode"), "Buttons");
    }

    ASSERT_TRUE(store.commit());
    EXPECT_FALSE(store.hasPendingChanges());
    PreferenceStore onDisk(path.string());
    EXPECT_EQ(onDisk.entries().size(), 2u);
    EXPECT_EQ(onDisk.getInt("BoughtVehicle0"), 1);
    EXPECT_TRUE(onDisk.hasKey("GameScore"));
    EXPECT_EQ(onDisk.getInt("GameScore"), 0);
}

TEST_F(PreferenceStoreFile, AFrameWithoutChangesTouchesNoFile) {
    PreferenceStore store(path.string());
    store.setInt("GameScore", 10);
    store.setFloat("Sensitivity", 1.0f);
    ASSERT_TRUE(store.commit());

    // Any statement would fail while another connection holds the write lock, so a commit that
    // still succeeds has done no I/O.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    tw::Log::Capture log;
    for (int frame = 0; frame < 3; ++frame) {
        store.setInt("GameScore", 10);
        store.setFloat("Sensitivity", 1.0f);
        EXPECT_TRUE(store.commit());
    }
    EXPECT_TRUE(log.lines().empty());
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST_F(PreferenceStoreFile, AFailedCommitIsLoggedOnceAndRetriedUntilItLands) {
    PreferenceStore store(path.string());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    tw::Log::Capture log;
    for (int frame = 1; frame <= 3; ++frame) {
        store.setInt("GameScore", frame);
        EXPECT_FALSE(store.commit());
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(path.string()), std::string::npos) << log.lines()[0];
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_TRUE(store.commit());
    EXPECT_FALSE(store.hasPendingChanges());
    EXPECT_EQ(PreferenceStore(path.string()).getInt("GameScore"), 3);
}

TEST_F(PreferenceStoreFile, MissingFoldersAreCreatedAndAnEmptyFileIsAFreshStore) {
    const fs::path nested = dir / "a" / "b" / "prefs.db";
    {
        PreferenceStore store(nested.string());
        store.setInt("k", 1);
        ASSERT_TRUE(store.commit());
    }
    EXPECT_EQ(PreferenceStore(nested.string()).getInt("k"), 1);

    // An empty file is what a crash between create and first write leaves: a store, not garbage.
    writeBytes(path, "");
    PreferenceStore store(path.string());
    EXPECT_TRUE(store.movedAsidePath().empty());
    store.setInt("k", 2);
    ASSERT_TRUE(store.commit());
    EXPECT_EQ(PreferenceStore(path.string()).getInt("k"), 2);
}

TEST_F(PreferenceStoreFile, TheLogStaysSmallOverManyCommits) {
    // A near-full phone has room for the save and not much more, so the log beside it must not
    // grow with the number of commits.
    const fs::path log = path.string() + "-wal";
    PreferenceStore store(path.string());
    for (int i = 0; i < 40; ++i)
        store.setString("Key" + std::to_string(i), std::string(200, 'v'));
    ASSERT_TRUE(store.commit());

    std::uintmax_t largest = 0;
    for (int change = 1; change <= 200; ++change) {
        store.setString("VehicleWheelsColor0", "colour " + std::to_string(change));
        ASSERT_TRUE(store.commit());
        largest = std::max(largest, sizeOf(log));
    }
    EXPECT_LE(largest, 64u * 1024u);

    // One big frame grows the log; the frames after it cut it back.
    for (int i = 0; i < 100; ++i)
        store.setString("Big" + std::to_string(i), std::string(3000, 'b'));
    ASSERT_TRUE(store.commit());
    store.setString("VehicleWheelsColor0", "last");
    ASSERT_TRUE(store.commit());
    EXPECT_LE(sizeOf(log), 64u * 1024u);
    EXPECT_EQ(PreferenceStore(path.string()).getString("VehicleWheelsColor0"), "last");
}

// ---- Files that are not a store -----------------------------------------------------------------

TEST_F(PreferenceStoreFile, AnUnreadableFileIsMovedAsideWhole) {
    // A real store with enough rows to span many pages, so cutting it leaves a good header.
    const fs::path good = dir / "good.db";
    {
        PreferenceStore store(good.string());
        for (int i = 0; i < 400; ++i)
            store.setString("key" + std::to_string(i), std::string(300, 'v'));
        ASSERT_TRUE(store.commit());
    }
    const std::string goodBytes = readBytes(good);
    ASSERT_GT(goodBytes.size(), 8u * 4096u);

    const fs::path foreign = dir / "foreign.db";
    execOn(foreign, "CREATE TABLE scores (name TEXT, points INTEGER); INSERT INTO scores VALUES ('a', 1)");
    const fs::path wrongShape = dir / "shape.db";
    execOn(wrongShape, "CREATE TABLE preferences (key TEXT, value TEXT); INSERT INTO preferences "
                       "VALUES ('GameScore', '5')");
    // Our shape but for a declared type on the values: SQLite would turn a saved int into a REAL.
    const fs::path typedValues = dir / "typed.db";
    execOn(typedValues, "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value REAL); "
                        "INSERT INTO preferences VALUES ('GameScore', 0, 5)");

    struct Case {
        const char* what;
        std::string bytes;
        bool withSideFiles;
    };
    std::string garbage(5000, '\0');
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 131 + 7) % 251);
    const Case cases[] = {
        {"garbage", garbage, false},
        {"garbage with side files", garbage, true},
        {"text", "GameScore=100\n", false},
        {"cut to its header", goodBytes.substr(0, 60), false},
        {"cut in the middle", goodBytes.substr(0, goodBytes.size() / 2), false},
        {"another program's database", readBytes(foreign), false},
        {"a preferences table of another shape", readBytes(wrongShape), false},
        {"a preferences table with typed values", readBytes(typedValues), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.bytes);
        if (c.withSideFiles) {
            writeBytes(path.string() + "-wal", "old log");
            writeBytes(path.string() + "-shm", "old index");
        }

        testing::internal::CaptureStderr();
        std::string aside;
        {
            PreferenceStore store(path.string());
            aside = store.movedAsidePath();
            store.setInt("GameScore", 7);
            EXPECT_TRUE(store.commit());
        }
        const std::string err = testing::internal::GetCapturedStderr();

        ASSERT_FALSE(aside.empty());
        EXPECT_TRUE(isAsideName(aside, path.string())) << aside;
        // Compared as a whole, not printed: the bytes are binary.
        const std::string movedBytes = readBytes(aside);
        EXPECT_TRUE(movedBytes == c.bytes)
            << "moved file has " << movedBytes.size() << " bytes, was " << c.bytes.size();
        if (c.withSideFiles) {
            EXPECT_EQ(readBytes(aside + "-wal"), "old log");
            EXPECT_EQ(readBytes(aside + "-shm"), "old index");
        }
        // One line, naming both places.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(path.string() + " "), std::string::npos) << err;
        EXPECT_NE(err.find(aside), std::string::npos) << err;

        // The fresh store in its place is a good one.
        PreferenceStore reopened(path.string());
        EXPECT_TRUE(reopened.movedAsidePath().empty());
        EXPECT_EQ(reopened.getInt("GameScore"), 7);
        EXPECT_EQ(reopened.entries().size(), 1u);
    }

    // Every case above was moved to a name of its own; nothing was overwritten or deleted.
    int moved = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        if (isAsideName(entry.path().string(), path.string())) ++moved;
    EXPECT_EQ(moved, static_cast<int>(std::size(cases)));
}

TEST_F(PreferenceStoreFile, AnEmptyFileBesideALogWithDataKeepsTheLogAndWhatItHolds) {
    struct Case {
        const char* what;
        // Leaves `file` and a log beside it in which GameScore is 4242.
        void (*make)(const fs::path& file);
        int32_t expected;
    };
    const Case cases[] = {
        {"the log holds the whole store",
         [](const fs::path& file) {
             execLeavingTheLog(file, "PRAGMA journal_mode=WAL; CREATE TABLE preferences (key TEXT "
                                     "PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value); INSERT "
                                     "INTO preferences VALUES ('GameScore', 0, 4242)");
         },
         4242},
        // Its other pages were in the file that is gone: nothing whole to read back.
        {"the log holds only the last change",
         [](const fs::path& file) {
             {
                 PreferenceStore store(file.string());
                 store.setInt("GameScore", 10);
                 ASSERT_TRUE(store.commit());
             }
             execLeavingTheLog(file, "UPDATE preferences SET value = 4242 WHERE key = 'GameScore'");
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir / c.what;
        fs::create_directories(folder);
        const fs::path file = folder / "prefs.db";
        c.make(file);
        const std::string log = readBytes(file.string() + "-wal");
        ASSERT_GT(log.size(), 0u);
        writeBytes(file, "");

        testing::internal::CaptureStderr();
        std::string aside;
        {
            PreferenceStore store(file.string());
            aside = store.movedAsidePath();
            EXPECT_EQ(store.access(), PreferenceStore::Access::ReadWrite);
            EXPECT_EQ(store.getInt("GameScore"), c.expected);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        ASSERT_TRUE(isAsideName(aside, file.string())) << aside;
        EXPECT_NE(err.find(aside), std::string::npos) << err;
        // The empty file and its log are kept exactly, whatever could be read from them.
        EXPECT_TRUE(fs::exists(aside));
        EXPECT_EQ(sizeOf(aside), 0u);
        EXPECT_TRUE(readBytes(aside + "-wal") == log);
        // What was recovered is in the new store's file, not only in memory.
        EXPECT_EQ(PreferenceStore(file.string()).getInt("GameScore"), c.expected);
    }
}

TEST_F(PreferenceStoreFile, WhatIsNotARegularFileIsNeverOpenedAndTheStoreLivesInMemory) {
    struct Case {
        const char* what;
        const char* odd; // the name, beside "prefs.db", that is not a regular file
        void (*make)(const fs::path& odd);
    };
    const Case cases[] = {
        {"a named pipe as the store", "prefs.db", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"a named pipe as its log", "prefs.db-wal", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"a folder as the store", "prefs.db", [](const fs::path& p) { fs::create_directory(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir / c.what;
        fs::create_directories(folder);
        const fs::path file = folder / "prefs.db";
        if (std::string(c.odd) != "prefs.db") {
            PreferenceStore store(file.string());
            store.setInt("GameScore", 5);
            ASSERT_TRUE(store.commit());
        }
        c.make(folder / c.odd);
        const std::vector<std::string> before = listing(folder);

        tw::Log::Capture log;
        PreferenceStore store(file.string());
        EXPECT_EQ(store.access(), PreferenceStore::Access::Unavailable);
        EXPECT_TRUE(store.entries().empty());
        store.setInt("GameScore", 6);
        EXPECT_FALSE(store.commit());
        EXPECT_EQ(store.getInt("GameScore"), 6);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find((folder / c.odd).string() + " is "), std::string::npos) << log.lines()[0];
        EXPECT_EQ(listing(folder), before);
    }
}

// ---- Values the store never wrote ---------------------------------------------------------------

TEST_F(PreferenceStoreFile, AKeyStoredAsABlobNeverShadowsTheTextKeyTheGameWrites) {
    {
        PreferenceStore store(path.string());
        store.setInt("GameScore", 5);
        ASSERT_TRUE(store.commit());
    }
    // The same bytes as a blob are another key to SQLite, in a later row.
    execOn(path, "INSERT INTO preferences VALUES (CAST('GameScore' AS BLOB), 0, 9)");
    {
        PreferenceStore store(path.string());
        EXPECT_EQ(store.getInt("GameScore"), 5);
        store.setInt("GameScore", 7);
        ASSERT_TRUE(store.commit());
    }
    EXPECT_EQ(PreferenceStore(path.string()).getInt("GameScore"), 7);
}

TEST_F(PreferenceStoreFile, ValuesOutOfTheirTypesRangeReadAsZeroAndStayInTheFile) {
    {
        PreferenceStore store(path.string());
        store.setInt("Plain", 3);
        ASSERT_TRUE(store.commit());
    }
    struct Case {
        const char* key;
        const char* sqlValue; // with the type code in front: "0, 4294967301"
        PreferenceStore::Value expected;
        bool misfit;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"Wrapped", "0, 4294967301", int32_t{0}, true},
        {"Negative", "0, -2147483649", int32_t{0}, true},
        {"IntAsText", "0, '12'", int32_t{0}, true},
        {"IntAsReal", "0, 5.5", int32_t{0}, true},
        {"IntAsHugeReal", "0, 1e30", int32_t{0}, true},
        {"Huge", "1, 1e300", 0.0f, true},
        {"HugeNegative", "1, -1e300", 0.0f, true},
        {"FloatAsText", "1, 'abc'", 0.0f, true},
        // What the store writes itself, or could have: read as it is.
        {"IntMin", "0, -2147483648", std::numeric_limits<int32_t>::min(), false},
        {"Infinite", "1, 9e999", inf, false},
        {"FloatLimit", "1, 3.4028234663852886e38", std::numeric_limits<float>::max(), false},
        {"Tenth", "1, 0.1", 0.1f, false},
        {"Large", "1, 1e30", 1e30f, false},
        {"FloatAsInt", "1, 2", 2.0f, false},
    };
    for (const Case& c : cases)
        execOn(path,
               std::string("INSERT INTO preferences (key, type, value) VALUES ('") + c.key + "', " + c.sqlValue + ")");

    tw::Log::Capture log;
    PreferenceStore store(path.string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(store.get(c.key).has_value());
        const PreferenceStore::Value v = *store.get(c.key);
        EXPECT_EQ(PreferenceStore::typeOf(v), PreferenceStore::typeOf(c.expected));
        if (const float* f = std::get_if<float>(&v))
            EXPECT_EQ(bitsOf(*f), bitsOf(std::get<float>(c.expected)));
        else
            EXPECT_TRUE(v == c.expected);
    }
    EXPECT_EQ(store.getInt("Plain"), 3);
    ASSERT_EQ(log.lines().size(), 1u);
    for (const Case& c : cases)
        EXPECT_EQ(log.lines()[0].find(std::string(" ") + c.key + " ") != std::string::npos, c.misfit)
            << c.key << ": " << log.lines()[0];

    // Reading them changed nothing in the file; a commit of another key leaves them too.
    store.setInt("Plain", 4);
    ASSERT_TRUE(store.commit());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM preferences WHERE key = 'Wrapped'", -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(statement, 0), 4294967301LL);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST_F(PreferenceStoreFile, KeysAndStringsPastTheSizeCapAreNeitherReadNorTaken) {
    const std::string huge(PreferenceStore::maxValueBytes + 1, 'x');
    {
        PreferenceStore store(path.string());
        store.setInt("Before", 1);
        ASSERT_TRUE(store.commit());
    }
    // Written after "Before" and before "After", so reading has to step over them.
    execOn(path, "INSERT INTO preferences (key, type, value) VALUES ('HugeValue', 2, '" + huge + "'), ('" + huge +
                     "', 0, 7), ('After', 0, 2)");

    tw::Log::Capture log;
    PreferenceStore store(path.string());
    EXPECT_EQ(store.access(), PreferenceStore::Access::ReadWrite);
    EXPECT_EQ(store.getInt("Before"), 1);
    EXPECT_EQ(store.getInt("After"), 2);
    EXPECT_TRUE(store.hasKey("HugeValue"));
    EXPECT_EQ(store.getString("HugeValue"), "");
    EXPECT_EQ(store.entries().size(), 3u);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_NE(log.lines()[0].find("skipped 1 entries too big"), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[1].find("HugeValue"), std::string::npos) << log.lines()[1];

    // The same sizes are refused when written, so nothing is kept that could not be read back.
    log.clear();
    store.setString("TooLong", huge);
    store.setInt(huge, 1);
    EXPECT_FALSE(store.hasKey("TooLong"));
    EXPECT_FALSE(store.hasKey(huge));
    EXPECT_FALSE(store.hasPendingChanges());
    EXPECT_EQ(log.lines().size(), 2u);
    const std::string longest(PreferenceStore::maxValueBytes, 'y');
    store.setString("Longest", longest);
    ASSERT_TRUE(store.commit());
    EXPECT_EQ(PreferenceStore(path.string()).getString("Longest"), longest);
}

// ---- A writer killed mid-run --------------------------------------------------------------------

namespace {

constexpr int keysPerFrame = 6;

// The child: frame after frame, writes every key with the frame number, commits, then tells the
// parent which frame is committed. Runs until it is killed.
[[noreturn]] void runWriter(const std::string& path, int reportFd) {
    PreferenceStore store(path);
    for (int32_t frame = 1; frame < 100000000; ++frame) {
        for (int k = 0; k < keysPerFrame; ++k)
            store.setInt("key" + std::to_string(k), frame);
        store.setFloat("float", static_cast<float>(frame));
        store.setString("text", std::to_string(frame));
        if (!store.commit()) _exit(3);
        if (write(reportFd, &frame, sizeof frame) != sizeof frame) _exit(4);
    }
    _exit(0);
}

// Reads whatever the pipe holds now (or until EOF when `toEnd`), keeping the last whole report.
void drainReports(int fd, std::string& buffer, int32_t& lastReported, bool toEnd) {
    char chunk[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (!toEnd && poll(&p, 1, 0) <= 0) return;
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return;
        buffer.append(chunk, static_cast<size_t>(n));
        size_t whole = buffer.size() / sizeof(int32_t) * sizeof(int32_t);
        if (whole > 0) std::memcpy(&lastReported, buffer.data() + whole - sizeof(int32_t), sizeof(int32_t));
        buffer.erase(0, whole);
    }
}

} // namespace

TEST_F(PreferenceStoreFile, AKilledWriterLosesNoCommittedFrameAndLeavesNoFrameInPart) {
    std::mt19937 random(static_cast<unsigned>(testing::UnitTest::GetInstance()->random_seed()) + 1u);
    const int delaysMs[] = {0, 4, 15, 40, 120};
    for (int round = 0; round < static_cast<int>(std::size(delaysMs)); ++round) {
        const int delayMs = delaysMs[round] + static_cast<int>(random() % 7);
        SCOPED_TRACE("kill " + std::to_string(delayMs) + " ms after the first commit");
        const fs::path file = dir / ("crash" + std::to_string(round) + ".db");

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            runWriter(file.string(), fds[1]);
        }
        close(fds[1]);

        std::string buffer;
        int32_t lastReported = 0;
        // Wait for the first commit, so every kill lands while frames are being written.
        while (lastReported == 0) {
            pollfd p{fds[0], POLLIN, 0};
            ASSERT_GT(poll(&p, 1, 10000), 0) << "the writer never committed";
            drainReports(fds[0], buffer, lastReported, false);
        }
        const auto killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
        while (std::chrono::steady_clock::now() < killAt) {
            drainReports(fds[0], buffer, lastReported, false);
            pollfd p{fds[0], POLLIN, 0};
            poll(&p, 1, 1);
        }
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        drainReports(fds[0], buffer, lastReported, true);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended by itself, status " << status;

        PreferenceStore store(file.string());
        EXPECT_TRUE(store.movedAsidePath().empty());
        const int32_t frame = store.getInt("key0");
        for (int k = 1; k < keysPerFrame; ++k)
            EXPECT_EQ(store.getInt("key" + std::to_string(k)), frame) << "key" << k;
        EXPECT_EQ(store.getFloat("float"), static_cast<float>(frame));
        EXPECT_EQ(store.getString("text"), std::to_string(frame));
        // The frame reported last is on disk; at most the one committed before its report could go
        // out is past it.
        EXPECT_GE(frame, lastReported);
        EXPECT_LE(frame, lastReported + 1);
    }
}
