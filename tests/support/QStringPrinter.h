#pragma once

// Lets GoogleTest print QString values readably (UTF-8) in failure messages.
// Include it in a test file instead of defining a PrintTo of your own.

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
