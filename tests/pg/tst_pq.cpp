// The libpq layer: errors keep the server's SQLSTATE beside a neutral fault,
// parameters are only ever bound, a lost connection and a lost commit say so.
#include "PgTest.h"

#include "pg/Pq.h"

using namespace ardelo;
using namespace ardelo::test;

namespace {

class PqTest : public PgTest {};

EngineFault faultRaisedBy(pg::Connection& connection, const char* sql, QByteArray* sqlState)
{
    try {
        connection.exec(sql);
    } catch (const pg::PgError& error) {
        *sqlState = error.sqlState();
        return error.fault();
    }
    ADD_FAILURE() << sql << " did not fail";
    return EngineFault::Other;
}

} // namespace

TEST_F(PqTest, ErrorsKeepTheSqlStateAndTheirFault)
{
    admin().execute("CREATE TABLE IF NOT EXISTS unico (n integer UNIQUE); TRUNCATE unico; INSERT INTO unico VALUES (1)");
    pg::Connection reader(conninfo(QStringLiteral("leitor")), QStringLiteral("leitor"));
    struct Case {
        pg::Connection* connection;
        const char* sql;
        const char* sqlState;
        EngineFault fault;
    } const cases[] = {
        {&admin(), "SELEC 1", "42601", EngineFault::Other},
        {&admin(), "SELECT * FROM \"NaoExiste\"", "42P01", EngineFault::Damaged},
        {&admin(), "INSERT INTO unico VALUES (1)", "23505", EngineFault::Refused},
        {&reader, "DELETE FROM \"Contatos\"", "42501", EngineFault::Refused},
        {&admin(), "SELECT * FROM unico FOR UPDATE NOWAIT", "55P03", EngineFault::Busy},
    };
    pg::Connection holder(conninfo(), QStringLiteral("holder"));
    pg::Transaction holding(holder);
    holder.exec("SELECT * FROM unico FOR UPDATE");
    for (const Case& c : cases) {
        QByteArray sqlState;
        EXPECT_EQ(faultRaisedBy(*c.connection, c.sql, &sqlState), c.fault) << c.sql;
        EXPECT_EQ(sqlState, c.sqlState) << c.sql;
    }
}

TEST_F(PqTest, ParametersAreBoundNeverSpliced)
{
    const QString hostile = QStringLiteral("O'Brien'); DROP TABLE \"Contatos\"; -- ação");
    const pg::Result echoed = admin().exec("SELECT $1::text, $2::text IS NULL, $3::text, $4::bigint",
                                           pg::Params().text(hostile).text(QString()).utf8("").integer(-7));
    EXPECT_EQ(echoed.text(0, 0), hostile);
    EXPECT_TRUE(echoed.boolean(0, 1)) << "an empty text is no value";
    EXPECT_TRUE(!echoed.isNull(0, 2) && echoed.text(0, 2).isEmpty()) << "utf8() always binds a text";
    EXPECT_EQ(echoed.integer(0, 3), -7);
    EXPECT_EQ(admin().exec("SELECT count(*) FROM \"Contatos\"").integer(0, 0), 0);
}

// The server's text cannot hold U+0000, and libpq would cut a text
// parameter at it: the NUL is left out and the rest kept, in statements and
// in COPY rows alike.
TEST_F(PqTest, ANulCharacterIsLeftOutNeverCutsTheText)
{
    const QString nul(QChar(0));
    const pg::Result echoed = admin().exec("SELECT $1::text, $2::text IS NULL, $3::text",
                                           pg::Params().text(QStringLiteral("Ab") + nul + QStringLiteral("cd")).text(nul)
                                               .utf8(QByteArray("ab\0cd", 5)));
    EXPECT_EQ(echoed.text(0, 0), QStringLiteral("Abcd"));
    EXPECT_TRUE(echoed.boolean(0, 1)) << "nothing but a NUL is no value";
    EXPECT_EQ(echoed.text(0, 2), QStringLiteral("abcd"));
    EXPECT_EQ(pg::copyField(QStringLiteral("a") + nul + QStringLiteral("b\t")), QByteArray("ab\\t"));
    EXPECT_EQ(pg::copyField(nul), QByteArray("\\N"));
}

