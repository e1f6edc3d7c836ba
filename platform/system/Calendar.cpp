/*
 * Converts dates to text and to day counts, and back. parse relies on the day-count pair to reject
 * dates that do not exist: 2023-02-30 comes back as 2023-03-02, which differs.
 */
#include "platform/system/Calendar.h"

#include <cstdio>
#include <ctime>

namespace tw {

CalendarDate Calendar::today() {
    if (fixed) return *fixed;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string Calendar::format(CalendarDate d) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

std::optional<CalendarDate> Calendar::parse(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // A non-digit gives -1, which the range checks below reject for year, month and day alike.
    auto digits = [&](std::size_t from, std::size_t count) -> int {
        int v = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    CalendarDate d{digits(0, 4), digits(5, 2), digits(8, 2)};
    if (d.year < 0 || d.month < 1 || d.month > 12 || d.day < 1) return std::nullopt;
    // A real day of that month: the date survives a trip through the day count unchanged.
    if (fromDayNumber(dayNumber(d)) != d) return std::nullopt;
    return d;
}

// Days from and to the proleptic Gregorian calendar, counted in 400-year eras of 146,097 days.
int64_t Calendar::dayNumber(CalendarDate d) {
    // Years start in March here, so a leap day falls at the end of its year; January and February
    // belong to the year before.
    const int64_t y = static_cast<int64_t>(d.year) - (d.month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negatives are shifted to round down: year -1 lies in era
    // -1.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (d.month + 9) % 12;
    // Days from 1 March to the date: April has mp 1, and 155 / 5 gives the 31 days of March.
    const int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Makes 1970-01-01 day 0: 4 * 146097 + 135080 - 719468.
    return era * 146097 + doe - 719468;
}

CalendarDate Calendar::fromDayNumber(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing. On an era's last day, 146096, this is 145999 / 365,
    // so 399 and not 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0)), m, d};
}

} // namespace tw
