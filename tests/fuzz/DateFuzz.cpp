// The two dates the daily reward reads from outside: a world-clock reply (any bytes from the
// network) and the stored date text (any string a save file may hold). Neither may crash or read
// out of range; the reply gives no date or exactly ten characters of it, and a stored date that
// is accepted is exactly the text the game writes for that day.

#include <cstdint>
#include <string>

#include "platform/system/Calendar.h"
#include "services/DailyReward.h"
#include "tests/fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string date = DailyReward::dateOf(text);
    FUZZ_CHECK(date.empty() || date.size() == 10);
    for (const std::string& candidate : {text, date}) {
        auto parsed = tw::Calendar::parse(candidate);
        if (!parsed) continue;
        FUZZ_CHECK(tw::Calendar::format(*parsed) == candidate);
        FUZZ_CHECK(tw::Calendar::fromDayNumber(tw::Calendar::dayNumber(*parsed)) == *parsed);
    }
    return 0;
}
