// Colour and float-array packing: arbitrary stored text must decode to a list or to nothing, and
// what is packed must unpack to the same bits, on either byte order.
//
// Input: one flags byte (bit 0: pretend to be a big-endian host), then bytes taken both as the
// stored text of a key and as the floats and bytes of a round trip.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "state/PrefsX.h"
#include "tests/fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (tw::Log::setEcho(false), true);
    (void)quiet;
    if (size == 0) return 0;
    PrefsX::bigEndianHostForTests = (data[0] & 1) != 0;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;

    tw::PreferenceStore store;
    store.makeCurrent();

    // Stored text as a save file may hold it.
    const std::string text(reinterpret_cast<const char*>(rest), restSize);
    store.setString("Stored", text);
    std::vector<float> read = PrefsX::GetFloatArray("Stored");
    tw::Color colour = PrefsX::GetColor("Stored");
    if (read.size() < 4) FUZZ_CHECK(colour.r == 0 && colour.g == 0 && colour.b == 0 && colour.a == 0);

    // Base64 both ways.
    const std::vector<uint8_t> bytes(rest, rest + restSize);
    FUZZ_CHECK(PrefsX::decodeBase64(PrefsX::encodeBase64(bytes)) == bytes);
    PrefsX::decodeBase64(text);

    // Floats (NaNs and infinities included) keep their bits through the store.
    std::vector<float> floats(restSize / 4);
    if (!floats.empty()) std::memcpy(floats.data(), rest, floats.size() * 4);
    FUZZ_CHECK(PrefsX::SetFloatArray("Packed", floats));
    std::vector<float> back = PrefsX::GetFloatArray("Packed");
    FUZZ_CHECK(back.size() == floats.size());
    FUZZ_CHECK(back.empty() || std::memcmp(back.data(), floats.data(), floats.size() * 4) == 0);
    if (floats.size() >= 4) {
        tw::Color c{floats[0], floats[1], floats[2], floats[3]};
        FUZZ_CHECK(PrefsX::SetColor("Colour", c));
        tw::Color got = PrefsX::GetColor("Colour");
        // A colour that is not finite reads as none saved.
        if (std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a))
            FUZZ_CHECK(std::memcmp(&got, &c, sizeof c) == 0);
        else
            FUZZ_CHECK(got == tw::Color{});
    }
    PrefsX::bigEndianHostForTests.reset();
    return 0;
}
