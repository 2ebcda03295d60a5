// What only the contact table on a server has (the cases that hold for a
// file too run on both engines with the store's tests): changes shown
// without a move, a client killed while editing, a restarted server, a role
// that may only read, the companion command on a server.
#include "PgTest.h"
#include "TableHelpers.h"

#include "table/ContactTable.h"
#include "engine/Error.h"
#include "table/Field.h"
#include "sqlite/Schema.h"
#include "sqlite/ServerLink.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <optional>

using namespace ardelo;
using namespace ardelo::test;

namespace {

// A link to the server's phone book in a temporary folder.
class ServerBook : public PgTest {
protected:
    void SetUp() override
    {
        PgTest::SetUp();
        if (!IsSkipped())
            makeLink();
    }
    void makeLink(const QString& role = QStringLiteral("postgres")) { serverlink::createLink(path(), conninfo(role)); }
    QString path() const { return m_folder.filePath(QStringLiteral("banco.db")); }
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};

} // namespace

TEST_F(ServerBook, AChangeOnAnotherComputerShowsWithoutAMoveWhileNothingIsPending)
{
    auto mine = openTable(path());
    auto theirs = openTable(path());
    addContact(*mine, QStringLiteral("Bruno"));

    addContact(*theirs, QStringLiteral("Ana"));
    EXPECT_TRUE(waitFor([&] { return viewNames(*mine).contains(QStringLiteral("Ana")); })) << "no refresh";
    EXPECT_EQ(viewNames(*mine), (QStringList{QStringLiteral("Ana"), QStringLiteral("Bruno")}));
    EXPECT_EQ(mine->field(1).text(), QStringLiteral("Bruno")) << "the current contact stays";

    // Something pending here: it stays as typed, nothing is read.
    mine->StartEdit();
    mine->fieldByName(QStringLiteral("Telefone")).setText(QStringLiteral("123"));
    addContact(*theirs, QStringLiteral("Carla"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(mine->state(), RecordState::Editing);
    EXPECT_EQ(mine->field(2).text(), QStringLiteral("123"));
    EXPECT_EQ(viewNames(*mine), (QStringList{QStringLiteral("Ana"), QStringLiteral("Bruno")}));
    mine->WritePending();
    // Read with the write, or with the notice once nothing is pending,
    // whichever comes first.
    const QStringList all{QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla")};
    EXPECT_TRUE(waitFor([&] { return viewNames(*mine) == all; })) << viewNames(*mine).join(u',').toStdString();
}

TEST_F(ServerBook, WhileADialogIsOpenTheCurrentContactStaysPut)
{
    auto mine = openTable(path());
    auto theirs = openTable(path());
    addContact(*mine, QStringLiteral("Bruno"));
    addContact(*mine, QStringLiteral("Ana"));
    ASSERT_EQ(mine->field(1).text(), QStringLiteral("Ana"));
    // As under the question "delete Ana?": a dialog's event loop inside
    // the application's, while another computer deletes Ana.
    QEventLoop application;
    QTimer::singleShot(0, &application, [&] {
        QEventLoop dialog;
        QTimer::singleShot(0, &dialog, [&] {
            theirs->FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("Ana"));
            theirs->DeleteCurrent();
            QTimer::singleShot(300, &dialog, &QEventLoop::quit);
        });
        dialog.exec();
        application.quit();
    });
    application.exec();
    EXPECT_EQ(mine->field(1).text(), QStringLiteral("Ana")) << "the contact named in the question changed under it";
    mine->DeleteCurrent();  // already gone: counts as deleted
    EXPECT_EQ(viewNames(*mine), QStringList{QStringLiteral("Bruno")});
}

TEST_F(ServerBook, AServerRestartFailsTheWriteKeepsItPendingAndTheNextTryStoresItOnce)
{
    auto table = openTable(path());
    addContact(*table, QStringLiteral("Ana"));
    table->StartEdit();
    table->fieldByName(QStringLiteral("Telefone")).setText(QStringLiteral("555"));
    ASSERT_TRUE(server().restart());
    // The answer was lost: the write may have landed, and a retry stores it once.
    const QString lost = errorOf([&] { table->WritePending(); });
    EXPECT_TRUE(lost.startsWith(QStringLiteral("Lost the connection to the server")) && lost.contains(QStringLiteral("may have been saved"))
                && lost.contains(QStringLiteral("writes nothing twice")))
        << lost.toStdString();
    EXPECT_EQ(table->state(), RecordState::Editing);
    EXPECT_EQ(table->field(2).text(), QStringLiteral("555"));
    table->WritePending();
    EXPECT_EQ(table->state(), RecordState::Browsing);

    table->AppendBlank();
    table->fieldByName(QStringLiteral("Nome")).setText(QStringLiteral("Bruno"));
    ASSERT_TRUE(server().restart());
    EXPECT_FALSE(errorOf([&] { table->WritePending(); }).isEmpty());
    EXPECT_EQ(table->state(), RecordState::Inserting);
    table->WritePending();

    auto other = openTable(path());
    EXPECT_EQ(allNames(*other), (QStringList{QStringLiteral("Ana"), QStringLiteral("Bruno")}));
    other->MoveFirst();
    EXPECT_EQ(other->field(2).text(), QStringLiteral("555"));
}

TEST_F(ServerBook, AnIdleWindowHearsOtherComputersAgainAfterAServerRestart)
{
    auto mine = openTable(path());
    addContact(*mine, QStringLiteral("Carla"));
    ASSERT_TRUE(server().restart());
    auto theirs = openTable(path());
    addContact(*theirs, QStringLiteral("Ana"));
    EXPECT_TRUE(waitFor([&] { return viewNames(*mine).contains(QStringLiteral("Ana")); }, 30000))
        << "the idle window never heard of the contact added after the restart";
    EXPECT_EQ(mine->field(1).text(), QStringLiteral("Carla")) << "the current contact stays";
    addContact(*theirs, QStringLiteral("Bruno"));
    EXPECT_TRUE(waitFor([&] { return viewNames(*mine).contains(QStringLiteral("Bruno")); }, 30000))
        << "not listening again";
    EXPECT_EQ(viewNames(*mine), (QStringList{QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla")}));
}

TEST_F(ServerBook, AComputerKilledWhileEditingReleasesItsLock)
{
    {
        auto table = openTable(path());
        addContact(*table, QStringLiteral("Ana"));
    }
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-edit"), path()});
    ASSERT_TRUE(holder.waitForReadyRead(20000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), "editing");
    auto table = openTable(path());
    EXPECT_EQ(errorOf([&] { table->StartEdit(); }), QStringLiteral("Record locked by another user."));
    holder.kill();  // SIGKILL: nothing of it runs again
    holder.waitForFinished();
    EXPECT_TRUE(waitFor([&] { return errorOf([&] { table->StartEdit(); }).isEmpty(); }));
    EXPECT_EQ(table->state(), RecordState::Editing);
}

TEST_F(ServerBook, ARoleThatMayOnlyReadOpensTheBookReadOnly)
{
    {
        auto table = openTable(path());
        addContact(*table, QStringLiteral("Ana"));
    }
    QFile::remove(path());
    makeLink(QStringLiteral("leitor"));
    auto table = openTable(path());
    EXPECT_TRUE(table->isReadOnly());
    EXPECT_EQ(table->field(1).text(), QStringLiteral("Ana"));
    EXPECT_EQ(errorOf([&] { table->AppendBlank(); }), QStringLiteral("Table1: Cannot modify a read-only dataset"));
    EXPECT_EQ(errorOf([&] { table->StartEdit(); }), QStringLiteral("Table1: Cannot modify a read-only dataset"));
}

TEST_F(ServerBook, AServerThatCannotBeReachedIsNamedWithTheCause)
{
    QFile::remove(path());
    const QString nowhere = QStringLiteral("host=%1/nada dbname=agenda").arg(server().socketFolder());
    serverlink::createLink(path(), nowhere);
    ContactTable table;
    table.setTableName(path());
    const QString message = errorOf([&] { table.open(); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot connect to the server \"%1\": ").arg(pg::describeServer(nowhere))))
        << message.toStdString();
    EXPECT_FALSE(table.isOpen());
}

// Runs the companion command; its standard error goes to the test's output.
int runCompanion(const QStringList& arguments)
{
    QProcess command;
    command.start(QStringLiteral(ARDELO_BANCO), arguments);
    command.waitForFinished(60000);
    const QByteArray said = command.readAllStandardError();
    if (!said.isEmpty())
        std::printf("%s", said.constData());
    return command.exitCode();
}

// A name of combining marks alone folds to an empty key: the server holds
// it as empty text, and the import goes through.
TEST_F(ServerBook, ImportKeepsAContactWhoseNameFoldsToNothing)
{
    const QString card = folder() + QStringLiteral("/marcas.vcf");
    {
        QFile vcf(card);
        ASSERT_TRUE(vcf.open(QIODevice::WriteOnly));
        vcf.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xcc\x81\xcc\x83\r\nEND:VCARD\r\n");
    }
    EXPECT_EQ(runCompanion({QStringLiteral("import"), card, QStringLiteral("--into"), path()}), 0);
    EXPECT_EQ(admin().exec("SELECT count(*) FROM \"Contatos\" WHERE \"NomeChave\" = ''").integer(0, 0), 1);
}

// The same file twice: the server's table gets each contact once (also one
// the file repeats), unless duplicates are asked for.
TEST_F(ServerBook, ImportLeavesOutContactsTheTableHoldsAlready)
{
    const QString card = folder() + QStringLiteral("/duas-vezes.vcf");
    {
        QFile vcf(card);
        ASSERT_TRUE(vcf.open(QIODevice::WriteOnly));
        vcf.write("BEGIN:VCARD\r\nFN:Ana\r\nTEL;TYPE=CELL:119\r\nEND:VCARD\r\n"
                  "BEGIN:VCARD\r\nFN:Ana\r\nTEL;TYPE=CELL:119\r\nEND:VCARD\r\n"
                  "BEGIN:VCARD\r\nFN:Ana\r\nEND:VCARD\r\n");
    }
    const auto count = [&] { return admin().exec("SELECT count(*) FROM \"Contatos\"").integer(0, 0); };
    EXPECT_EQ(runCompanion({QStringLiteral("import"), card, QStringLiteral("--into"), path()}), 0);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(runCompanion({QStringLiteral("import"), card, QStringLiteral("--into"), path()}), 0);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(runCompanion({QStringLiteral("import"), card, QStringLiteral("--into"), path(), QStringLiteral("--duplicates")}), 0);
    EXPECT_EQ(count(), 5);
}

TEST_F(ServerBook, ImportMovesAFilesContactsToTheServerInOneTransactionAndExportReadsThemBack)
{
    const QString file = folder() + QStringLiteral("/arquivo.db");
    schema::createPhoneBook(file);
    {
        auto local = openTable(file);
        addContact(*local, QStringLiteral("Érica"), QStringLiteral("555-0101"));
        addContact(*local, QStringLiteral("Bruno"));
    }
    const QString card = folder() + QStringLiteral("/contatos.vcf");
    {
        QFile vcf(card);
        ASSERT_TRUE(vcf.open(QIODevice::WriteOnly));
        vcf.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana\\, a do escrit\xc3\xb3rio\r\nTEL;TYPE=CELL:9999\r\nEND:VCARD\r\n");
    }
    auto table = openTable(path());
    addContact(*table, QStringLiteral("Zé"));

    // One file missing: nothing at all reaches the server.
    EXPECT_EQ(runCompanion({QStringLiteral("import"), file, folder() + QStringLiteral("/nada.vcf"),
                            QStringLiteral("--into"), path()}), 1);
    EXPECT_EQ(admin().exec("SELECT count(*) FROM \"Contatos\"").integer(0, 0), 1);

    EXPECT_EQ(runCompanion({QStringLiteral("import"), file, card, QStringLiteral("--into"), path()}), 0);
    EXPECT_TRUE(waitFor([&] { return table->rowCount() == 4; })) << "the open table did not hear the import";
    EXPECT_EQ(allNames(*table), (QStringList{QStringLiteral("Ana, a do escritório"), QStringLiteral("Bruno"),
                                              QStringLiteral("Érica"), QStringLiteral("Zé")}));
    table->FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("eri"));
    EXPECT_EQ(table->field(2).text(), QStringLiteral("555-0101"));
    table->FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("ana"));
    EXPECT_EQ(table->field(4).text(), QStringLiteral("9999"));

    const QString csv = folder() + QStringLiteral("/saida.csv");
    ASSERT_EQ(runCompanion({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"),
                            QStringLiteral("--from"), path(), QStringLiteral("-o"), csv}), 0);
    QFile exported(csv);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(exported.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << "a header and the four contacts";
    QStringList names;
    for (const QString& line : lines.mid(1))
        names << line.section(QLatin1Char(';'), 1, 1).remove(QLatin1Char('"'));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Ana, a do escritório"), QStringLiteral("Bruno"), QStringLiteral("Érica"),
                                  QStringLiteral("Zé")}));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("555-0101"))) << lines[3].toStdString();
}

