#pragma once

// Helpers for the store's tests: a phone book in a temporary folder, filled
// through the table or, as a foreign client would, with plain SQL on the six
// columns only. The phone book is a file, or a link to a fresh phone book on
// the throwaway server of the test binary; the cases that hold for both
// engines run on each (EngineTest).

#include "table/ContactTable.h"
#include "table/DataSource.h"
#include "engine/Error.h"
#include "table/Field.h"
#include "sqlite/Schema.h"
#include "TableHelpers.h"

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

enum class Engine { File, Server };

// Another client of a phone book, working with plain SQL. Statements given
// to both engines quote their identifiers ("Contatos", "Nome") and use only
// what SQLite and PostgreSQL share.
class OtherClient {
public:
    virtual ~OtherClient() = default;

    virtual void exec(const QString& sql) = 0;
    // The first column of every row (a null text for NULL).
    virtual QStringList column(const QString& sql) = 0;
    // The first column of the first row as text ("" when no row).
    QString scalar(const QString& sql);
    qint64 count(const QString& where = QString());
    // Inserts a contact with the given Telefone, TelefoneComercial, Celular
    // and Email (a null text stores NULL), under `id` when it is given. On a
    // server the client also gives the name's key, as every client must there.
    virtual qint64 insert(const QString& nome, const QStringList& details = {}, qint64 id = 0) = 0;
    // Renames contacts as such a client would (on a server, with the key).
    virtual void rename(const QString& from, const QString& to) = 0;
    // Leaves no contact number for the next insert.
    virtual void useUpContactNumbers() = 0;
};

// A raw SQLite connection, standing for another client of the file.
class RawDb final : public OtherClient {
public:
    explicit RawDb(const QString& path);
    ~RawDb() override;
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const QString& sql) override;
    QStringList column(const QString& sql) override;
    qint64 insert(const QString& nome, const QStringList& details = {}, qint64 id = 0) override;
    void rename(const QString& from, const QString& to) override;
    void useUpContactNumbers() override;
    // Inserts a contact naming the six columns only, as the sqlite3 shell would.
    qint64 insertForeign(const QString& nome, const QString& telefone = QString());

private:
    sqlite3* m_db = nullptr;
};

class PhoneBook {
public:
    // Creates an empty phone book "banco.db" in a fresh temporary folder:
    // the file itself, or a link to a phone book of its own on the
    // throwaway server (which must be running: see EngineTest).
    explicit PhoneBook(Engine engine = Engine::File);

    Engine engine() const { return m_engine; }
    QString dir() const { return m_dir.path(); }
    QString path() const { return m_dir.filePath(QStringLiteral("banco.db")); }
    // A connection of another client to this phone book.
    std::unique_ptr<OtherClient> otherClient() const;

    // An open table on this file, with `viewRows` rows in its view.
    std::unique_ptr<ContactTable> open(int viewRows = 5) const;

    // Writes contacts through a table (one per name, in the given order).
    void add(const QStringList& names) const;
    qint64 count() const;

private:
    QTemporaryDir m_dir;
    Engine m_engine;
    QString m_conninfo;  // of the phone book on the server
};

// Why the throwaway server of this binary does not run ("" when it does).
// It starts on the first call; stopThrowawayServer() ends it.
QString throwawayServerFailure();
void stopThrowawayServer();

// The cases that hold for both engines: TEST_P on a fixture derived from
// this, and ON_BOTH_ENGINES(Fixture). The server's instances skip with one
// line when the server cannot start.
class EngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    Engine engine() const { return GetParam(); }
};

#define ON_BOTH_ENGINES(Fixture)                                                            \
    INSTANTIATE_TEST_SUITE_P(File, Fixture, ::testing::Values(::ardelo::test::Engine::File)); \
    INSTANTIATE_TEST_SUITE_P(Server, Fixture, ::testing::Values(::ardelo::test::Engine::Server))

// `count` distinct names ("Registro 0000" on), listed in an order unlike
// their name order, as a script's rows might come.
QStringList shuffledNames(int count);
// `names` sorted by their folded keys (none equal).
QStringList inNameOrder(QStringList names);

// Waits for `done` until a generous deadline; false when it never held.
bool eventually(const std::function<bool()>& done);

QByteArray fileBytes(const QString& path);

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
