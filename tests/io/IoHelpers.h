#pragma once

// Shared parts of the import/export tests: a phone book in a temporary
// folder, files written there, and the book's contacts read back with SQL.

#include "QStringPrinter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{' << list.join(QStringLiteral(" | ")).toStdString() << '}';
}

namespace ardelo::test {

// Nome, Telefone, TelefoneComercial, Celular, Email.
using Contact = QStringList;

class Workspace {
public:
    Workspace();
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString write(const QString& name, const QByteArray& bytes) const;
    // A new, empty phone book.
    QString book(const QString& name = QStringLiteral("banco.db")) const;

private:
    QTemporaryDir m_dir;
};

// The book's contacts as "ID|Nome|..." lines in ID order, and its
// sqlite_sequence, so that "nothing changed" compares everything the user
// and the next ID depend on.
QString dumpBook(const QString& book);
// The five text fields of every contact, sorted (IDs left out).
QList<Contact> contactsOf(const QString& book);
// Inserts a contact with plain SQL and the store's key.
void addRaw(const QString& book, const Contact& contact);
void execSql(const QString& book, const QString& sql);

QByteArray readAll(const QString& path);

// Runs `program` with `arguments`; returns the exit code, fills the outputs.
int runProgram(const QString& program, const QStringList& arguments, QByteArray* out = nullptr,
               QByteArray* err = nullptr, const QString& workingDir = QString());

} // namespace ardelo::test
