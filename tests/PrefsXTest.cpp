/*
 * Checks how colours and float arrays travel through a preference store: floats become a block of
 * one kind byte plus four bytes each, least significant byte first, and the block is kept as
 * Base64 text under the caller's key. The fixture makes a fresh store current for each of its
 * tests, so the static PrefsX calls land there, and captures log lines so that silent and reported
 * failures can be told apart. Lower-level tests drive the conversion steps directly; these share a
 * static cursor and a four-byte scratch block, which Initialize must set up before a run of
 * copies.
 */
#include "state/PrefsX.h"

#include "platform/log/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "state/Keys.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Compares bit patterns because == on floats is wrong both ways here: NaN never equals itself, and
// -0.0 equals 0.0 although their sign bits differ.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) return false;
    return true;
}

class PrefsXTest : public testing::Test {
protected:
    void SetUp() override {
        // Remembered before the switch, since makeCurrent replaces the process-wide current store
        // and TearDown has to put the old one back.
        previous = tw::PreferenceStore::current();
        store.makeCurrent();
    }
    void TearDown() override {
        // The override is static and would outlive the test, so a big-endian setting left here
        // would leak into later tests.
        PrefsX::bigEndianHostForTests.reset();
        if (previous) previous->makeCurrent();
    }

    tw::PreferenceStore* previous = nullptr;
    tw::PreferenceStore store;
    tw::Log::Capture log;
};

} // namespace

