#pragma once
// The persistent key-value store behind every saved value of the game: 32-bit ints, 32-bit floats
// and strings under string keys, kept in one SQLite table.
//
// Reads come from memory. Writes are kept in memory and reach the file only in commit(), which the
// engine calls once at the end of every frame: the writes of one frame land together in one
// transaction or not at all. A write of the value already held is dropped, so a component that
// stores the same value every frame costs nothing. deleteAll() is recorded too and committed in the
// same transaction as the writes that follow it in that frame.
//
// A file that cannot be opened as a store is moved aside (its name + ".corrupt-" + a time stamp)
// with one line on stderr, and a fresh store is used in its place: nothing is ever deleted. An
// empty file beside a write-ahead log that still holds data is moved aside the same way, and what
// the log holds is read back into the fresh store when the log carries the whole store.
//
// Something that is not a regular file where the store or its side files belong (a named pipe, a
// folder, a device) is never opened: the store then lives in memory for the session, said in one
// line. A store in a place that cannot be written (a read-only folder or file) is opened
// read-only: the save reads as it is, commits say false, and the disk is left as it was.
//
// Values in a file that the store could never have written (an int outside 32 bits, a float beyond
// float range, a value of the wrong kind for its type, a key or string longer than maxValueBytes)
// read as their type's zero, with one line naming the keys; the file keeps them until a write.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tw {

class PreferenceStore {
public:
    using Value = std::variant<int32_t, float, std::string>;
    enum class Type { Int, Float, String };

    // An in-memory store (tests, tools): the same behaviour, nothing on disk.
    PreferenceStore();
    // Opens or creates the store file at `path`; its folder is created when missing.
    explicit PreferenceStore(const std::string& path);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // A missing key, or one holding another type, reads as that type's zero.
    int32_t getInt(const std::string& key) const;
    float getFloat(const std::string& key) const;
    std::string getString(const std::string& key) const;
    bool hasKey(const std::string& key) const;
    std::optional<Value> get(const std::string& key) const;

    void setInt(const std::string& key, int32_t value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);
    void set(const std::string& key, Value value);
    void erase(const std::string& key);
    void deleteAll();

    // Every key and value, sorted by key.
    const std::map<std::string, Value>& entries() const { return values; }

    // Writes what changed since the last commit in one transaction. Returns false (and keeps the
    // changes pending for the next try) when the file refuses the write. Nothing pending: no I/O.
    bool commit();
    bool hasPendingChanges() const { return clearAll || !pending.empty(); }

    static Type typeOf(const Value& v);

    // The store the running game reads and writes (set by the engine that owns it); null when none.
    static PreferenceStore* current();
    void makeCurrent();

    // Where the store was moved aside on open, if it was (for tests and the tool's message).
    const std::string& movedAsidePath() const { return movedAside; }

    // What the store is working on: memory only by choice (the default constructor), its file, its
    // file read-only, or memory only because the file could not be opened.
    enum class Access { Memory, ReadWrite, ReadOnly, Unavailable };
    Access access() const;

    // The longest key or string value, in bytes, the store reads from a file or takes in a write.
    static constexpr std::size_t maxValueBytes = std::size_t{1} << 20;

private:
    // What opening a file found: a usable store, a file that is not a store of ours (moved aside),
    // or a failure that says nothing about the file (locked, no permission), which leaves it alone.
    enum class OpenStatus { Ok, NotAStore, Failed };
    struct OpenResult {
        OpenStatus status = OpenStatus::Ok;
        std::string reason;
    };
    // How tryOpen() treats the file: as the store to write, as a store to read only, or as a
    // scratch copy rebuilt from a write-ahead log, which is read and never set up.
    enum class OpenMode { ReadWrite, ReadOnly, Recovery };

    void open(const std::string& path);
    OpenResult tryOpen(const std::string& path, OpenMode mode);
    // Opens the file only to read it, so a save that cannot be written (`why`) still shows.
    OpenResult openReadOnly(const std::string& path, const std::string& why);
    bool moveAside(const std::string& path, const std::string& reason);
    void fail(const std::string& path, const std::string& reason);
    std::optional<std::map<std::string, Value>> recoverFromLog(const std::string& aside, std::string& why);
    OpenResult load();
    void closeDatabase();
    bool writePending();
    void markChanged(const std::string& key);

    sqlite3* db = nullptr;
    // Prepared once per open; owned by `db`'s lifetime (finalised in closeDatabase()).
    sqlite3_stmt* beginStatement = nullptr;
    sqlite3_stmt* commitStatement = nullptr;
    sqlite3_stmt* rollbackStatement = nullptr;
    sqlite3_stmt* upsertStatement = nullptr;
    sqlite3_stmt* deleteStatement = nullptr;
    sqlite3_stmt* deleteAllStatement = nullptr;

    std::map<std::string, Value> values;
    // Keys written or erased since the last commit; their current state is in `values`.
    std::set<std::string> pending;
    bool clearAll = false;
    // The file this store belongs to; empty for an in-memory store.
    std::string filePath;
    // A file store whose file could not be opened: changes stay pending and commit() says false.
    bool openFailed = false;
    // A file store opened read-only: the same, with the file's values held.
    bool readOnly = false;
    // Set while commits keep failing, so a lasting failure is logged once and not every frame.
    bool commitFailing = false;
    std::string movedAside;
};

} // namespace tw
