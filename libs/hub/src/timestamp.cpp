/*
 * Turns a text such as "2024-03-01T12:30:00+02:00" into seconds since 1970-01-01 UTC. The text is
 * split at its T; the date gives three numbers, and the time gives two or three once its Z or
 * offset is taken off. Months, days and hours are not held to calendar ranges, so the arithmetic
 * runs in 128 bits and the range is checked once, on the final sum.
 */
#include <limits>

#include "digits.hpp"
#include "ortle/hub/session.hpp"

namespace ortle::hub {
namespace {

__extension__ typedef __int128 Wide;

std::optional<Wide> read_part(std::string_view text) {
    // Bounding a field by the int64 maximum keeps the later products, such as days times 86400,
    // far inside 128 bits.
    const auto value = detail::read_decimal(text, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    if (!value) return std::nullopt;
    return static_cast<Wide>(*value);
}

// The next piece of `text` up to `separator` (all of it when there is none); none at the end.
std::optional<std::string_view> next_piece(std::string_view& text, bool& ended, char separator) {
    // `ended` tells an empty last piece from no piece at all: "12:" gives "12", then "", then
    // none.
    if (ended) return std::nullopt;
    const auto at = text.find(separator);
    const std::string_view piece = text.substr(0, at);
    if (at == std::string_view::npos) ended = true;
    else text.remove_prefix(at + 1);
    return piece;
}

// Days from 1970-01-01 to the civil date in the proleptic Gregorian calendar (years counted from
// March). Wide enough that no field of any size overflows.
Wide days_from_civil(Wide y, Wide m, Wide d) {
    y -= m <= 2 ? 1 : 0;
    // Integer division rounds toward zero, so a negative year is shifted first. January of year 0
    // has y = -1 here, which gives era -400 / 400 = -1 and yoe 399.
    const Wide era = (y >= 0 ? y : y - 399) / 400;
    const Wide yoe = y - era * 400;
    const Wide doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const Wide doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080, so the sum is 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// "hh:mm" of an offset: hours 00–23 and minutes 00–59, two digits each.
std::optional<Wide> offset_seconds(std::string_view text) {
    const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (text.size() != 5 || !digit(0) || !digit(1) || text[2] != ':' || !digit(3) || !digit(4)) return std::nullopt;
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    if (hours > 23 || minutes > 59) return std::nullopt;
    return static_cast<Wide>(hours * 3600 + minutes * 60);
}

}  // namespace

std::optional<std::int64_t> read_timestamp(std::string_view text) {
    const auto t = text.find('T');
    if (t == std::string_view::npos) return std::nullopt;
    std::string_view date = text.substr(0, t);
    std::string_view time = text.substr(t + 1);

    bool date_ended = false;
    Wide ymd[3];
    for (Wide& field : ymd) {
        const auto piece = next_piece(date, date_ended, '-');
        if (!piece) return std::nullopt;
        const auto value = read_part(*piece);
        if (!value) return std::nullopt;
        field = *value;
    }

    while (!time.empty() && time.back() == 'Z') time.remove_suffix(1);
    Wide offset = 0;
    // The date is already split off, so a minus found here can't be one of its hyphens. The offset
    // must leave `time` before it is cut at the colons, as it has a colon of its own.
    if (const auto sign = time.find_first_of("+-"); sign != std::string_view::npos) {
        const auto seconds = offset_seconds(time.substr(sign + 1));
        if (!seconds) return std::nullopt;
        offset = time[sign] == '+' ? *seconds : -*seconds;
        time = time.substr(0, sign);
    }
    bool time_ended = false;
    const auto hour_text = next_piece(time, time_ended, ':');
    const auto minute_text = next_piece(time, time_ended, ':');
    if (!hour_text || !minute_text) return std::nullopt;
    const auto hour = read_part(*hour_text);
    const auto minute = read_part(*minute_text);
    if (!hour || !minute) return std::nullopt;
    Wide seconds = 0;
    if (const auto seconds_text = next_piece(time, time_ended, ':')) {
        // A fraction is dropped, so "07.9" counts as 7. Seconds are optional: without them, or
        // when they can't be read, 0 is used.
        seconds = read_part(seconds_text->substr(0, seconds_text->find('.'))).value_or(0);
    }

    const Wide result = days_from_civil(ymd[0], ymd[1], ymd[2]) * 86400 + *hour * 3600 + *minute * 60 + seconds - offset;
    // Compared while still 128 bits wide, because after the cast an overflow could no longer be
    // seen.
    if (result < std::numeric_limits<std::int64_t>::min() || result > std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(result);
}

}  // namespace ortle::hub
