/*
 * Stores colours and float arrays as Base64 text in the preference store. A block is one kind byte
 * followed by four bytes per float, lowest byte first on either kind of host. SetValue and
 * GetValue walk the block with one conversion step per element. The steps share static state:
 * `idx` is the cursor, `byteBlock` holds the four bytes in transit, and the two offsets set their
 * order. Initialize has to run before each walk, and two walks must not overlap, on two threads
 * for instance.
 */
#include "state/PrefsX.h"

#include "platform/log/Log.h"
#include "platform/prefs/PreferenceStore.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>

int32_t PrefsX::endianDiff1 = 0;
int32_t PrefsX::endianDiff2 = 0;
// Starts at 1 because byte 0 of a block holds the kind.
int32_t PrefsX::idx = 1;
std::optional<std::array<std::uint8_t, 4>> PrefsX::byteBlock;
std::optional<bool> PrefsX::bigEndianHostForTests;

namespace {
constexpr int bytesPerFloat = 4;
} // namespace

// ---- Colours and float arrays -------------------------------------------------------------------

bool PrefsX::SetColor(const std::string& key, const tw::Color& color) {
    return SetFloatArray(key, {color.r, color.g, color.b, color.a});
}

tw::Color PrefsX::GetColor(const std::string& key) {
    std::vector<float> f = GetFloatArray(key);
    // A missing, corrupt or wrong-kind entry arrives as an empty list and gives transparent black.
    // A longer array is accepted, and its first four values are used.
    if (f.size() < 4) return {0, 0, 0, 0};
    // No colour the game writes is NaN or infinite; such a value reaches a material as black or
    // as garbage, so it counts as no colour saved.
    if (!std::all_of(f.begin(), f.begin() + 4, [](float v) { return std::isfinite(v); })) {
        tw::Log::error("Preference \"" + key + "\" holds a colour that is not finite; using none");
        return {0, 0, 0, 0};
    }
    return {f[0], f[1], f[2], f[3]};
}

bool PrefsX::SetFloatArray(const std::string& key, const std::vector<float>& floats) {
    return SetValue<float>(key, floats, ArrayType::Float, 1, &ConvertFromFloat);
}

std::vector<float> PrefsX::GetFloatArray(const std::string& key) {
    std::vector<float> list;
    GetValue<float>(key, list, ArrayType::Float, 1, &ConvertToFloat);
    return list;
}

template <typename T>
bool PrefsX::SetValue(const std::string& key, const std::vector<T>& array, ArrayType kind, int vectorNumber,
                      FromArrayStep<T> convert) {
    // Sized in full beforehand, because the conversion steps write in place and never grow the
    // block. A colour takes 1 + 4 * 1 * 4 = 17 bytes.
    std::vector<std::uint8_t> block(1 + static_cast<std::size_t>(bytesPerFloat * vectorNumber) * array.size());
    block[0] = static_cast<std::uint8_t>(kind);
    // The previous walk left the shared cursor at its own end, so it is reset before the first
    // element.
    Initialize();
    for (std::size_t i = 0; i < array.size(); ++i)
        convert(array, i, block);
    return SaveBytes(key, block);
}

template <typename T>
void PrefsX::GetValue(const std::string& key, std::vector<T>& list, ArrayType kind, int vectorNumber,
                      ToListStep<T> convert) {
    tw::PreferenceStore* store = tw::PreferenceStore::current();
    // An absent key is normal and leaves the list untouched without an error, unlike the corrupt
    // cases below.
    if (!store || !store->hasKey(key)) return;

    std::vector<std::uint8_t> block = decodeBase64(store->getString(key));
    // Signed on purpose: an empty block (L - 1 = -1) fits no element size and counts as corrupt.
    const long long elementBytes = static_cast<long long>(bytesPerFloat) * vectorNumber;
    const long long dataBytes = static_cast<long long>(block.size()) - 1;
    // A 17-byte block has 16 data bytes and passes with four floats; a 16-byte block leaves 15 % 4
    // = 3 and is rejected. Past this check the block holds at least the kind byte, so reading
    // block[0] is in range.
    if (dataBytes % elementBytes != 0) {
        tw::Log::error("Corrupt preference file for " + key);
        return;
    }
    if (block[0] != static_cast<std::uint8_t>(kind)) {
        tw::Log::error(key + " is not a " + kindName(kind) + " array");
        return;
    }
    Initialize();
    // Only the number of elements is counted here; each step moves the shared cursor on by itself.
    for (long long n = dataBytes / elementBytes; n > 0; --n)
        convert(list, block);
}

