#pragma once
// Times as people and scripts read and write them: ISO 8601.

#include <optional>
#include <string>

#include "Inventory.h"

namespace tervane::inventory {

// The local time to the second with its offset from UTC:
// "2024-05-01T14:02:31+02:00" ("Z" where local time is UTC).
std::string FormatIsoTime(Time t);

// A date ("2024-05-01", its midnight) or a date and time ("2024-05-01T14:02",
// "2024-05-01T14:02:31", also with a space for the T and with fractions of a
// second), in local time unless it ends with "Z" or an offset such as
// "+02:00". Nothing for any other text.
std::optional<Time> ParseIsoTime(const std::string& text);

}  // namespace tervane::inventory
