#pragma once
// The device's local calendar date, and the one text form dates are stored in: "YYYY-MM-DD"
// (ISO 8601), the same on every device whatever its language or region, so a date saved on one
// phone reads back on any other. Tests fix "today" to walk a streak over days.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct CalendarDate {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    bool operator==(const CalendarDate&) const = default;
};

class Calendar {
public:
    // Today in the device's local time zone, or the date fixed by setToday.
    static CalendarDate today();
    // Fixes today (tests); nullopt goes back to the device clock.
    static void setToday(std::optional<CalendarDate> date) { fixed = date; }

    // "YYYY-MM-DD", four-digit year, zero-padded month and day.
    static std::string format(CalendarDate date);
    // Exactly the form of `format` for a real date; anything else is nullopt.
    static std::optional<CalendarDate> parse(std::string_view text);

    // Days since 1970-01-01 (negative before), so differences count whole calendar days.
    static int64_t dayNumber(CalendarDate date);
    static CalendarDate fromDayNumber(int64_t days);

private:
    static inline std::optional<CalendarDate> fixed;
};

} // namespace tw
