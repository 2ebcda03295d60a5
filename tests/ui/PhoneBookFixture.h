#pragma once

// A phone book file for widget tests: created through the schema in a fresh
// temporary folder and filled as a foreign client would, with plain SQL of
// the six columns (the store fills in its own derived data when it opens).
//
//   ardelo::test::PhoneBookFile book({"Ana", "Bruno"});
//   ardelo::ContactTable table;
//   ardelo::test::openTable(table, book.path());
//
// Read what reached the disk with storedNames() / storedContact().

#include "table/ContactTable.h"
#include "FileModesBind.h"
#include "sqlite/Schema.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace ardelo::test {

// One row of Contatos as plain text, ID aside.
struct StoredContact {
    QString nome, telefone, telefoneComercial, celular, email;
};

class PhoneBookFile {
    struct Connection {
        Connection(const QString& path, int flags)
        {
            if (sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr) != SQLITE_OK) {
                const std::string message = sqlite3_errmsg(handle);
                sqlite3_close(handle);
                throw std::runtime_error(message);
            }
            sqlite3_busy_timeout(handle, 2000);
        }
        ~Connection() { sqlite3_close(handle); }
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        sqlite3* handle = nullptr;
    };

    static void check(const Connection& db, int result)
    {
        if (result != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db.handle));
    }

public:
    // A new phone book holding one contact per name, inserted in this order.
    explicit PhoneBookFile(const QStringList& names = {})
        : m_path(m_folder.filePath(QStringLiteral("banco.db")))
    {
        if (!m_folder.isValid())
            throw std::runtime_error("no temporary folder");
        schema::createPhoneBook(m_path);
        // One transaction: thousands of names take a moment, not a sync each.
        Connection db(m_path, SQLITE_OPEN_READWRITE);
        check(db, sqlite3_exec(db.handle, "BEGIN", nullptr, nullptr, nullptr));
        for (const QString& name : names)
            insert(db, {name, {}, {}, {}, {}});
        check(db, sqlite3_exec(db.handle, "COMMIT", nullptr, nullptr, nullptr));
    }

    QString path() const { return m_path; }
    QString folder() const { return m_folder.path(); }

    // Adds a contact with plain SQL; returns its ID.
    qint64 insert(const StoredContact& contact)
    {
        Connection db(m_path, SQLITE_OPEN_READWRITE);
        return insert(db, contact);
    }

    qint64 insert(Connection& db, const StoredContact& contact)
    {
        sqlite3_stmt* statement = nullptr;
        check(db, sqlite3_prepare_v2(db.handle,
                      "INSERT INTO Contatos (Nome, Telefone, TelefoneComercial, Celular, Email) "
                      "VALUES (?1, ?2, ?3, ?4, ?5)",
                      -1, &statement, nullptr));
        const QString values[] = {contact.nome, contact.telefone, contact.telefoneComercial,
                                  contact.celular, contact.email};
        for (int index = 0; index < 5; ++index) {
            const QByteArray utf8 = values[index].toUtf8();
            sqlite3_bind_text(statement, index + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        const int result = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (result != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db.handle));
        return sqlite3_last_insert_rowid(db.handle);
    }

    // Plain SQL, as another program runs it on the file.
    void execute(const char* sql) const
    {
        Connection db(m_path, SQLITE_OPEN_READWRITE);
        check(db, sqlite3_exec(db.handle, sql, nullptr, nullptr, nullptr));
    }

    // Every stored name, by ID.
    QStringList storedNames() const
    {
        QStringList names;
        Connection db(m_path, SQLITE_OPEN_READONLY);
        sqlite3_stmt* statement = nullptr;
        check(db, sqlite3_prepare_v2(db.handle, "SELECT Nome FROM Contatos ORDER BY ID", -1, &statement, nullptr));
        while (sqlite3_step(statement) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return names;
    }

    // Makes the file readable only (0444). The store then opens it read-only
    // when opened through openTable(..., FileModes::Bind).
    void makeReadOnly() const
    {
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }

private:
    QTemporaryDir m_folder;
    QString m_path;
};

// Whether file modes bind while opening. Root ignores them; with Bind the
// opening thread drops CAP_DAC_OVERRIDE for the moment, so a 0444 file
// opens read-only as it would for any user.
enum class FileModes { AsUsual, Bind };

// Names the table Table1 (its errors begin with it) and opens `path`.
inline void openTable(ContactTable& table, const QString& path, FileModes modes = FileModes::AsUsual)
{
    table.setObjectName(QStringLiteral("Table1"));
    table.setFilePath(path);
    if (modes == FileModes::AsUsual) {
        table.open();
        return;
    }
    const FileModesBind binding;
    table.open();
}

} // namespace ardelo::test
