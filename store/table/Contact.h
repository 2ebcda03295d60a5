#pragma once

// A contact as the table and every engine hold it: its values with a named
// accessor for each field, and its place in name order.

#include "ContactFields.h"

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

// The six values of a contact as text, indexed by ContactField (the ID as
// text first, empty for a contact not stored yet). Still an array, so that
// what goes through every field (statements, checks) loops over it.
struct ContactValues : std::array<QString, kContactFieldCount> {
    const QString& idText() const { return (*this)[kIdField]; }
    const QString& name() const { return (*this)[kNomeField]; }
    const QString& phone() const { return (*this)[kTelefoneField]; }
    const QString& businessPhone() const { return (*this)[kComercialField]; }
    const QString& mobile() const { return (*this)[kCelularField]; }
    const QString& email() const { return (*this)[kEmailField]; }

    void setId(qint64 id) { (*this)[kIdField] = QString::number(id); }
    void setName(const QString& value) { (*this)[kNomeField] = value; }
    void setPhone(const QString& value) { (*this)[kTelefoneField] = value; }
    void setBusinessPhone(const QString& value) { (*this)[kComercialField] = value; }
    void setMobile(const QString& value) { (*this)[kCelularField] = value; }
    void setEmail(const QString& value) { (*this)[kEmailField] = value; }
};

// One contact as the list shows it.
struct ListedContact {
    OrderPosition at;
    QString nome;
};

// One contact read whole.
struct StoredContact {
    OrderPosition at;
    ContactValues values;
};

// One row of the table's view: a stored contact, or the pending new one.
struct ViewRow {
    qint64 id = 0;       // 0 for a new record not written yet
    QString nome;
};

} // namespace ardelo
