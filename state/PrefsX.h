#pragma once
// Packs a colour, or any array of floats, into one string value of the preference store, so the
// truck colours survive a restart. The stored text is the Base64 form of a byte block: one kind
// byte, then each float as 4 bytes, least significant byte first on every host. A colour is a float
// array r, g, b, a (kind Float, not Color).
//
// Not re-entrant: the scratch fields below are shared by every call, and every caller runs on the
// frame-loop thread. Reads and writes go to tw::PreferenceStore::current(); with no current store a
// write says false and a read finds nothing.

#include "platform/core/Color.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PrefsX {
public:
    // The kind byte at the start of a stored block. Only Float is written and read; the other codes
    // are reserved, so never reuse them.
    enum class ArrayType : std::uint8_t {
        Float = 0,
        Int32 = 1,
        Bool = 2,
        String = 3,
        Vector2 = 4,
        Vector3 = 5,
        Quaternion = 6,
        Color = 7,
    };

    PrefsX() = delete;

    // True when stored; false when there is no store or it refused the write.
    static bool SetColor(const std::string& key, const tw::Color& color);
    // (0, 0, 0, 0) when the key is missing, holds fewer than 4 floats or a NaN or infinite one
    // among the 4 (that last logs one line); floats past 4 are ignored.
    static tw::Color GetColor(const std::string& key);
    static bool SetFloatArray(const std::string& key, const std::vector<float>& floats);
    // Empty when the key is missing or its value is unusable (the latter logs one error line).
    static std::vector<float> GetFloatArray(const std::string& key);

    // ---- Scratch state, set up by Initialize() before each encode or decode ----
    // Byte offsets that turn host order into stored order: 0 and 0 on little-endian, 3 and 1 on
    // big-endian.
    static int32_t endianDiff1;
    static int32_t endianDiff2;
    // Write or read position in the block; 1 is just after the kind byte.
    static int32_t idx;
    // The host-order bytes of the float being converted; made on first use and kept.
    static std::optional<std::array<std::uint8_t, 4>> byteBlock;

    // Lets a test run the big-endian path on a little-endian machine (and the other way round):
    // when set, it is taken as the host's order, and floats are laid out in byteBlock that way.
    static std::optional<bool> bigEndianHostForTests;

    // ---- The steps of an encode and a decode (public so tests can drive them one by one) ----
    static void Initialize();
    // Copies byteBlock to block[idx .. idx + 3] in stored order and advances idx by 4. Returns
    // false, touching nothing, when the block has no 4 bytes at idx.
    static bool ConvertTo4Bytes(std::vector<std::uint8_t>& block);
    // The mirror image: block[idx .. idx + 3] into byteBlock in host order; false past the end.
    static bool ConvertFrom4Bytes(const std::vector<std::uint8_t>& block);
    static bool ConvertFloatToBytes(float value, std::vector<std::uint8_t>& block);
    // The next float of the block (0 when the block has no 4 bytes left at idx).
    static float ConvertBytesToFloat(const std::vector<std::uint8_t>& block);
    static void ConvertFromFloat(const std::vector<float>& array, std::size_t i,
                                 std::vector<std::uint8_t>& block);
    static void ConvertToFloat(std::vector<float>& list, const std::vector<std::uint8_t>& block);
    static bool SaveBytes(const std::string& key, const std::vector<std::uint8_t>& block);

    // Standard Base64 (A-Z, a-z, 0-9, '+', '/', '=' fill, no line breaks). Decoding text that is
    // not such Base64 gives an empty result.
    static std::string encodeBase64(const std::vector<std::uint8_t>& bytes);
    static std::vector<std::uint8_t> decodeBase64(std::string_view text);

private:
    template <typename T>
    using FromArrayStep = void (*)(const std::vector<T>& array, std::size_t i,
                                   std::vector<std::uint8_t>& block);
    template <typename T>
    using ToListStep = void (*)(std::vector<T>& list, const std::vector<std::uint8_t>& block);

    template <typename T>
    static bool SetValue(const std::string& key, const std::vector<T>& array, ArrayType kind,
                         int vectorNumber, FromArrayStep<T> convert);
    template <typename T>
    static void GetValue(const std::string& key, std::vector<T>& list, ArrayType kind,
                         int vectorNumber, ToListStep<T> convert);

    static bool hostIsBigEndian();
    static const char* kindName(ArrayType kind);
};