TEST_F(PqTest, AServerThatCannotBeReachedIsNamedWithTheCause)
{
    const QString nowhere = QStringLiteral("host=%1/nada port=5432 dbname=postgres").arg(server().socketFolder());
    try {
        pg::Connection connection(nowhere, QStringLiteral("escritorio/agenda"));
        FAIL() << "connected to nothing";
    } catch (const pg::PgError& error) {
        EXPECT_EQ(error.fault(), EngineFault::Unreachable);
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Cannot connect to the server \"escritorio/agenda\": ")))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("No such file or directory"))) << error.message().toStdString();
    }
}

TEST_F(PqTest, ALostConnectionIsGoneAndALostCommitHasAnUnknownOutcome)
{
    pg::Connection connection(conninfo(), QStringLiteral("agenda"));
    terminateBackend(connection.backendPid());
    try {
        connection.exec("SELECT 1");
        FAIL() << "a terminated connection answered";
    } catch (const pg::PgError& error) {
        EXPECT_EQ(error.fault(), EngineFault::Gone);
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Lost the connection to the server \"agenda\"")))
            << error.message().toStdString();
    }
    EXPECT_TRUE(connection.isLost());

    pg::Connection writer(conninfo(), QStringLiteral("agenda"));
    pg::Transaction transaction(writer);
    writer.exec("INSERT INTO \"Contatos\" (\"Nome\", \"NomeChave\") VALUES ('Ana', 'ana')");
    terminateBackend(writer.backendPid());
    try {
        transaction.commit();
        FAIL() << "a commit on a terminated connection succeeded";
    } catch (const pg::PgError& error) {
        EXPECT_EQ(error.fault(), EngineFault::OutcomeUnknown);
    }
}

TEST(PqConnectionStrings, APasswordIsFoundInEitherForm)
{
    struct Case {
        const char* conninfo;
        bool password;
    } const cases[] = {
        {"postgresql://escritorio/agenda", false},
        {"postgresql://ana@escritorio/agenda", false},
        {"postgresql://ana:segredo@escritorio/agenda", true},
        {"postgresql://escritorio/agenda?password=segredo", true},
        {"host=escritorio dbname=agenda", false},
        {"host=escritorio dbname=agenda password=segredo", true},
        // The client key's passphrase, any spelling libpq reads, and a
        // database name that is itself a connection string.
        {"host=escritorio dbname=agenda sslpassword=segredo", true},
        {"host = escritorio  password = 'se gredo'", true},
        {"host=escritorio password=", true},
        {"postgresql://escritorio/agenda?sslpassword=segredo", true},
        {"postgresql://escritorio/agenda?pass%77ord=segredo", true},
        {"postgresql://escritorio/agenda?ssl%70assword=segredo", true},
        {"dbname='postgresql://ana:segredo@escritorio/agenda'", true},
        {"dbname='host=escritorio password=segredo'", true},
        {"postgresql://escritorio/agenda?options=-csearch_path%3Doutra", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pg::carriesPassword(QString::fromLatin1(c.conninfo)), c.password) << c.conninfo;
    EXPECT_THROW(pg::carriesPassword(QStringLiteral("host")), pg::PgError);
}

// A string that cannot be read is refused without quoting it: it may hold a
// password. What errors show of a server is its user, host, port and
// database, never the rest of the string.
TEST(PqConnectionStrings, NeitherARefusalNorALabelQuotesTheString)
{
    for (const char* malformed : {"postgresql://ana:Segr3do@[::1/agenda", "postgresql://ana:Segr3do@escritorio/agenda?nada=Segr3do",
                                  "host=escritorio password=Segr3do sslmode"}) {
        try {
            pg::carriesPassword(QString::fromLatin1(malformed));
            ADD_FAILURE() << "read " << malformed;
        } catch (const pg::PgError& error) {
            EXPECT_EQ(error.fault(), EngineFault::Refused);
            EXPECT_FALSE(error.message().contains(QStringLiteral("Segr3do"))) << error.message().toStdString();
        }
    }
    struct Case {
        const char* conninfo;
        const char* label;
    } const cases[] = {
        {"postgresql://ana@escritorio:5433/agenda?sslmode=require&application_name=x", "ana@escritorio:5433/agenda"},
        {"host=/run/postgresql dbname=agenda options='-csearch_path=outra'", "/run/postgresql/agenda"},
        {"dbname='postgresql://escritorio/agenda'", "escritorio/agenda"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pg::describeServer(QString::fromLatin1(c.conninfo)), QString::fromUtf8(c.label)) << c.conninfo;
}
