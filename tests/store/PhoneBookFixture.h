#pragma once

// Helpers for the store's tests: a phone book in a temporary folder, filled
// through the table or, as a foreign client would, with plain SQL on the six
// columns only.

#include "ContactTable.h"
#include "DataSource.h"
#include "Error.h"
#include "Field.h"
#include "Schema.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

#include <ostream>

// Readable values in assertion failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace ardelo::test {

// A raw SQLite connection, standing for another client of the file.
class RawDb {
public:
    explicit RawDb(const QString& path);
    ~RawDb();
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const QString& sql);
    // The first column of the first row as text ("" when no row).
    QString scalar(const QString& sql);
    qint64 count(const QString& where = QString());
    // Inserts a contact naming the six columns only, as the sqlite3 shell would.
    qint64 insertForeign(const QString& nome, const QString& telefone = QString());

private:
    sqlite3* m_db = nullptr;
};

class PhoneBook {
public:
    // Creates an empty phone book "banco.db" in a fresh temporary folder.
    PhoneBook();

    QString dir() const { return m_dir.path(); }
    QString path() const { return m_dir.filePath(QStringLiteral("banco.db")); }

    // An open table on this file, with `viewRows` rows in its view.
    std::unique_ptr<ContactTable> open(int viewRows = 5) const;

    // Writes contacts through a table (one per name, in the given order).
    void add(const QStringList& names) const;
    qint64 count() const;

private:
    QTemporaryDir m_dir;
};

std::unique_ptr<ContactTable> openTable(const QString& path, int viewRows = 5);
// AppendBlank, Nome (and optionally Telefone), WritePending; returns the new ID.
qint64 addContact(ContactTable& table, const QString& nome, const QString& telefone = QString());
// The names shown in the view, top to bottom.
QStringList viewNames(const ContactTable& table);
// The names from the first record to the last, walking the table.
QStringList allNames(ContactTable& table);

QByteArray fileBytes(const QString& path);

// Runs `action` and returns the message of the Error it raises ("" when none).
QString errorOf(const std::function<void()>& action);

// A control's end of the link that records what it was told.
class RecordingLink : public DataLink {
public:
    explicit RecordingLink(ContactTable& table);
    ~RecordingLink() override;

    void dataEvent(DataEvent event, const Field* field) override;
    int countOf(DataEvent event) const;

    std::vector<std::pair<DataEvent, const Field*>> events;
    std::function<void()> onUpdateRecord;  // runs on UpdateRecord (may raise)
    DataSource source;
};

} // namespace ardelo::test