TEST_F(ServerBook, TheCompanionCommandCreatesTheTableAndLinksWithoutPasswords)
{
    admin().execute("DROP TABLE \"Contatos\"");
    const QString uri = QStringLiteral("postgresql:///postgres?host=%1&user=postgres")
                            .arg(QString::fromLatin1(QUrl::toPercentEncoding(server().socketFolder())));
    auto run = [](const QStringList& arguments) {
        QProcess command;
        command.start(QStringLiteral(ARDELO_BANCO), arguments);
        command.waitForFinished();
        const QByteArray said = command.readAllStandardError();
        if (!said.isEmpty())
            std::printf("%s", said.constData());
        return command.exitCode();
    };
    const QString link = folder() + QStringLiteral("/escritorio.db");
    EXPECT_EQ(run({QStringLiteral("create"), uri}), 0);
    EXPECT_EQ(run({QStringLiteral("create"), uri}), 1) << "an existing table is left alone";
    EXPECT_EQ(run({QStringLiteral("link"), QStringLiteral("postgresql://ana:segredo@escritorio/agenda"), link}), 1);
    EXPECT_FALSE(QFile::exists(link)) << "a password is never written down";
    EXPECT_EQ(run({QStringLiteral("link"), uri, link}), 0);
    auto table = openTable(link);
    addContact(*table, QStringLiteral("Ana"));
    EXPECT_EQ(admin().exec("SELECT \"Nome\" FROM \"Contatos\"").text(0, 0), QStringLiteral("Ana"));
}

