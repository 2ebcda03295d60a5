// The companion command as a user runs it: exit codes, one clear line on
// failure, and the jobs it does beside a running Ardelo.
#include "IoHelpers.h"

#include "table/ContactTable.h"
#include "table/DataSource.h"
#include "table/Field.h"
#include "transfer/Importer.h"
#include "transfer/Maintenance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/mount.h>

using namespace ardelo;
using namespace ardelo::test;

namespace {

const QString kTool = QStringLiteral(ARDELO_BANCO);

struct ToolRun {
    int code;
    QByteArray out;
    QByteArray err;
};

ToolRun tool(const QStringList& arguments, const QString& dir = QString())
{
    ToolRun run;
    run.code = runProgram(kTool, arguments, &run.out, &run.err, dir);
    return run;
}

TEST(Tool, ExitCodesAndWhereTheTextGoes)
{
    Workspace workspace;
    const QString book = workspace.book();
    const QString card = workspace.write(QStringLiteral("a.vcf"), "BEGIN:VCARD\r\nFN:Ana\r\nEND:VCARD\r\n");
    const QString bad = workspace.write(QStringLiteral("b.vcf"), "BEGIN:VCARD\r\nFN:Ana\r\n");
    // A server whose socket folder does not exist: refused at once.
    const QString nowhere = QStringLiteral("postgresql:///agenda?host=") + workspace.path(QStringLiteral("nada"));
    // The server is named by its host and database, never by the string.
    const QString namedNowhere = QStringLiteral("Cannot connect to the server \"%1/agenda\"").arg(workspace.path(QStringLiteral("nada")));
    // A password in the string is refused before the string reaches a message.
    const QString secret = QStringLiteral("postgresql://ana:segredo@localhost/agenda");
    // A copy made, refused and then replaced.
    const QString replaced = workspace.path(QStringLiteral("substituida.db"));
    // Named twice where one is taken: never made or written.
    const QString other = workspace.path(QStringLiteral("outra.db"));
    // A folder where the new file would go.
    const QString folder = workspace.path(QStringLiteral("pasta"));
    QDir().mkpath(folder);
    struct Case {
        QStringList arguments;
        int code;
        const char* stdoutHas;
        QString stderrHas;
    };
    const QList<Case> cases = {
        {{"--help"}, 0, "import FILE... [--into banco.db]", ""},
        {{"import", "--help"}, 0, "--into", ""},
        {{"--version"}, 0, "ardelo-banco 1.0", ""},
        {{}, 2, "", "missing command"},
        {{"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
        {{"import"}, 2, "", "import needs at least one file"},
        {{"import", card, "--bogus"}, 2, "", "Unknown option 'bogus'"},
        {{"export", "--format", "xml", "--from", book}, 2, "", "--format must be vcard, csv or xlsx"},
        {{"backup"}, 2, "", "backup needs exactly one COPY"},
        {{"import", card, "--into", book}, 0, "Contacts imported: 1.", ""},
        {{"import", bad, "--into", book}, 1, "", "b.vcf, line 1: card without END:VCARD"},
        {{"export", "--format", "vcard", "--from", book}, 0, "FN:Ana", ""},
        {{"export", "--format", "csv", "--from", workspace.path("nada.db")}, 1, "", "nada.db"},
        {{"check", book}, 0, "sound, contacts: 1.", ""},
        {{"backup", book, "--from", book}, 1, "", "already exists"},
        {{"backup", book, "--from", book, "--replace"}, 1, "", "it is the phone book being copied"},
        {{"backup", replaced, "--from", book}, 0, "", ""},
        {{"backup", replaced, "--from", book}, 1, "", "already exists"},
        {{"backup", replaced, "--from", book, "--replace"}, 0, "", ""},
        {{"create", book}, 1, "", "already exists"},
        {{"create", folder}, 1, "", "it is the name of a folder"},
        {{"backup", folder, "--from", book}, 1, "", "it is the name of a folder"},
        {{"backup", folder, "--from", book, "--replace"}, 1, "", "is not a regular file"},
        {{"backup", workspace.path(QStringLiteral("copia.db")), "--from", nowhere}, 1, "", namedNowhere},
        {{"check", nowhere}, 1, "", namedNowhere},
        {{"export", "--format", "csv", "--from", secret}, 1, "", "holds a password"},
        {{"import", card, "--into", secret}, 1, "", "holds a password"},
        {{"import", card, "--into", book, "--into", other}, 2, "", "--into given more than once"},
        {{"export", "--format", "csv", "--from", book, "-o", other, "--output", book}, 2, "", "-o given more than once"},
        {{"export", "--format", "csv", "--format", "vcard", "--from", book}, 2, "", "--format given more than once"},
    };
    for (const Case& c : cases) {
        const ToolRun run = tool(c.arguments);
        const std::string what = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.code, c.code) << what << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(c.stdoutHas)) << what << "\nstdout: " << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(c.stderrHas.toUtf8())) << what << "\nstderr: " << run.err.toStdString();
        if (c.code == 1) {
            EXPECT_EQ(run.err.count('\n'), 1) << what << ": one line on failure\n" << run.err.toStdString();
        }
        EXPECT_FALSE(run.err.contains("segredo")) << what << "\n" << run.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(workspace.path(QStringLiteral("copia.db")))) << "a failed backup leaves no copy";
    EXPECT_FALSE(QFile::exists(other)) << "a usage error touches no file";
}

