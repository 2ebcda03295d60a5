#pragma once

// Statements' column lists and parameters built from the field table, so
// that a statement over every field names each one once, in table order.

#include "table/ContactFields.h"

#include <string>

namespace ardelo::fieldsql {

// The fields' columns from `first` on, joined by ", ", each between `quote`
// characters when one is given (the server's identifiers keep their case
// only quoted).
inline std::string columns(int first = kIdField, const char* quote = "")
{
    std::string list;
    for (int field = first; field < kContactFieldCount; ++field) {
        if (!list.empty())
            list += ", ";
        list += quote;
        list += kContactFields[field].name;
        list += quote;
    }
    return list;
}

// `count` numbered parameters from `from` on: "?1, ?2" (SQLite) or "$1, $2" (the server).
inline std::string parameters(char mark, int from, int count)
{
    std::string list;
    for (int number = from; number < from + count; ++number) {
        if (!list.empty())
            list += ", ";
        list += mark;
        list += std::to_string(number);
    }
    return list;
}

} // namespace ardelo::fieldsql