// A row or the table held by another session (a transaction left open in
// psql, a LOCK TABLE as VACUUM FULL takes) fails a save after a few seconds
// with "busy, try again", the typed values kept; once released, it saves.
TEST_F(ServerBook, ASaveThatMeetsAnotherSessionsLockSaysBusyAndKeepsTheValues)
{
    const char* const holds[] = {
        "UPDATE \"Contatos\" SET \"Email\" = 'x' WHERE \"Nome\" = 'Ana'",
        "LOCK TABLE \"Contatos\" IN ACCESS EXCLUSIVE MODE",
    };
    auto table = openTable(path());
    addContact(*table, QStringLiteral("Ana"));
    for (const char* hold : holds) {
        table->MoveFirst();
        table->StartEdit();
        table->fieldByName(QStringLiteral("Telefone")).setText(QStringLiteral("555"));
        pg::Connection other(conninfo(), QStringLiteral("psql"));
        std::optional<pg::Transaction> holding(std::in_place, other);
        other.execute(hold);
        const QString error = errorOf([&] { table->WritePending(); });
        EXPECT_TRUE(error.contains(QStringLiteral("is busy")) && error.contains(QStringLiteral("Try again")))
            << hold << ": " << error.toStdString();
        EXPECT_EQ(table->state(), RecordState::Editing) << hold;
        EXPECT_EQ(table->fieldByName(QStringLiteral("Telefone")).text(), QStringLiteral("555")) << hold;
        holding.reset();  // rolled back
        table->WritePending();
        EXPECT_EQ(table->state(), RecordState::Browsing) << hold;
        table->StartEdit();
        table->fieldByName(QStringLiteral("Telefone")).setText(QString());
        table->WritePending();
    }
}