// An export that fills the disk names the cause (Qt's file reports a write
// cut short without one) and leaves no file behind.
TEST(Tool, AnExportThatFillsTheDiskSaysWhy)
{
    Workspace workspace;
    const QString disk = workspace.path(QStringLiteral("disco"));
    ASSERT_TRUE(QDir().mkpath(disk));
    const QByteArray where = QFile::encodeName(disk);
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here (not root?)";
    const auto unmount = qScopeGuard([&] { ::umount2(where.constData(), MNT_DETACH); });
    // Room for a few pages of any export, not for the whole of one.
    QFile filler(disk + QStringLiteral("/ocupado"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly) && filler.write(QByteArray(48 * 1024, 'x')) == 48 * 1024 && filler.flush());
    QByteArray csv = "Nome;E-mail\r\n";
    for (int i = 0; i < 3000; ++i)
        csv += QStringLiteral("Contato %1;contato%1@exemplo.com.br\r\n").arg(i).toUtf8();
    const QString book = workspace.book();
    ASSERT_EQ(tool({"import", workspace.write(QStringLiteral("muitos.csv"), csv), "--into", book}).code, 0);
    for (const char* format : {"csv", "vcard", "xlsx"}) {
        SCOPED_TRACE(format);
        const QString file = disk + QStringLiteral("/contatos.") + QLatin1String(format);
        const ToolRun run = tool({"export", "--format", format, "--from", book, "-o", file});
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.contains("No space left on device") || run.err.contains("espaço")) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(file));
    }
}

// The environment of a desktop session in `locale`: LANG alone names it.
QProcessEnvironment desktopIn(const char* locale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANG"), QLatin1String(locale));
    return environment;
}

