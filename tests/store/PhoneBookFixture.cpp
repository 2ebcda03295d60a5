/*
 * Gives the store's tests a phone book on either engine and a second client that changes it behind
 * the table's back. A PhoneBook is a SQLite file, or a schema on one PostgreSQL server with a link
 * file at the same path, so a test opens both in the same way. otherClient() then connects
 * straight to the file or to that schema. The server is state shared by the whole process: the
 * first call that needs it starts it, EngineTest skips its cases when it failed, and
 * stopThrowawayServer() must come after the last use, since a later call would start another.
 */
#include "PhoneBookFixture.h"

#include "PgServer.h"
#include "SharedTemp.h"
#include "sqlite/ServerLink.h"
#include "pg/PgSchema.h"
#include "pg/Pq.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace ardelo::test {

namespace {

std::unique_ptr<PgServer> g_server;  // the throwaway server, once started

PgServer& throwawayServer()
{
    if (!g_server)
        g_server = std::make_unique<PgServer>();
    return *g_server;
}

// Another client of a phone book on the server, with its own connection.
class PgClient final : public OtherClient {
public:
    explicit PgClient(const QString& conninfo)
        : m_connection(conninfo, QStringLiteral("other client"))
    {
    }

    void exec(const QString& sql) override { m_connection.execute(sql.toUtf8().constData()); }

    QStringList column(const QString& sql) override
    {
        // The deleter frees the result on the throwing path too. A null result is also covered:
        // libpq reports it as a fatal error and PQclear accepts it.
        const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(m_connection.handle(), sql.toUtf8().constData()),
                                                                   &PQclear);
        // A statement that returns no rows, such as a plain UPDATE, does not have this status and
        // would throw here; it belongs in exec().
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            throw std::runtime_error(std::string(PQerrorMessage(m_connection.handle())) + " in: " + sql.toStdString());
        QStringList values;
        // PQgetvalue gives an empty string for NULL, so PQgetisnull has to tell the two apart:
        // NULL becomes a null QString, empty text an empty one.
        for (int row = 0; row < PQntuples(result.get()); ++row)
            values << (PQgetisnull(result.get(), row, 0) ? QString() : QString::fromUtf8(PQgetvalue(result.get(), row, 0)));
        return values;
    }

    qint64 insert(const QString& nome, const QStringList& details, qint64 id) override
    {
        // The order of the calls sets the placeholders: $1 is the name, $2 its key, $3 to $6 the
        // details, $7 the ID. With details {"1000"}, $3 is "1000" and $4 to $6 are NULL.
        pg::Params params;
        params.utf8(nome.toUtf8()).utf8(schema::foldedKey(nome).toUtf8());
        for (int detail = 0; detail < 4; ++detail) {
            if (detail < details.size() && !details[detail].isNull())
                params.utf8(details[detail].toUtf8());
            else
                params.null();
        }
        params.integer(id);
        // With id 0 the CASE draws the next number from the sequence. A given ID is stored as it
        // is and leaves the sequence where it was, so a later insert may be handed that same
        // number.
        return m_connection
            .exec("INSERT INTO \"Contatos\" (\"ID\", \"Nome\", \"NomeChave\", \"Telefone\", \"TelefoneComercial\", "
                  "\"Celular\", \"Email\") OVERRIDING SYSTEM VALUE VALUES (CASE WHEN $7::integer > 0 THEN $7::integer "
                  "ELSE nextval(pg_get_serial_sequence('\"Contatos\"', 'ID')) END, $1, $2, $3, $4, $5, $6) RETURNING \"ID\"",
                  params)
            .integer(0, 0);
    }

    void rename(const QString& from, const QString& to) override
    {
        m_connection.exec("UPDATE \"Contatos\" SET \"Nome\" = $2, \"NomeChave\" = $3 WHERE \"Nome\" = $1",
                          pg::Params().utf8(from.toUtf8()).utf8(to.toUtf8()).utf8(schema::foldedKey(to).toUtf8()));
    }

