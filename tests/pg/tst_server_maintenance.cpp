// The companion command's backup and check on the phone book on the server:
// a backup is a phone book file that opens, or imports back, with the same
// contacts and numbers; the check finds what a bare SQL statement broke.
#include "PgTest.h"

#include "table/ContactTable.h"
#include "table/Field.h"
#include "sqlite/ServerLink.h"
#include "sqlite/Sqlite.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

using namespace ardelo;
using namespace ardelo::test;

namespace {

struct CompanionRun {
    int code = -1;
    QString out;
    QString err;
};

CompanionRun companion(const QStringList& arguments)
{
    QProcess command;
    command.start(QStringLiteral(ARDELO_BANCO), arguments);
    command.waitForFinished(60000);
    CompanionRun run;
    run.code = command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
    run.out = QString::fromUtf8(command.readAllStandardOutput());
    run.err = QString::fromUtf8(command.readAllStandardError());
    return run;
}

// ID, the five values and the key of every contact, in ID order.
using Rows = QList<QStringList>;

Rows serverRows(pg::Connection& connection)
{
    const pg::Result result = connection.exec(
        "SELECT \"ID\", \"Nome\", \"Telefone\", \"TelefoneComercial\", \"Celular\", \"Email\", \"NomeChave\" "
        "FROM \"Contatos\" ORDER BY \"ID\"");
    Rows rows;
    for (int row = 0; row < result.rows(); ++row) {
        QStringList values;
        for (int column = 0; column < 7; ++column)
            values << result.text(row, column);
        rows << values;
    }
    return rows;
}

Rows fileRows(const QString& path)
{
    sqlite::Connection connection(path, SQLITE_OPEN_READONLY, path);
    sqlite::Query query = connection.query(
        "SELECT ID, Nome, Telefone, TelefoneComercial, Celular, Email, NomeChave FROM Contatos ORDER BY ID");
    Rows rows;
    while (query.step()) {
        QStringList values;
        for (int column = 0; column < 7; ++column)
            values << query.text(column);
        rows << values;
    }
    return rows;
}

qint64 addContact(ContactTable& table, const QString& nome, const QString& telefone = QString())
{
    table.AppendBlank();
    table.fieldByName(QStringLiteral("Nome")).setText(nome);
    table.fieldByName(QStringLiteral("Telefone")).setText(telefone);
    table.WritePending();
    return table.field(0).text().toLongLong();
}

class ServerMaintenance : public PgTest {
protected:
    void SetUp() override
    {
        PgTest::SetUp();
        if (!IsSkipped())
            serverlink::createLink(link(), conninfo());
    }
    QString link() const { return path(QStringLiteral("banco.db")); }
    QString path(const QString& name) const { return m_folder.filePath(name); }
    // The server as a connection string the command takes as it is.
    QString uri()
    {
        return QStringLiteral("postgresql:///postgres?host=%1&user=postgres")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(server().socketFolder())));
    }
    std::unique_ptr<ContactTable> openTable(const QString& book)
    {
        auto table = std::make_unique<ContactTable>();
        table->setTableName(book);
        table->open();
        return table;
    }
    // Three contacts, and a fourth number given out and deleted again.
    qint64 fillServer()
    {
        auto table = openTable(link());
        addContact(*table, QStringLiteral("Érica Ângela"), QStringLiteral("555-0101"));
        addContact(*table, QStringLiteral("Zé"));
        addContact(*table, QStringLiteral("ana\tmaria"), QStringLiteral("9\\9"));
        addContact(*table, QStringLiteral("Último"));
        table->DeleteCurrent();
        return admin().exec("SELECT pg_sequence_last_value('\"Contatos_ID_seq\"')").integer(0, 0);
    }

    QTemporaryDir m_folder;
};

} // namespace

TEST_F(ServerMaintenance, ABackupIsAPhoneBookFileWithTheServersContactsAndNumbersAndImportRestoresIt)
{
    const qint64 lastNumber = fillServer();
    const Rows before = serverRows(admin());
    ASSERT_EQ(before.size(), 3);
    const QString copy = path(QStringLiteral("copia.db"));

    const CompanionRun backup = companion({QStringLiteral("backup"), copy, QStringLiteral("--from"), link()});
    ASSERT_EQ(backup.code, 0) << backup.err.toStdString();
    EXPECT_EQ(fileRows(copy), before) << "IDs, values and keys as the server holds them";
    const CompanionRun checked = companion({QStringLiteral("check"), copy});
    EXPECT_EQ(checked.code, 0) << checked.err.toStdString();
    {
        // Opened as a file, the copy never gives out a number the server gave.
        auto table = openTable(copy);
        EXPECT_EQ(addContact(*table, QStringLiteral("Bruno")), lastNumber + 1);
        table->DeleteCurrent();
    }

    // Restored into a new table: the same contacts with the same numbers,
    // and the server's next number is past every one the copy knows.
    resetPhoneBook();
    const CompanionRun restore = companion({QStringLiteral("import"), copy, QStringLiteral("--into"), uri()});
    ASSERT_EQ(restore.code, 0) << restore.err.toStdString();
    EXPECT_TRUE(restore.out.contains(QStringLiteral("Contacts that kept their number (ID) from the source phone book: 3."))) << restore.out.toStdString();
    EXPECT_EQ(serverRows(admin()), before);
    auto table = openTable(link());
    EXPECT_EQ(addContact(*table, QStringLiteral("Carla")), lastNumber + 2);

    // Into a table that holds them already, none is added again; asked to
    // add them all the same, the server numbers them as any import.
    ASSERT_EQ(companion({QStringLiteral("import"), copy, QStringLiteral("--into"), link()}).code, 0);
    EXPECT_EQ(admin().exec("SELECT count(*) FROM \"Contatos\"").integer(0, 0), 4);
    ASSERT_EQ(companion({QStringLiteral("import"), copy, QStringLiteral("--into"), link(), QStringLiteral("--duplicates")}).code, 0);
    const pg::Result counts = admin().exec("SELECT count(*), count(DISTINCT \"ID\") FROM \"Contatos\"");
    EXPECT_EQ(counts.integer(0, 0), 7);
    EXPECT_EQ(counts.integer(0, 1), 7);
}