// The command speaks the user's language by the window's rule: Portuguese
// for a Portuguese desktop or none, the source's English for an English one;
// Qt's part of the help ("Uso:", "[opções]") comes from Qt's translation.
TEST(Tool, SpeaksTheLanguageOfTheDesktop)
{
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_pt_BR.qm")))
        GTEST_SKIP() << "Qt's Portuguese texts are missing (package qt6-translations-l10n)";
    Workspace workspace;
    const QString book = workspace.book();
    struct Case {
        QStringList arguments;
        int code;
        const char* portuguese;  // in what the command writes, either stream
        const char* english;
    };
    const QList<Case> cases = {
        {{"--help"}, 0, "Uso: ardelo-banco [opções] COMANDO [ARGUMENTOS...]\nO comando que acompanha a agenda do Ardelo.\n\nComandos:\n",
         "Usage: ardelo-banco [options] COMMAND [ARGS...]\nThe companion command for Ardelo's phone book file.\n\nCommands:\n"},
        {{"import", "--help"}, 0, "Uso: ardelo-banco import [opções] ARQUIVO...\nImporta contatos de arquivos vCard",
         "Usage: ardelo-banco import [options] FILE...\nImports contacts from vCard"},
        {{"import"}, 2, "ardelo-banco: import precisa de pelo menos um arquivo\nUse 'ardelo-banco import --help' para ver como usar.\n",
         "ardelo-banco: import needs at least one file\nRun 'ardelo-banco import --help' for usage.\n"},
        {{"create", book}, 1, "o arquivo já existe", "the file already exists"},
        {{"create", workspace.path(QStringLiteral("nova.db"))}, 0, "nova.db criado\n", "Created "},
    };
    // An unset language ("C") speaks Portuguese, as the window does.
    for (const char* locale : {"pt_BR.UTF-8", "C", "en_US.UTF-8"}) {
        const bool portuguese = locale[0] != 'e';
        const QProcessEnvironment environment = desktopIn(locale);
        for (const Case& c : cases) {
            QFile::remove(workspace.path(QStringLiteral("nova.db")));
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(kTool, c.arguments);
            ASSERT_TRUE(process.waitForFinished(120000));
            const QString written = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
            const std::string what = std::string(locale) + ": " + c.arguments.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(process.exitCode(), c.code) << what;
            EXPECT_TRUE(written.contains(QString::fromUtf8(portuguese ? c.portuguese : c.english))) << what << "\n" << written.toStdString();
        }
    }

    // A language without a translation of Ardelo's: its texts in English,
    // Qt's in that language, and the usage line still names the command.
    if (QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm"))) {
        QProcess process;
        process.setProcessEnvironment(desktopIn("de_DE.UTF-8"));
        process.start(kTool, {QStringLiteral("import"), QStringLiteral("--help")});
        ASSERT_TRUE(process.waitForFinished(120000));
        const QString help = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_TRUE(help.startsWith(QStringLiteral("Aufruf: ardelo-banco import [Optionen] FILE...\nImports contacts from vCard")))
            << help.toStdString();
    }
}

// The command copied alone into a folder of its own (workspace's "lone"),
// away from the modules the build puts beside it.
QString loneTool(const Workspace& workspace)
{
    const QString lone = workspace.path(QStringLiteral("lone/ardelo-banco"));
    if (!QDir().mkpath(workspace.path(QStringLiteral("lone"))) || !QFile::copy(kTool, lone))
        ADD_FAILURE() << "cannot copy the command to " << lone.toStdString();
    return lone;
}

// A file where a module is looked for that is no shared object.
void writeBrokenModule(const QString& path)
{
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("\x7f" "ELF but not really");
}

// The server module is loaded from beside the command only for a phone
// book on a server: without it, or with a broken one, files work as ever
// and a server's phone book fails with one line naming the module.
TEST(Tool, WithoutItsServerModuleFilesWorkAndAServerSaysWhatIsMissing)
{
    Workspace workspace;
    const QString book = workspace.book();
    const QString card = workspace.write(QStringLiteral("a.vcf"), "BEGIN:VCARD\r\nFN:Ana\r\nEND:VCARD\r\n");
    const QString server = QStringLiteral("postgresql:///agenda?host=") + workspace.path(QStringLiteral("nada"));
    const QString lone = loneTool(workspace);
    const QString module = workspace.path(QStringLiteral("lone/ardelo-server.so"));
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "a broken module" : "no module");
        if (broken)
            writeBrokenModule(module);
        ToolRun run;
        run.code = runProgram(lone, {"import", card, "--into", book}, &run.out, &run.err);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        run.code = runProgram(lone, {"check", book}, &run.out, &run.err);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains("sound")) << run.out.toStdString();
        for (const QStringList& arguments : {QStringList{"check", server}, QStringList{"create", server},
                                             QStringList{"import", card, "--into", server}}) {
            run.code = runProgram(lone, arguments, &run.out, &run.err);
            EXPECT_EQ(run.code, 1) << arguments.join(u' ').toStdString();
            EXPECT_TRUE(run.err.contains("its module \"" + module.toUtf8() + "\" cannot be loaded"))
                << arguments.join(u' ').toStdString() << "\n" << run.err.toStdString();
            EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        }
    }
}