// Nothing secret is written down or shown, however the string spells it or
// however malformed it is; a database that cannot hold every name is
// refused before anything is made.
TEST_F(ServerBook, TheCompanionCommandRefusesSecretsAndADatabaseThatIsNotUtf8WithoutEchoingThem)
{
    struct Said {
        int exitCode;
        QString err;
    };
    auto run = [](const QStringList& arguments) {
        QProcess command;
        command.start(QStringLiteral(ARDELO_BANCO), arguments);
        command.closeWriteChannel();
        command.waitForFinished();
        return Said{command.exitCode(), QString::fromLocal8Bit(command.readAllStandardError())};
    };
    const QString link = folder() + QStringLiteral("/escritorio.db");
    const QString socket = QString::fromLatin1(QUrl::toPercentEncoding(server().socketFolder()));
    const QString secrets[] = {
        QStringLiteral("postgresql:///postgres?host=%1&sslpassword=Segr3do").arg(socket),
        QStringLiteral("postgresql:///postgres?host=%1&pass%77ord=Segr3do").arg(socket),
        QStringLiteral("host=%1 dbname=postgres sslpassword = 'Segr3do'").arg(server().socketFolder()),
        QStringLiteral("postgresql://ana:Segr3do@[::1/agenda"),
    };
    for (const QString& secret : secrets) {
        for (const QStringList& arguments : {QStringList{QStringLiteral("create"), secret},
                                             QStringList{QStringLiteral("link"), secret, link}}) {
            const Said said = run(arguments);
            EXPECT_NE(said.exitCode, 0) << arguments.join(QLatin1Char(' ')).toStdString();
            EXPECT_FALSE(said.err.contains(QStringLiteral("Segr3do"))) << said.err.toStdString();
            EXPECT_FALSE(QFile::exists(link)) << arguments.join(QLatin1Char(' ')).toStdString();
        }
    }

    admin().execute("DROP DATABASE IF EXISTS latino");
    admin().execute("CREATE DATABASE latino ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C'");
    const QString latin = QStringLiteral("postgresql:///latino?host=%1&user=postgres").arg(socket);
    for (const QStringList& arguments : {QStringList{QStringLiteral("create"), latin},
                                         QStringList{QStringLiteral("link"), latin, link}}) {
        const Said said = run(arguments);
        EXPECT_EQ(said.exitCode, 1) << arguments.front().toStdString();
        EXPECT_TRUE(said.err.contains(QStringLiteral("LATIN1")) && said.err.contains(QStringLiteral("UTF-8")))
            << said.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(link));
    pg::Connection inLatin(latin, QStringLiteral("latino"));
    EXPECT_EQ(inLatin.exec("SELECT count(*) FROM pg_class WHERE relname = 'Contatos'").integer(0, 0), 0);
}