TEST_F(PrefsXTest, ColoursAreStoredAsTheKnownTextsUnderTheCallersKey) {
    struct Case {
        tw::Color colour;
        const char* text;
    };
    // 1.0f is 0x3F800000, stored as 00 00 80 3F. With the leading kind byte 0, four floats make 17
    // bytes, which Base64 turns into 24 characters ending in one '='.
    const Case cases[] = {
        {{1, 1, 1, 1}, "AAAAgD8AAIA/AACAPwAAgD8="},
        {{1, 0.5f, 0, 1}, "AAAAgD8AAAA/AAAAAAAAgD8="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string key = Keys::VehicleWheelsColor(2);
        EXPECT_TRUE(PrefsX::SetColor(key, c.colour));
        EXPECT_EQ(store.getString("VehicleWheelsColor2"), c.text);
        // Both cases write the same key, so the second replaces the first and the count stays at
        // one.
        EXPECT_EQ(store.entries().size(), 1u);
        EXPECT_EQ(PrefsX::GetColor(key), c.colour);
    }

    EXPECT_TRUE(PrefsX::SetFloatArray("empty", {}));
    // An empty array still stores its kind byte, a single zero, which encodes as "AA==". The text
    // is checked because reading a missing key gives an empty array too.
    EXPECT_EQ(store.getString("empty"), "AA==");
    EXPECT_TRUE(PrefsX::GetFloatArray("empty").empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PrefsXTest, FloatArraysComeBackBitForBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Picks values a lossy path would change: negative zero, the smallest denormal, infinity, the
    // lowest finite float and NaN. The differing lengths also go through every Base64 padding
    // case.
    const std::vector<std::vector<float>> arrays = {
        {},
        {0.2f},
        {-0.0f, 1e-45f},
        {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::max(), nan},
        {0.8f, 0.8f, 0.8f, 0.2f, 3.25f, -7.5f, 100.0f},
    };
    for (const auto& floats : arrays) {
        SCOPED_TRACE(floats.size());
        ASSERT_TRUE(PrefsX::SetFloatArray("k", floats));
        // 1 kind byte + 4 per float, in Base64.
        EXPECT_EQ(store.getString("k").size(), (1 + 4 * floats.size() + 2) / 3 * 4);
        EXPECT_TRUE(sameBits(PrefsX::GetFloatArray("k"), floats));
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PrefsXTest, AColourNeedsFourFloatsAndIgnoresTheRest) {
    ASSERT_TRUE(PrefsX::SetFloatArray("six", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(PrefsX::GetColor("six"), (tw::Color{0.1f, 0.2f, 0.3f, 0.4f}));

    ASSERT_TRUE(PrefsX::SetFloatArray("three", {0.1f, 0.2f, 0.3f}));
    // Too few floats and a missing key both yield the all-zero colour without a log line, so a
    // caller can't tell either from a stored transparent black.
    EXPECT_EQ(PrefsX::GetColor("three"), (tw::Color{0, 0, 0, 0}));
    EXPECT_EQ(PrefsX::GetColor("missing"), (tw::Color{0, 0, 0, 0}));
    EXPECT_TRUE(PrefsX::GetFloatArray("missing").empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PrefsXTest, UnusableValuesLogOneLineAndAreLeftAsTheyAre) {
    struct Case {
        const char* what;
        tw::PreferenceStore::Value stored;
        const char* line;
    };
    // Two kinds of failure with separate messages: text that doesn't decode to a kind byte plus
    // whole floats, and a well-formed block whose kind byte isn't 0. Empty text belongs to the
    // first, as it lacks even the kind byte, unlike the "AA==" of an empty array.
    const Case cases[] = {
        // Three bytes: two after the kind byte, not a whole float.
        {"short block", std::string("AAAA"), "Corrupt preference file for K"},
        {"kind byte only, plus one", std::string("AAA="), "Corrupt preference file for K"},
        {"empty text", std::string(""), "Corrupt preference file for K"},
        {"not Base64", std::string("!!!!"), "Corrupt preference file for K"},
        {"Base64 without its fill", std::string("AAAAgD8AAIA/AACAPwAAgD8"), "Corrupt preference file for K"},
        {"an int under the key", int32_t{5}, "Corrupt preference file for K"},
        // Kind 7 (Color) with four floats: the right length, the wrong kind.
        {"colour kind", std::string("BwAAgD8AAIA/AACAPwAAgD8="), "K is not a Float array"},
        {"int kind", std::string("AQEAAAA="), "K is not a Float array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.set("K", c.stored);
        log.clear();
        EXPECT_TRUE(PrefsX::GetFloatArray("K").empty());
        EXPECT_EQ(PrefsX::GetColor("K"), (tw::Color{0, 0, 0, 0}));
        // One line from each of the two reads above; GetColor reports the same message as
        // GetFloatArray and adds none of its own.
        ASSERT_EQ(log.lines().size(), 2u);
        EXPECT_EQ(log.lines()[0], c.line);
        EXPECT_EQ(log.lines()[1], c.line);
        // A failed read must not delete or rewrite the entry, whatever type it holds.
        EXPECT_TRUE(store.get("K") == c.stored);
    }
}

TEST_F(PrefsXTest, AColourThatIsNotFiniteCountsAsNoneAndLogsOnce) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Puts the bad value in the first, second and last component, so checking only some of the
    // four would be noticed.
    const std::vector<float> stored[] = {{nan, 0.5f, 0.5f, 1}, {0.5f, inf, 0.5f, 1}, {0.5f, 0.5f, 0.5f, -inf}};
    for (const std::vector<float>& floats : stored) {
        ASSERT_TRUE(PrefsX::SetFloatArray("K", floats));
        log.clear();
        EXPECT_EQ(PrefsX::GetColor("K"), (tw::Color{0, 0, 0, 0}));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("\"K\""), std::string::npos) << log.lines()[0];
        // The float array itself is read as it is.
        EXPECT_TRUE(sameBits(PrefsX::GetFloatArray("K"), floats));
    }
    // Past the four a colour uses, anything goes.
    ASSERT_TRUE(PrefsX::SetFloatArray("K", {0.1f, 0.2f, 0.3f, 0.4f, nan}));
    log.clear();
    EXPECT_EQ(PrefsX::GetColor("K"), (tw::Color{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PrefsXTest, WithoutAStoreWritesFailAndReadsFindNothing) {
    tw::PreferenceStore* held = tw::PreferenceStore::current();
    {
        // Destroying the store that is current leaves no current store, which is how the test
        // reaches the null state.
        tw::PreferenceStore gone;
        gone.makeCurrent();
    }
    ASSERT_EQ(tw::PreferenceStore::current(), nullptr);
    EXPECT_FALSE(PrefsX::SetColor("c", {1, 1, 1, 1}));
    EXPECT_FALSE(PrefsX::SetFloatArray("f", {1}));
    EXPECT_EQ(PrefsX::GetColor("c"), (tw::Color{0, 0, 0, 0}));
    EXPECT_TRUE(PrefsX::GetFloatArray("f").empty());
    // Made current again by hand because the fixture's store lost that role to the temporary one.
    // Its being empty shows that the failed writes didn't reach it.
    held->makeCurrent();
    EXPECT_TRUE(store.entries().empty());
}

TEST_F(PrefsXTest, ABigEndianHostStoresTheSameText) {
    PrefsX::bigEndianHostForTests = true;
    ASSERT_TRUE(PrefsX::SetColor("c", {1, 0.5f, 0, 1}));
    EXPECT_EQ(store.getString("c"), "AAAAgD8AAAA/AAAAAAAAgD8=");
    // The conversion calls set these offsets from the host order in force, so they are read after
    // a write here and after a read below, where they are back to 0.
    EXPECT_EQ(PrefsX::endianDiff1, 3);
    EXPECT_EQ(PrefsX::endianDiff2, 1);
    // The last float converted was 1.0, laid out most significant byte first as such a host would.
    ASSERT_TRUE(PrefsX::byteBlock.has_value());
    EXPECT_EQ(*PrefsX::byteBlock, (std::array<std::uint8_t, 4>{0x3F, 0x80, 0x00, 0x00}));
    EXPECT_EQ(PrefsX::GetColor("c"), (tw::Color{1, 0.5f, 0, 1}));

    // Text written by either kind of host reads the same on the other.
    store.setString("le", "AAAAgD8AAIA/AACAPwAAgD8=");
    EXPECT_EQ(PrefsX::GetColor("le"), (tw::Color{1, 1, 1, 1}));
    PrefsX::bigEndianHostForTests = false;
    EXPECT_EQ(PrefsX::GetColor("c"), (tw::Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(PrefsX::endianDiff1, 0);
    EXPECT_EQ(PrefsX::endianDiff2, 0);
}

TEST_F(PrefsXTest, FourByteCopiesPutTheLeastSignificantByteFirst) {
    struct Case {
        bool bigEndian;
        std::array<std::uint8_t, 4> host;
    };
    // 0x11223344 as each host holds it in memory.
    const Case cases[] = {{false, {0x44, 0x33, 0x22, 0x11}}, {true, {0x11, 0x22, 0x33, 0x44}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bigEndian ? "big-endian" : "little-endian");
        PrefsX::bigEndianHostForTests = c.bigEndian;
        // Puts the cursor at 1, just past the kind byte, and must come before byteBlock is
        // dereferenced.
        PrefsX::Initialize();
        EXPECT_EQ(PrefsX::idx, 1);
        *PrefsX::byteBlock = c.host;
        // Room for the kind byte and exactly one float. The 0xEE filler shows that the copy leaves
        // byte 0 alone.
        Bytes block(5, 0xEE);
        ASSERT_TRUE(PrefsX::ConvertTo4Bytes(block));
        EXPECT_EQ(block, (Bytes{0xEE, 0x44, 0x33, 0x22, 0x11}));
        EXPECT_EQ(PrefsX::idx, 5);
        // Past the end: nothing copied, nothing moved.
        EXPECT_FALSE(PrefsX::ConvertTo4Bytes(block));
        EXPECT_EQ(PrefsX::idx, 5);

        PrefsX::Initialize();
        // Clears the scratch block, which still holds the host bytes from the write; otherwise the
        // comparison after reading back could pass without any copy.
        PrefsX::byteBlock->fill(0);
        ASSERT_TRUE(PrefsX::ConvertFrom4Bytes(block));
        EXPECT_EQ(*PrefsX::byteBlock, c.host);
        EXPECT_FALSE(PrefsX::ConvertFrom4Bytes(block));
        // With the cursor at the end there are no four bytes left to take, and the result is 0.0f
        // rather than stale scratch contents.
        EXPECT_EQ(PrefsX::ConvertBytesToFloat(block), 0.0f);
    }
}

TEST(PrefsXBase64, MatchesTheStandardAndRejectsWhatIsNotBase64) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    const Case known[] = {{"", ""},
                          {"f", "Zg=="},
                          {"fo", "Zm8="},
                          {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="},
                          {"fooba", "Zm9vYmE="},
                          {"foobar", "Zm9vYmFy"}};
    for (const Case& c : known) {
        const std::string s = c.bytes;
        const Bytes bytes(s.begin(), s.end());
        EXPECT_EQ(PrefsX::encodeBase64(bytes), c.text);
        EXPECT_EQ(PrefsX::decodeBase64(c.text), bytes) << c.text;
    }

    // Every byte value, which reaches '+' and '/' too.
    Bytes all(256);
    // Counting down from 255 starts with FF FE FD, which encodes as "//79"; the group F9 F8 F7
    // further on begins with '+'.
    for (int i = 0; i < 256; ++i)
        all[static_cast<size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    const std::string text = PrefsX::encodeBase64(all);
    EXPECT_NE(text.find('+'), std::string::npos);
    EXPECT_NE(text.find('/'), std::string::npos);
    EXPECT_EQ(PrefsX::decodeBase64(text), all);

    // Covers lengths that aren't a multiple of four, too much padding, padding before the end,
    // whitespace, and the '-' and '_' of the URL-safe alphabet. Rejection is an empty result, the
    // same as decoding "", so callers can't tell the two apart from the bytes alone.
    for (const char* bad :
         {"Zg=", "Zg", "Z===", "====", "Zg==Zg==", "Zm=v", "Zm9*", "Zm9v\n", " Zm9v", "Zm9v-_==", "Zm9=Zm9v"}) {
        EXPECT_TRUE(PrefsX::decodeBase64(bad).empty()) << bad;
    }
}