// CSV and spreadsheets are read and written by a module loaded from beside
// the command: without it, or with a broken one, vCard, a CSV export, backup
// and check work as ever, and only CSV and spreadsheet jobs fail, each with
// one line naming the module.
TEST(Tool, WithoutItsSheetsModuleOtherJobsWorkAndSheetsSayWhatIsMissing)
{
    Workspace workspace;
    const QString book = workspace.book();
    const QString card = workspace.write(QStringLiteral("a.vcf"), "BEGIN:VCARD\r\nFN:Ana\r\nEND:VCARD\r\n");
    const QString csv = workspace.write(QStringLiteral("b.csv"), "Nome;Telefone\r\nBia;123\r\n");
    // The build's command, beside its module, writes and reads them.
    const QString sheet = workspace.path(QStringLiteral("c.xlsx"));
    ASSERT_EQ(tool({"import", csv, "--into", book}).code, 0);
    const ToolRun written = tool({"export", "--format", "xlsx", "--from", book, "-o", sheet});
    ASSERT_EQ(written.code, 0) << written.err.toStdString();
    ASSERT_EQ(tool({"import", sheet, "--into", workspace.book(QStringLiteral("read.db"))}).code, 0);
    EXPECT_EQ(contactsOf(workspace.path(QStringLiteral("read.db"))), QList<Contact>({{"Bia", "123", "", "", ""}}));

    const QString lone = loneTool(workspace);
    const QString module = workspace.path(QStringLiteral("lone/ardelo-sheets.so"));
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "a broken module" : "no module");
        if (broken)
            writeBrokenModule(module);
        const QString copy = workspace.path(broken ? QStringLiteral("copy2.db") : QStringLiteral("copy1.db"));
        for (const QStringList& arguments :
             {QStringList{"import", card, "--into", book}, QStringList{"check", book}, QStringList{"backup", copy, "--from", book},
              QStringList{"export", "--format", "vcard", "--from", book, "-o", workspace.path(QStringLiteral("out.vcf"))},
              QStringList{"export", "--format", "csv", "--from", book, "-o", workspace.path(QStringLiteral("out.csv"))}}) {
            ToolRun run;
            run.code = runProgram(lone, arguments, &run.out, &run.err);
            EXPECT_EQ(run.code, 0) << arguments.join(u' ').toStdString() << "\n" << run.err.toStdString();
        }
        const QString unwritten = workspace.path(QStringLiteral("out.xlsx"));
        for (const QStringList& arguments : {QStringList{"import", csv, "--into", book}, QStringList{"import", sheet, "--into", book},
                                             QStringList{"export", "--format", "xlsx", "--from", book, "-o", unwritten}}) {
            ToolRun run;
            run.code = runProgram(lone, arguments, &run.out, &run.err);
            EXPECT_EQ(run.code, 1) << arguments.join(u' ').toStdString();
            EXPECT_TRUE(run.err.contains("their module \"" + module.toUtf8() + "\" cannot be loaded"))
                << arguments.join(u' ').toStdString() << "\n" << run.err.toStdString();
            EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(unwritten));
    }
    // The vCard landed (once: the second time it is a duplicate), and
    // nothing of the refused imports.
    EXPECT_EQ(contactsOf(book), QList<Contact>({{"Ana", "", "", "", ""}, {"Bia", "123", "", "", ""}}));
    EXPECT_EQ(readAll(workspace.path(QStringLiteral("out.csv"))).count("\r\n"), 3);
}

