#pragma once

// The rows an engine hands the contact table, whatever the engine: a place
// in name order, a contact as the list shows it, and a whole contact.

#include "table/ContactFields.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace ardelo {

// A place in name order: (NomeChave, ID). Rows whose key is NULL (inserted
// by another client into a file we could not repair because it is
// read-only) come first, in ID order: that is where SQLite sorts NULLs.
struct OrderPosition {
    bool nullKey = false;
    QByteArray key;  // folded name, UTF-8
    qint64 id = 0;
};

// Whether `a` comes before `b` in name order.
inline bool precedes(const OrderPosition& a, const OrderPosition& b)
{
    if (a.nullKey != b.nullKey)
        return a.nullKey;
    if (!a.nullKey && a.key != b.key)
        return a.key < b.key;  // byte order, as SQLite compares them
    return a.id < b.id;
}

// One contact as the list shows it.
struct ListedContact {
    OrderPosition at;
    QString nome;
};

using ContactValues = std::array<QString, kContactFieldCount>;  // ID as text first

struct StoredContact {
    OrderPosition at;
    ContactValues values;
};

} // namespace ardelo
