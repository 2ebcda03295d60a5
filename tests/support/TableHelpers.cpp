/*
 * Drives a ContactTable through its public calls, one short function for each thing a test does
 * with it, and hands back plain names, IDs and messages to compare.
 */
#include "TableHelpers.h"

#include "engine/Error.h"
#include "table/Field.h"

namespace ardelo::test {

std::unique_ptr<ContactTable> openTable(const QString& path, int viewRows)
{
    auto table = std::make_unique<ContactTable>();
    table->setFilePath(path);
    table->setViewRows(viewRows);
    table->open();
    return table;
}

qint64 addContact(ContactTable& table, const QString& nome, const QString& telefone)
{
    table.AppendBlank();
    table.fieldByName(QStringLiteral("Nome")).setText(nome);
    if (!telefone.isEmpty())
        table.fieldByName(QStringLiteral("Telefone")).setText(telefone);
    table.WritePending();
    // Read only after WritePending, from the record just written.
    return table.field(0).text().toLongLong();
}

QStringList viewNames(const ContactTable& table)
{
    QStringList names;
    for (int row = 0; row < table.rowCount(); ++row)
        names << table.row(row).nome;
    return names;
}

QStringList allNames(ContactTable& table)
{
    QStringList names;
    table.MoveFirst();
    if (table.HasNoRecords())
        return names;
    // The first name is taken before the loop, which moves and then reads: three records give one
    // read here and two inside.
    names << table.field(1).text();
    while (!table.atLast()) {
        table.MoveBy(1);
        names << table.field(1).text();
    }
    return names;
}

QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        // Only Error is turned into text; another exception type passes through to the test.
        return error.message();
    }
    return QString();
}

} // namespace ardelo::test