// A book SQLite may only read through its own read-only connection (one of
// two names), and one whose fault is found once SQLite has it open: the
// jobs, done or refused, and the window's opening leave nothing beside it.
TEST(Tool, OpeningsThatOnlyReadOrFailLeaveTheFolderAsTheyFoundIt)
{
    struct Case {
        const char* name;
        const char* sql;  // run on the book after it is made, "" for none
        int code;         // of every job
    };
    for (const Case& c : {Case{"two names", "", 0},
                          Case{"two names, not a phone book", "DROP TABLE Contatos; CREATE TABLE Contatos (ID INTEGER PRIMARY KEY, Nome VARCHAR(60))", 1}}) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString book = folder.filePath(QStringLiteral("banco.db"));
        ASSERT_EQ(tool({"create", book}).code, 0);
        addRaw(book, {"Ana", "1", "", "", ""});
        if (*c.sql != '\0') {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(book.toUtf8().constData(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        ASSERT_EQ(::link(QFile::encodeName(book).constData(), QFile::encodeName(folder.filePath("outro.db")).constData()), 0);
        const auto entries = [&] {
            return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };
        const QStringList alone{QStringLiteral("banco.db"), QStringLiteral("outro.db")};
        ASSERT_EQ(entries(), alone) << c.name;
        for (const QStringList& job : QList<QStringList>{{"check", book}, {"export", "--format", "csv", "--from", book}}) {
            const ToolRun run = tool(job);
            EXPECT_EQ(run.code, c.code) << c.name << ": " << job.join(' ').toStdString() << "\n" << run.err.toStdString();
            EXPECT_EQ(entries(), alone) << c.name << ": " << job.join(' ').toStdString();
        }
        {
            ContactTable table;
            table.setFilePath(book);
            try {
                table.open();
            } catch (const ardelo::Error&) {
            }
            EXPECT_EQ(table.isOpen(), c.code == 0) << c.name;
        }
        EXPECT_EQ(entries(), alone) << c.name << ": the window's opening";
    }
}

// Import into a book that does not exist makes it; when the import fails no
// book is left behind.
TEST(Tool, ImportCreatesTheBookOnlyWhenItSucceeds)
{
    Workspace workspace;
    const QString card = workspace.write(QStringLiteral("a.vcf"), "BEGIN:VCARD\r\nFN:Ana\r\nEND:VCARD\r\n");
    const QString bad = workspace.write(QStringLiteral("b.vcf"), "BEGIN:VCARD\r\n");
    EXPECT_EQ(tool({"import", bad}, workspace.path(QString())).code, 1);
    EXPECT_EQ(QDir(workspace.path(QString())).entryList({"banco.db*"}), QStringList());
    EXPECT_EQ(tool({"import", card}, workspace.path(QString())).code, 0);
    EXPECT_EQ(contactsOf(workspace.path("banco.db")), QList<Contact>({{"Ana", "", "", "", ""}}));
}

// While Ardelo has the book open: an import lands whole and the open table
// sees it on its next move; a backup is a consistent copy; an import that
// has to wait for another writer gives up with an error and changes nothing.
TEST(Tool, BesideARunningArdelo)
{
    Workspace workspace;
    const QString book = workspace.book();
    addRaw(book, {"Bia", "1", "", "", ""});
    QDir::setCurrent(workspace.path(QString()));
    ContactTable table;
    table.setViewRows(5);
    table.open();
    ASSERT_EQ(table.rowCount(), 1);

    const QString cards = workspace.write(QStringLiteral("a.vcf"), "BEGIN:VCARD\r\nFN:Ana\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Caio\r\nEND:VCARD\r\n");
    EXPECT_EQ(tool({"import", cards, "--into", book}).code, 0);
    table.MoveFirst();
    EXPECT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.field(1).text(), QStringLiteral("Ana"));

    EXPECT_EQ(tool({"backup", workspace.path("copia.db"), "--from", book}).code, 0);
    EXPECT_EQ(contactsOf(workspace.path("copia.db")), contactsOf(book));
    EXPECT_EQ(tool({"check", workspace.path("copia.db")}).code, 0);

    // Another writer holds the file.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(book).constData(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const QString before = dumpBook(book);
    const ToolRun blocked = tool({"import", cards, "--into", book});
    EXPECT_EQ(blocked.code, 1);
    EXPECT_TRUE(blocked.err.contains("in use by another program")) << blocked.err.toStdString();
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_EQ(dumpBook(book), before);
    QDir::setCurrent(QDir::tempPath());
}

// The jobs that only read leave the book's folder as they found it: no log
// or index of theirs beside a book nobody has open; beside one Ardelo has
// open, its log and index stay for it, and what it writes next is read by
// the next job.
TEST(Tool, ReadingJobsLeaveTheFolderAsTheyFoundIt)
{
    Workspace workspace;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString book = folder.filePath(QStringLiteral("banco.db"));
    ASSERT_EQ(tool({"create", book}).code, 0);
    addRaw(book, {"Ana", "1", "", "", ""});
    const auto entries = [&] {
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    int copies = 0;
    const auto readingJobs = [&] {
        const QString copy = workspace.path(QStringLiteral("copia%1.db").arg(++copies));
        return QList<QStringList>{
            {"check", book},
            {"export", "--format", "csv", "--from", book, "-o", workspace.path(QStringLiteral("a.csv"))},
            {"export", "--format", "vcard", "--from", book},
            {"backup", copy, "--from", book},
        };
    };
    const QStringList alone = entries();
    ASSERT_EQ(alone, QStringList{QStringLiteral("banco.db")});
    for (const QStringList& job : readingJobs()) {
        const ToolRun run = tool(job);
        EXPECT_EQ(run.code, 0) << job.join(' ').toStdString() << "\n" << run.err.toStdString();
        EXPECT_EQ(entries(), alone) << job.join(' ').toStdString();
    }

    QDir::setCurrent(folder.path());
    {
        ContactTable table;
        table.setViewRows(5);
        table.open();
        const QStringList held = entries();
        ASSERT_EQ(held, (QStringList{"banco.db", "banco.db-shm", "banco.db-wal"}));
        for (const QStringList& job : readingJobs()) {
            EXPECT_EQ(tool(job).code, 0) << job.join(' ').toStdString();
            EXPECT_EQ(entries(), held) << job.join(' ').toStdString();
        }
        table.AppendBlank();
        table.field(1).setText(QStringLiteral("Bia"));
        table.WritePending();
        const ToolRun exported = tool({"export", "--format", "csv", "--from", book});
        EXPECT_TRUE(exported.out.contains(";Bia;")) << exported.out.toStdString();
        EXPECT_EQ(tool({"check", book}).code, 0);
    }
    QDir::setCurrent(QDir::tempPath());
    EXPECT_EQ(contactsOf(book), (QList<Contact>{{"Ana", "1", "", "", ""}, {"Bia", "", "", "", ""}}));
}

TEST(Tool, CancelChangesNothing)
{
    Workspace workspace;
    const QString book = workspace.book();
    QByteArray cards;
    for (int i = 0; i < 10000; ++i)
        cards += "BEGIN:VCARD\r\nFN:Contato " + QByteArray::number(i) + "\r\nEND:VCARD\r\n";
    const QString file = workspace.write(QStringLiteral("muitos.vcf"), cards);
    const QString before = dumpBook(book);
    int calls = 0;
    EXPECT_THROW(io::Importer(book, QStringLiteral("banco.db"), QString()).run({file}, [&](double) { return ++calls < 2; }),
                 io::ImportCancelled);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(dumpBook(book), before);
}

// A wrong key or a damaged file is a plain verdict with exit code 1; rows
// another client left for Ardelo to key are no fault.
TEST(Tool, CheckGivesAPlainVerdict)
{
    Workspace workspace;
    const QString book = workspace.book();
    addRaw(book, {"Ana"});
    execSql(book, QStringLiteral("INSERT INTO Contatos (Nome) VALUES ('Outro Cliente')"));
    ToolRun run = tool({"check", book});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("contacts: 2. Contacts written by another program, whose name key Ardelo will make again: 1.")) << run.out.toStdString();

    execSql(book, QStringLiteral("UPDATE Contatos SET NomeChave = 'zzz' WHERE Nome = 'Ana'"));
    run = tool({"check", book});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains("damaged: contacts with a wrong name key (NomeChave): 1")) << run.err.toStdString();

    QByteArray damaged = readAll(book);
    damaged.truncate(damaged.size() - 2048);
    const QString cut = workspace.write(QStringLiteral("cortado.db"), damaged);
    run = tool({"check", cut});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.startsWith(("ardelo-banco: " + cut + ": damaged").toUtf8())) << run.err.toStdString();

    const QString text = workspace.write(QStringLiteral("texto.db"), "isto não é uma agenda");
    run = tool({"check", text});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.count('\n'), 1);
}

} // namespace
