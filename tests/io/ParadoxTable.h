#pragma once

// Writes Paradox tables with pxlib for the tests, the way the earlier
// release's banco.db looked (or deliberately not).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ardelo::test {

struct ParadoxField {
    QByteArray name;
    char type;   // pxfAlpha, pxfLong, pxfAutoInc ...
    int length;
};

struct ParadoxTableLayout {
    QList<ParadoxField> fields = phoneBookFields();
    int version = 70;      // 70 or 50: what pxlib writes
    int codePage = 1252;
    bool keyed = false;    // with a primary index (.PX) on the first field
    QByteArray password;   // encrypted when set

    // ID AutoInc, Nome A60, Telefone, TelefoneComercial, Celular A15, Email A60.
    static QList<ParadoxField> phoneBookFields();
};

// One row: a text per field; integer fields as decimal, "" for empty. Texts
// are written in the table's code page.
void writeParadoxTable(const QString& path, const ParadoxTableLayout& layout, const QList<QStringList>& rows);

} // namespace ardelo::test