    void useUpContactNumbers() override
    {
        // setval is called through a SELECT, which returns a row, hence column() and not exec().
        // 2147483647 is the largest PostgreSQL integer, and setval marks it as used, so the next
        // number would lie beyond the range.
        column(QStringLiteral("SELECT setval(pg_get_serial_sequence('\"Contatos\"', 'ID'), 2147483647)"));
    }

private:
    pg::Connection m_connection;
};

} // namespace

QString throwawayServerFailure()
{
    return throwawayServer().failure();
}

void stopThrowawayServer()
{
    g_server.reset();
}

void EngineTest::SetUp()
{
    // The engine is tested first, so cases on a file never start the server. A skip in SetUp keeps
    // the test body from running.
    if (engine() == Engine::Server && !throwawayServerFailure().isEmpty())
        GTEST_SKIP() << "no throwaway PostgreSQL server: " << throwawayServerFailure().toStdString();
}

bool eventually(const std::function<bool()>& done)
{
    // Tries about every 20 ms for up to 20 seconds, and at least once. The sleep blocks this
    // thread without running its event loop, so a condition that waits for queued events has to
    // process them inside `done`.
    const QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

QString OtherClient::scalar(const QString& sql)
{
    const QStringList values = column(sql);
    return values.isEmpty() ? QString() : values.front();
}

qint64 OtherClient::count(const QString& where)
{
    return scalar(QStringLiteral("SELECT count(*) FROM \"Contatos\" ") + (where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where))
        .toLongLong();
}

RawDb::RawDb(const QString& path)
{
    // Without SQLITE_OPEN_CREATE a wrong path is an error here and not a new, empty database.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the test database");
    // A statement that meets another connection's lock retries for up to five seconds before it
    // fails as busy.
    sqlite3_busy_timeout(m_db, 5000);
}

RawDb::~RawDb()
{
    sqlite3_close_v2(m_db);
}

void RawDb::exec(const QString& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The text is copied before sqlite3_free, because the message belongs to SQLite's
        // allocator and the exception outlives it.
        const std::string text = message != nullptr ? message : "error";
        sqlite3_free(message);
        throw std::runtime_error(text + " in: " + sql.toStdString());
    }
}

QStringList RawDb::column(const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in: " + sql.toStdString());
    QStringList values;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        values << (text != nullptr ? QString::fromUtf8(text) : QString());
    }
    sqlite3_finalize(statement);
    return values;
}

qint64 RawDb::insert(const QString& nome, const QStringList& details, qint64 id)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(m_db,
                       "INSERT INTO Contatos (ID, Nome, Telefone, TelefoneComercial, Celular, Email) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                       -1, &statement, nullptr);
    // A NULL ID makes SQLite choose the number; binding 0 would store a contact numbered 0.
    if (id > 0)
        sqlite3_bind_int64(statement, 1, id);
    else
        sqlite3_bind_null(statement, 1);
    const QByteArray name = nome.toUtf8();
    sqlite3_bind_text(statement, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    for (int detail = 0; detail < 4; ++detail) {
        if (detail < details.size() && !details[detail].isNull()) {
            const QByteArray value = details[detail].toUtf8();
            // Detail 0 goes to ?3 (Telefone) and detail 3 to ?6 (Email). SQLITE_TRANSIENT makes
            // SQLite copy the bytes, which it must, since `value` is gone before the statement
            // runs.
            sqlite3_bind_text(statement, 3 + detail, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(statement, 3 + detail);
        }
    }
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    return sqlite3_last_insert_rowid(m_db);
}

void RawDb::rename(const QString& from, const QString& to)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(m_db, "UPDATE Contatos SET Nome = ?2 WHERE Nome = ?1", -1, &statement, nullptr);
    const QByteArray before = from.toUtf8();
    const QByteArray after = to.toUtf8();
    sqlite3_bind_text(statement, 1, before.constData(), int(before.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, after.constData(), int(after.size()), SQLITE_TRANSIENT);
    // A name that matches no contact also ends in SQLITE_DONE, so renaming nothing raises no
    // error.
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(m_db));
}

void RawDb::useUpContactNumbers()
{
    exec(QStringLiteral("UPDATE sqlite_sequence SET seq = 2147483647 WHERE name = 'Contatos'"));
}

qint64 RawDb::insertForeign(const QString& nome, const QString& telefone)
{
    // An empty telefone is turned into a null text, so the column gets NULL and not an empty
    // string.
    return insert(nome, {telefone.isEmpty() ? QString() : telefone});
}

// Steps through the numbers by 7919 modulo `count`: for 100 names it gives 0000, 0019, 0038, 0057
// and so on. Numbers would repeat if `count` were a multiple of 7919. The product is taken in 64
// bits because it would overflow an int from n = 271182 on.
QStringList shuffledNames(int count)
{
    QStringList names;
    for (int n = 0; n < count; ++n)  // 7919 is prime: each number once
        names << QStringLiteral("Registro %1").arg(qint64(n) * 7919 % count, 4, 10, QChar('0'));
    return names;
}

QStringList inNameOrder(QStringList names)
{
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        // Compares the keys as UTF-8 bytes. QString's own order goes by UTF-16 units and differs
        // for characters beyond the basic plane.
        return schema::foldedKey(a).toUtf8() < schema::foldedKey(b).toUtf8();
    });
    return names;
}

