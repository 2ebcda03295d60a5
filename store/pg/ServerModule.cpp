// The entries of the server module (ardelo-server.so): the engine of phone
// books on a PostgreSQL server and the companion command's server parts,
// behind the interfaces of ServerEngine.h and io/ServerTransfer.h. The only
// symbols the module exports are the two functions at the end.

#include "ServerEngine.h"

#include "PgContactStore.h"
#include "PgSchema.h"
#include "Pq.h"
#include "io/ServerMaintenance.h"
#include "io/ServerTransfer.h"

#include <optional>
#include <vector>

namespace ardelo::pg {

namespace {

class PgServerEngine final : public ServerEngine {
public:
    std::unique_ptr<ContactEngine> open(const QString& conninfo, const QString& tableObject) const override
    {
        return std::make_unique<PgContactStore>(conninfo, tableObject);
    }
    void createPhoneBook(const QString& conninfo) const override { pg::createPhoneBook(conninfo); }
    bool carriesPassword(const QString& conninfo) const override { return pg::carriesPassword(conninfo); }
};

// A table that never gave out a number, and whose identity this role may
// set: a phone book file's numbers (restoring a backup) may be kept there.
constexpr const char* kNeverUsed =
    "SELECT CASE WHEN has_sequence_privilege(s, 'SELECT') AND has_sequence_privilege(s, 'UPDATE') "
    "THEN pg_sequence_last_value(s) IS NULL AND NOT EXISTS (SELECT 1 FROM \"Contatos\") ELSE false END "
    "FROM (SELECT pg_get_serial_sequence('\"Contatos\"', 'ID')::regclass AS s) AS identity_sequence";
constexpr const char* kSetIdentity = "SELECT setval(pg_get_serial_sequence('\"Contatos\"', 'ID'), $1)";

class PgServerImport final : public io::ServerImport {
public:
    explicit PgServerImport(const QString& server)
        : m_connection(server, server)
    {
        m_connection.execute("SET synchronous_commit TO on");
        m_transaction.emplace(m_connection);
    }

    bool claimNumbering() override
    {
        if (!m_connection.exec(kNeverUsed).boolean(0, 0))
            return false;
        // No other client inserts until this commits: the numbers kept and
        // the ones the server gives cannot meet.
        m_connection.execute("LOCK TABLE \"Contatos\" IN SHARE ROW EXCLUSIVE MODE");
        return m_connection.exec(kNeverUsed).boolean(0, 0);
    }

    void begin(bool keepIds) override
    {
        m_keepIds = keepIds;
        m_connection.beginCopy(keepIds ? "COPY \"Contatos\" (\"ID\", \"Nome\", \"Telefone\", \"TelefoneComercial\", "
                                         "\"Celular\", \"Email\", \"NomeChave\") FROM STDIN"
                                       : "COPY \"Contatos\" (\"Nome\", \"Telefone\", \"TelefoneComercial\", \"Celular\", "
                                         "\"Email\", \"NomeChave\") FROM STDIN");
    }

    void add(const ContactValues& values, const QString& key) override
    {
        m_row.clear();
        if (m_keepIds)
            m_row.push_back(values[0].toUtf8());
        for (int field = 1; field < kContactFieldCount; ++field)
            m_row.push_back(copyField(values[field]));
        // A name of marks alone folds to an empty key, which the server
        // holds as empty text, never as NULL.
        m_row.push_back(copyField(key, false));
        m_connection.copyRow(m_row);
    }

    void abort() noexcept override { m_connection.abortCopy(); }

    void finish(qint64 lastNumber) override
    {
        m_connection.endCopy();
        if (lastNumber > 0)
            m_connection.exec(kSetIdentity, Params().integer(lastNumber));
        m_transaction->commit();
    }

private:
    Connection m_connection;
    std::optional<Transaction> m_transaction;
    std::vector<QByteArray> m_row;
    bool m_keepIds = false;
};

// The contacts in name order, ten thousand at a time by keyset.
constexpr const char* kFirst =
    "SELECT \"ID\", \"Nome\", \"Telefone\", \"TelefoneComercial\", \"Celular\", \"Email\", \"NomeChave\" "
    "FROM \"Contatos\" ORDER BY \"NomeChave\", \"ID\" LIMIT 10000";
constexpr const char* kNext =
    "SELECT \"ID\", \"Nome\", \"Telefone\", \"TelefoneComercial\", \"Celular\", \"Email\", \"NomeChave\" "
    "FROM \"Contatos\" WHERE (\"NomeChave\", \"ID\") > ($1, $2) ORDER BY \"NomeChave\", \"ID\" LIMIT 10000";

class PgServerTransfer final : public io::ServerTransfer {
public:
    std::unique_ptr<io::ServerImport> startImport(const QString& server) const override
    {
        return std::make_unique<PgServerImport>(server);
    }

    void readAll(const QString& server, const std::function<void(qint64)>& counted,
                 const std::function<void(const QByteArray (&)[6])>& row) const override
    {
        Connection connection(server, server);
        Transaction snapshot(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        if (counted)
            counted(connection.exec("SELECT count(*) FROM \"Contatos\"").integer(0, 0));
        std::optional<Result> rows(connection.exec(kFirst));
        QByteArray values[6];
        while (rows->rows() > 0) {
            for (int at = 0; at < rows->rows(); ++at) {
                for (int field = 0; field < 6; ++field)
                    values[field] = rows->utf8(at, field);
                row(values);
            }
            const int last = rows->rows() - 1;
            const QByteArray key = rows->utf8(last, 6);
            const qint64 id = rows->integer(last, 0);
            rows.emplace(connection.exec(kNext, Params().utf8(key).integer(id)));
        }
        snapshot.commit();
    }

    void backup(const QString& server, const QString& copy) const override { io::backupServerPhoneBook(server, copy); }
    io::CheckReport check(const QString& server) const override { return io::checkServerPhoneBook(server); }
};

} // namespace

} // namespace ardelo::pg

extern "C" __attribute__((visibility("default"))) const ardelo::ServerEngine& ardelo_server_engine()
{
    static const ardelo::pg::PgServerEngine engine;
    return engine;
}

extern "C" __attribute__((visibility("default"))) const ardelo::io::ServerTransfer& ardelo_server_transfer()
{
    static const ardelo::pg::PgServerTransfer transfer;
    return transfer;
}