// ---- Conversion steps ---------------------------------------------------------------------------

bool PrefsX::hostIsBigEndian() { return bigEndianHostForTests.value_or(std::endian::native == std::endian::big); }

void PrefsX::Initialize() {
    if (hostIsBigEndian()) {
        // Offsets 3 and 1 turn the index order 0, 1, 2, 3 used below into 3, 2, 1, 0, which
        // reverses the four bytes.
        endianDiff1 = 3;
        endianDiff2 = 1;
    } else {
        endianDiff1 = 0;
        endianDiff2 = 0;
    }
    if (!byteBlock) byteBlock.emplace();
    idx = 1;
}

bool PrefsX::ConvertTo4Bytes(std::vector<std::uint8_t>& block) {
    if (!byteBlock) byteBlock.emplace();
    // With fewer than four bytes left, neither block nor cursor changes. In a 17-byte block the
    // last position that fits is 13, since 13 + 4 = 17.
    if (idx < 0 || static_cast<std::size_t>(idx) + 4 > block.size()) return false;
    const std::array<std::uint8_t, 4>& b = *byteBlock;
    const auto at = static_cast<std::size_t>(idx);
    // The offsets are 0/0 or 3/1, so every index below stays in 0..3.
    block[at] = b[static_cast<std::size_t>(endianDiff1)];
    block[at + 1] = b[static_cast<std::size_t>(1 + endianDiff2)];
    block[at + 2] = b[static_cast<std::size_t>(2 - endianDiff2)];
    block[at + 3] = b[static_cast<std::size_t>(3 - endianDiff1)];
    idx += 4;
    return true;
}

bool PrefsX::ConvertFrom4Bytes(const std::vector<std::uint8_t>& block) {
    if (!byteBlock) byteBlock.emplace();
    if (idx < 0 || static_cast<std::size_t>(idx) + 4 > block.size()) return false;
    std::array<std::uint8_t, 4>& b = *byteBlock;
    const auto at = static_cast<std::size_t>(idx);
    // Uses the same indices as ConvertTo4Bytes with the two sides swapped, so a value written and
    // read back keeps its bytes. The two must change together.
    b[static_cast<std::size_t>(endianDiff1)] = block[at];
    b[static_cast<std::size_t>(1 + endianDiff2)] = block[at + 1];
    b[static_cast<std::size_t>(2 - endianDiff2)] = block[at + 2];
    b[static_cast<std::size_t>(3 - endianDiff1)] = block[at + 3];
    idx += 4;
    return true;
}

bool PrefsX::ConvertFloatToBytes(float value, std::vector<std::uint8_t>& block) {
    if (!byteBlock) byteBlock.emplace();
    auto bytes = std::bit_cast<std::array<std::uint8_t, 4>>(value);
    // Only differs from the machine's own order when a test pretends to be the other kind of host.
    if (hostIsBigEndian() != (std::endian::native == std::endian::big)) std::reverse(bytes.begin(), bytes.end());
    *byteBlock = bytes;
    // 1.0f has the bits 0x3F800000, so the block receives 00 00 80 3F.
    return ConvertTo4Bytes(block);
}

