#include "platform/core/JsonFile.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

using Json = nlohmann::json;

// "file:line:col" for a byte offset into `text`, counting from 1 as editors do.
std::string placeOf(const std::string& name, const std::string& text, size_t at) {
    at = std::min(at, text.size());
    int line = 1, col = 1;
    for (size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return name + ":" + std::to_string(line) + ":" + std::to_string(col);
}

// The offset of the first bracket that opens level kMostDepth + 1, or npos. Brackets inside
// strings do not count; a malformed text is left for the parser to describe.
size_t tooDeepAt(const std::string& text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > JsonFile::kMostDepth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string::npos;
}

// The library's tree builder, stopping at the first error and keeping where and why: its plain
// parse throws, and for a number out of range says neither where it was nor that it was a number.
class Builder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    explicit Builder(Json& root) : json_sax_dom_parser(root, false) {}

    template <class Exception> bool parse_error(size_t position, const std::string& token, const Exception& ex) {
        failed = true;
        at = position;
        lastToken = token;
        overflow = ex.id == 406;
        reason = ex.what();
        return false;
    }

    bool failed = false, overflow = false;
    size_t at = 0;
    std::string lastToken, reason;
};

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

// The whole file, or false with `error` set.
bool readRegularFile(const std::string& file, std::string& out, std::string& error) {
    // Not blocking: opening a FIFO for reading would otherwise wait for a writer.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = file + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = file + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = file + ": is " + kindOf(st.st_mode) + ", not a regular file";
        return false;
    }
    const std::string tooBig = file + ": larger than " + std::to_string(JsonFile::kMostBytes >> 20) +
                               " MiB, the most a scene, template or script file may take";
    if (static_cast<unsigned long long>(st.st_size) > JsonFile::kMostBytes) {
        error = tooBig;
        return false;
    }
    out.clear();
    out.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = file + ": cannot be read (" + std::strerror(errno) + ")";
            return false;
        }
        if (n == 0) break;
        // The file may grow while it is read.
        if (out.size() + static_cast<size_t>(n) > JsonFile::kMostBytes) {
            error = tooBig;
            return false;
        }
        out.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

} // namespace

std::shared_ptr<const Json> JsonFile::parse(const std::string& text, const std::string& name, std::string& error) {
    try {
        if (size_t deep = tooDeepAt(text); deep != std::string::npos) {
            error = placeOf(name, text, deep) + ": nested deeper than " + std::to_string(kMostDepth) + " levels";
            return nullptr;
        }
        auto doc = std::make_shared<Json>();
        Builder builder(*doc);
        bool ok = Json::sax_parse(text, &builder);
        if (ok && !builder.failed) return doc;
        if (builder.overflow) {
            // The position is just past the number; point at its first character.
            size_t start = builder.at >= builder.lastToken.size() ? builder.at - builder.lastToken.size() : 0;
            error = placeOf(name, text, start) + ": number " + builder.lastToken + " is beyond the range of a number";
            return nullptr;
        }
        std::string what = builder.reason.empty() ? "malformed" : builder.reason;
        if (auto p = what.find("parse error"); p != std::string::npos) what = what.substr(p);
        error = placeOf(name, text, builder.at > 0 ? builder.at - 1 : 0) + ": malformed JSON: " + what;
        return nullptr;
    } catch (const std::bad_alloc&) {
        error = name + ": too big to read (out of memory)";
    } catch (const std::exception& e) {
        error = name + ": cannot be read (" + e.what() + ")";
    }
    return nullptr;
}

std::shared_ptr<const Json> JsonFile::read(const std::string& file, std::string& error) {
    std::string text;
    try {
        if (!readRegularFile(file, text, error)) return nullptr;
    } catch (const std::bad_alloc&) {
        error = file + ": too big to read (out of memory)";
        return nullptr;
    }
    return parse(text, file, error);
}

} // namespace tw