// Where the server refuses the user (a second table, a password it asks
// for or does not take, a role without grants), the command says what to
// do in the user's language, and never writes the password.
TEST_F(ServerBook, TheCompanionCommandSaysWhatToDoWhenTheServerRefusesTheUser)
{
    // A password for one role on the socket, ahead of the server's trust.
    QFile hba(server().socketFolder() + QStringLiteral("/data/pg_hba.conf"));
    ASSERT_TRUE(hba.open(QIODevice::ReadOnly));
    const QByteArray trusted = hba.readAll();
    hba.close();
    const auto restoreHba = qScopeGuard([&] {
        if (hba.open(QIODevice::WriteOnly | QIODevice::Truncate))
            hba.write(trusted);
        hba.close();
        try {
            admin().exec("SELECT pg_reload_conf()");
        } catch (const Error& error) {
            ADD_FAILURE() << "the server's pg_hba.conf is not read again: " << error.message().toStdString();
        }
    });
    ASSERT_TRUE(hba.open(QIODevice::WriteOnly | QIODevice::Truncate));
    hba.write("local all com_senha scram-sha-256\n" + trusted);
    hba.close();
    admin().execute("DROP ROLE IF EXISTS com_senha; DROP ROLE IF EXISTS sem_direitos;"
                    "SET password_encryption = 'scram-sha-256';"
                    "CREATE ROLE com_senha LOGIN PASSWORD 'Certa123'; CREATE ROLE sem_direitos LOGIN");
    admin().exec("SELECT pg_reload_conf()");
    const QString wrongPassword = folder() + QStringLiteral("/pgpass");
    QFile pgpass(wrongPassword);
    ASSERT_TRUE(pgpass.open(QIODevice::WriteOnly));
    pgpass.write("*:*:*:com_senha:Errada456\n");
    pgpass.close();
    pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QString socket = QString::fromLatin1(QUrl::toPercentEncoding(server().socketFolder()));
    auto as = [&](const char* role) {
        return QStringLiteral("postgresql:///postgres?host=%1&user=%2").arg(socket, QLatin1String(role));
    };
    struct Case {
        QStringList arguments;
        QString passwordFile;  // PGPASSFILE; empty: a file that does not exist
        const char* english;
        const char* portuguese;
    };
    const QList<Case> cases = {
        {{"create", as("postgres")}, {}, "it already has one. Open it with a link", "ele já tem uma. Abra-a por uma ligação"},
        {{"check", as("com_senha")}, {}, "asks for a password", "ele pede uma senha"},
        {{"export", "--format", "csv", "--from", as("com_senha")}, wrongPassword, "refused the password kept for this user",
         "recusou a senha guardada para este usuário"},
        {{"check", as("sem_direitos")}, {}, "grant SELECT, INSERT, UPDATE and DELETE on \"Contatos\"",
         "conceda SELECT, INSERT, UPDATE e DELETE em \"Contatos\""},
        {{"export", "--format", "vcard", "--from", as("sem_direitos")}, {}, "grant SELECT, INSERT, UPDATE and DELETE",
         "conceda SELECT, INSERT, UPDATE e DELETE"},
    };
    for (const char* language : {"en_US.UTF-8", "pt_BR.UTF-8"}) {
        for (const Case& c : cases) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
                environment.remove(QLatin1String(name));
            environment.insert(QStringLiteral("LANG"), QLatin1String(language));
            environment.insert(QStringLiteral("PGPASSFILE"),
                               c.passwordFile.isEmpty() ? folder() + QStringLiteral("/nenhum") : c.passwordFile);
            QProcess command;
            command.setProcessEnvironment(environment);
            command.start(QStringLiteral(ARDELO_BANCO), c.arguments);
            command.closeWriteChannel();
            ASSERT_TRUE(command.waitForFinished(120000));
            const QString err = QString::fromUtf8(command.readAllStandardError());
            const std::string what = std::string(language) + ": " + c.arguments.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(command.exitCode(), 1) << what;
            EXPECT_TRUE(err.contains(QString::fromUtf8(language[0] == 'e' ? c.english : c.portuguese))) << what << "\n"
                                                                                                     << err.toStdString();
            EXPECT_FALSE(err.contains(QStringLiteral("Errada456")) || err.contains(QStringLiteral("Certa123"))) << what;
            EXPECT_FALSE(err.contains(QStringLiteral("problem")) || err.contains(QStringLiteral("damaged")))
                << what << ": a refusal is no finding about the table";
        }
    }
}
