#pragma once

// Statements' column lists and parameters built from the field table, so
// that a statement over every field names each one once, in table order.

#include "table/ContactFields.h"

#include <string>
#include <utility>

namespace ardelo::fieldsql {

// A statement's text spelled from the field table, built once as the
// program starts and kept for its life. It reads as the text itself
// wherever a statement is run (the statement caches key by the text), so
// it is made from and read as text implicitly.
class Statement {
public:
    Statement(std::string text)
        : m_text(std::move(text))
    {
    }
    operator const char*() const { return m_text.c_str(); }

private:
    std::string m_text;
};

// A column's name between double quotes, as the server keeps its case.
// Appended piece by piece: GCC 12 warns (-Wrestrict) where "\"" + std::string
// is inlined.
inline std::string quoted(const char* name)
{
    std::string text(1, '"');
    text += name;
    text += '"';
    return text;
}

// What `spell` makes of each field in [first, end), joined by `separator`.
template <typename Spell>
std::string eachField(int first, int end, Spell spell, const char* separator = ", ")
{
    std::string list;
    for (int field = first; field < end; ++field) {
        if (field != first)
            list += separator;
        list += spell(kContactFields[field]);
    }
    return list;
}

// The columns of the fields in [first, end), joined by ", ", each between
// `quote` characters when one is given (the server's identifiers keep their
// case only quoted).
inline std::string columns(int first, int end, const char* quote)
{
    return eachField(first, end, [quote](const FieldDef& field) { return std::string(quote) + field.name + quote; });
}

// The fields' columns from `first` on.
inline std::string columns(int first = kIdField, const char* quote = "")
{
    return columns(first, kContactFieldCount, quote);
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