PhoneBook::PhoneBook(Engine engine)
    : m_dir(sharedTempPattern(QStringLiteral("ardelo-book")))
    , m_engine(engine)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    if (engine == Engine::File) {
        schema::createPhoneBook(path());
        return;
    }
    // A schema of its own on the one server: phone books never meet, and
    // each starts its IDs at 1.
    static int books = 0;
    const QString name = QStringLiteral("livro%1").arg(++books);
    PgServer& server = throwawayServer();
    if (!server.failure().isEmpty())
        throw std::runtime_error("no throwaway server: " + server.failure().toStdString());
    // The schema must exist before createPhoneBook() runs, since that works inside it. This
    // connection uses the plain conninfo and is closed at the end of the statement.
    pg::Connection(server.conninfo(), QStringLiteral("admin")).execute(("CREATE SCHEMA " + name).toUtf8().constData());
    // Connections made with this string look up unqualified names in the book's own schema, so
    // "Contatos" means livro1's table for the first book and livro2's for the second.
    m_conninfo = server.conninfo() + QStringLiteral(" options=-csearch_path=") + name;
    pg::createPhoneBook(m_conninfo);
    serverlink::createLink(path(), m_conninfo);
}

std::unique_ptr<OtherClient> PhoneBook::otherClient() const
{
    if (m_engine == Engine::File)
        return std::make_unique<RawDb>(path());
    return std::make_unique<PgClient>(m_conninfo);
}

std::unique_ptr<ContactTable> PhoneBook::open(int viewRows) const
{
    return openTable(path(), viewRows);
}

void PhoneBook::add(const QStringList& names) const
{
    auto table = open();
    for (const QString& name : names)
        addContact(*table, name);
}

qint64 PhoneBook::count() const
{
    // Counts over a fresh connection, so it sees what is stored and not what an open table shows.
    return otherClient()->count();
}

QByteArray fileBytes(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return QByteArray();  // a folder or a FIFO: nothing to read (and a FIFO would block)
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

RecordingLink::RecordingLink(ContactTable& table)
{
    source.setDataSet(&table);
    source.attach(this);
}

RecordingLink::~RecordingLink()
{
    // Done in the body, while `source` still exists: members are destroyed after it.
    source.detach(this);
}

void RecordingLink::dataEvent(DataEvent event, const Field* field)
{
    // Recorded before the callback runs, so the event stays in the list even when onUpdateRecord
    // throws.
    events.emplace_back(event, field);
    if (event == DataEvent::UpdateRecord && onUpdateRecord)
        onUpdateRecord();
}

int RecordingLink::countOf(DataEvent event) const
{
    int count = 0;
    for (const auto& [seen, field] : events)
        count += seen == event ? 1 : 0;
    return count;
}

} // namespace ardelo::test
