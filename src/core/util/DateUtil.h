#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/Date.h"
#include "core/util/LooseJson.h"

namespace meterly::DateUtil {

// ISO 8601 internet date-time with or without fractional seconds (any number of fraction
// digits); empty text or a date without time gives absent.
std::optional<Date> parseISO(std::optional<std::string_view> text);

// The one time reader of outside JSON: ISO text, epoch seconds or milliseconds (above 1e12),
// numeric text, or an object whose "seconds" holds epoch seconds. Values not above 0: absent.
std::optional<Date> parseFlexible(const Json* value);
inline std::optional<Date> parseFlexible(const Json& value) { return parseFlexible(&value); }

Date startOfMonthUTC(Date date);
Date startOfNextMonthUTC(Date date);

// Date formatting with a pattern of the usual date-format letters (y, M, d, H, m, s; runs of the
// same letter give the width, e.g. "yyyy/MM/dd", "M/d HH:mm"); other characters are literal.
std::string formatLocal(Date date, std::string_view pattern);  // the local time zone
std::string formatUTC(Date date, std::string_view pattern);
std::string formatInZone(Date date, std::string_view pattern, int utcOffsetSeconds);

// ISO 8601 internet date-time in UTC without fractions: 2026-01-05T08:30:00Z.
std::string iso8601UTC(Date date);

// Whether two dates fall on the same day of the local calendar.
bool isSameLocalDay(Date a, Date b);

}  // namespace meterly::DateUtil