float PrefsX::ConvertBytesToFloat(const std::vector<std::uint8_t>& block) {
    // Zero stands in for a read past the end; GetValue does not get there, as it derives its count
    // from the block size.
    if (!ConvertFrom4Bytes(block)) return 0.0f;
    std::array<std::uint8_t, 4> bytes = *byteBlock;
    if (hostIsBigEndian() != (std::endian::native == std::endian::big)) std::reverse(bytes.begin(), bytes.end());
    return std::bit_cast<float>(bytes);
}

void PrefsX::ConvertFromFloat(const std::vector<float>& array, std::size_t i, std::vector<std::uint8_t>& block) {
    if (i < array.size()) ConvertFloatToBytes(array[i], block);
}

void PrefsX::ConvertToFloat(std::vector<float>& list, const std::vector<std::uint8_t>& block) {
    list.push_back(ConvertBytesToFloat(block));
}

bool PrefsX::SaveBytes(const std::string& key, const std::vector<std::uint8_t>& block) {
    tw::PreferenceStore* store = tw::PreferenceStore::current();
    if (!store) return false;
    try {
        // Encoding is inside the try as well, so a failed allocation also becomes a false result.
        store->setString(key, encodeBase64(block));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

const char* PrefsX::kindName(ArrayType kind) {
    switch (kind) {
    case ArrayType::Float: return "Float";
    case ArrayType::Int32: return "Int32";
    case ArrayType::Bool: return "Bool";
    case ArrayType::String: return "String";
    case ArrayType::Vector2: return "Vector2";
    case ArrayType::Vector3: return "Vector3";
    case ArrayType::Quaternion: return "Quaternion";
    case ArrayType::Color: return "Color";
    }
    return "unknown";
}

// ---- Base64 -------------------------------------------------------------------------------------

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a Base64 character, or -1 for any other byte.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

std::string PrefsX::encodeBase64(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Rounds up to whole groups of four characters: 17 bytes need (17 + 2) / 3 * 4 = 24.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits, which are cut into four 6-bit values from the top: "Man"
        // becomes "TWFu".
        uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        text += alphabet[(v >> 18) & 63];
        text += alphabet[(v >> 12) & 63];
        text += alphabet[(v >> 6) & 63];
        text += alphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One leftover byte fills two characters, the low four bits of the second being zero, and "=="
    // completes the group: "M" becomes "TQ==".
    if (rest == 1) {
        uint32_t v = uint32_t{bytes[i]} << 16;
        text += alphabet[(v >> 18) & 63];
        text += alphabet[(v >> 12) & 63];
        text += "==";
    } else if (rest == 2) {
        uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
        text += alphabet[(v >> 18) & 63];
        text += alphabet[(v >> 12) & 63];
        text += alphabet[(v >> 6) & 63];
        text += '=';
    }
    return text;
}

std::vector<std::uint8_t> PrefsX::decodeBase64(std::string_view text) {
    // Every malformed text gives an empty result, the same as empty text, and GetValue reports
    // both as corrupt.
    if (text.size() % 4 != 0) return {};
    std::size_t fill = 0;
    // The text has at least four characters here, so looking at the last but one is in range.
    if (!text.empty() && text.back() == '=') fill = text[text.size() - 2] == '=' ? 2 : 1;

    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        uint32_t v = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            // '=' may only stand in the fill positions at the very end.
            const bool fillPosition = last && j >= 4 - fill;
            // A fill character counts as six zero bits to keep the group at 24 bits; anywhere else
            // sextet rejects it.
            const int s = fillPosition ? (text[i + j] == '=' ? 0 : -1) : sextet(text[i + j]);
            if (s < 0) return {};
            v = (v << 6) | static_cast<uint32_t>(s);
        }
        // The last group drops one byte per fill character: "TQ==" gives v = 0x4D0000 and only the
        // byte 0x4D, which is "M".
        bytes.push_back(static_cast<std::uint8_t>(v >> 16));
        if (!last || fill < 2) bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        if (!last || fill < 1) bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return bytes;
}