TEST_F(ServerMaintenance, ABackupNeverOverwritesAndAServerThatCannotBeReachedIsNamed)
{
    fillServer();
    const QString copy = path(QStringLiteral("copia.db"));
    {
        QFile existing(copy);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("meu");
    }
    const CompanionRun refused = companion({QStringLiteral("backup"), copy, QStringLiteral("--from"), uri()});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("already exists"))) << refused.err.toStdString();
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "meu");

    const QString nowhere = QStringLiteral("host=%1/nada dbname=agenda").arg(server().socketFolder());
    const QString deadLink = path(QStringLiteral("longe.db"));
    serverlink::createLink(deadLink, nowhere);
    const QString other = path(QStringLiteral("outra.db"));
    for (const QString& command : {QStringLiteral("backup"), QStringLiteral("check")}) {
        const CompanionRun failed = command == QLatin1String("backup")
            ? companion({command, other, QStringLiteral("--from"), deadLink})
            : companion({command, deadLink});
        EXPECT_EQ(failed.code, 1) << command.toStdString();
        EXPECT_TRUE(failed.err.startsWith(QStringLiteral("ardelo-banco: Cannot connect to the server \"%1\": ").arg(pg::describeServer(nowhere))))
            << failed.err.toStdString();
        EXPECT_EQ(failed.err.count(QLatin1Char('\n')), 1) << failed.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(other));
}

TEST_F(ServerMaintenance, CheckGivesTheVerdictAndNamesWhatABareStatementBroke)
{
    fillServer();
    const CompanionRun sound = companion({QStringLiteral("check"), link()});
    EXPECT_EQ(sound.code, 0) << sound.err.toStdString();
    EXPECT_EQ(sound.out, QStringLiteral("%1: sound, contacts: 3.\n").arg(link()));
    EXPECT_EQ(companion({QStringLiteral("check"), uri()}).code, 0);

    struct Case {
        const char* breakIt;
        const char* problem;
    };
    const Case cases[] = {
        {"UPDATE \"Contatos\" SET \"NomeChave\" = 'erica' WHERE \"Nome\" = 'Érica Ângela'",
         "contacts with a wrong name key (NomeChave): 1"},
        {"UPDATE \"Contatos\" SET \"Nome\" = 'Ana' WHERE \"Nome\" = 'Zé'", "contacts with a wrong name key (NomeChave): 1"},
        {"UPDATE \"Contatos\" SET \"Nome\" = NULL, \"NomeChave\" = '' WHERE \"Nome\" = 'Zé'", "contacts without a name: 1"},
        {"DROP INDEX \"ContatosOrdem\"", "its name order index on (\"NomeChave\", \"ID\") is missing"},
        {"ALTER TABLE \"Contatos\" ALTER COLUMN \"NomeChave\" TYPE text COLLATE \"POSIX\"",
         "column \"NomeChave\" is not text COLLATE \"C\" NOT NULL"},
        {"ALTER TABLE \"Contatos\" DROP CONSTRAINT \"Contatos_pkey\"; "
         "INSERT INTO \"Contatos\" (\"ID\", \"Nome\", \"NomeChave\") OVERRIDING SYSTEM VALUE SELECT \"ID\", 'Zé', 'ze' "
         "FROM \"Contatos\" WHERE \"Nome\" = 'Zé'",
         "contacts with a repeated number (ID): 1"},
        {"DROP TRIGGER \"ContatosAvisar\" ON \"Contatos\"", "its change trigger \"ContatosAvisar\" is missing or disabled"},
        {"ALTER TABLE \"Contatos\" DROP COLUMN \"Email\"", "column \"Email\" is missing"},
        {"DROP TABLE \"Contatos\"", "it has no contact table \"Contatos\""},
    };
    for (const Case& c : cases) {
        resetPhoneBook();
        fillServer();
        admin().execute(c.breakIt);
        const CompanionRun damaged = companion({QStringLiteral("check"), link()});
        EXPECT_EQ(damaged.code, 1) << c.breakIt;
        EXPECT_TRUE(damaged.err.startsWith(QStringLiteral("ardelo-banco: %1: damaged: ").arg(link())))
            << damaged.err.toStdString();
        EXPECT_TRUE(damaged.err.contains(QString::fromUtf8(c.problem))) << c.breakIt << "\n" << damaged.err.toStdString();
        EXPECT_EQ(damaged.err.count(QLatin1Char('\n')), 1) << damaged.err.toStdString();
    }
}
