#pragma once

// Working a contact table in tests as a user would: opening one on a phone
// book (file or link), adding contacts, reading its names and its errors.

#include "table/ContactTable.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ardelo::test {

std::unique_ptr<ContactTable> openTable(const QString& path, int viewRows = 5);
// AppendBlank, Nome (and optionally Telefone), WritePending; returns the new ID.
qint64 addContact(ContactTable& table, const QString& nome, const QString& telefone = QString());
// The names shown in the view, top to bottom.
QStringList viewNames(const ContactTable& table);
// The names from the first record to the last, walking the table.
QStringList allNames(ContactTable& table);
// Runs `action` and returns the message of the Error it raises ("" when none).
QString errorOf(const std::function<void()>& action);

} // namespace ardelo::test
