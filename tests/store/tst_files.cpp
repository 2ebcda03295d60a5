// Opening: files that are not a phone book, read-only files, and the
// companion command that creates an empty phone book.
#include "PhoneBookFixture.h"
#include "SharedTemp.h"
#include "transfer/Exporter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace ardelo;
using namespace ardelo::test;

namespace {

// The structure of a phone book with one thing changed, made as another
// program would make it.
QString phoneBookSql(const QString& contatosColumns, bool withStoreParts = true)
{
    QString sql = QStringLiteral("CREATE TABLE Contatos (%1);").arg(contatosColumns);
    // Besides its table a phone book has an order index, a list of IDs whose key must be computed,
    // and two triggers that fill the list. One notes a row inserted without a key, the other a
    // rename that left the key as it was. IS and IS NOT treat NULL as a value, so renaming a row
    // that never had a key is noted too, and OR IGNORE lets an ID be noted twice.
    if (withStoreParts)
        sql += QStringLiteral(
            "CREATE INDEX ContatosOrdem ON Contatos (NomeChave, ID);"
            "CREATE TABLE ContatosReindexar (ID INTEGER PRIMARY KEY);"
            "CREATE TRIGGER ContatosNovo AFTER INSERT ON Contatos WHEN NEW.NomeChave IS NULL "
            "BEGIN INSERT OR IGNORE INTO ContatosReindexar (ID) VALUES (NEW.ID); END;"
            "CREATE TRIGGER ContatosRenomeado AFTER UPDATE OF Nome ON Contatos "
            "WHEN NEW.NomeChave IS OLD.NomeChave AND NEW.Nome IS NOT OLD.Nome "
            "BEGIN INSERT OR IGNORE INTO ContatosReindexar (ID) VALUES (NEW.ID); END;");
    return sql;
}

// A complete, valid column list. Cases that need a faulty table change one thing in it, so that
// the error they get can only come from that change.
const char* kColumns = "ID INTEGER PRIMARY KEY, Nome TEXT, Telefone TEXT, TelefoneComercial TEXT, Celular TEXT, "
                       "Email TEXT, NomeChave TEXT";

// Opening for writing cuts an existing file to nothing first. The fatal check leaves only this
// helper, which is why it returns void, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void makeDatabase(const QString& path, const QString& sql)
{
    // SQLite takes a file of no length as an empty database, so this gives the SQL a fresh start
    // whatever was at the path.
    writeFile(path, QByteArray());
    RawDb db(path);
    db.exec(sql);
}

// Runs `check` in a child process that cannot write the phone book: as the
// unprivileged user "nobody" when we are root (root ignores file modes),
// as ourselves otherwise. Returns what the child reports ("" = all good).
QString inChildProcess(const QString& folder, const std::function<QString()>& check, bool asNobody)
{
    int channel[2];
    if (pipe(channel) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // googletest failures noted in the child would stay in the child's memory and be lost. The
        // check therefore returns its findings as text, which travels through the pipe.
        QString report;
        // The order matters: groups first, then the group, and the user last, because after setuid
        // the process no longer has the right to change the others. The folder is entered
        // afterwards, so it must be open to the reduced user as well.
        if (asNobody && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            report = QStringLiteral("cannot become nobody");
        else if (!QDir::setCurrent(folder))
            report = QStringLiteral("cannot enter the folder");
        else
            report = check();
        const QByteArray bytes = report.toUtf8();
        (void)!write(channel[1], bytes.constData(), size_t(bytes.size()));
        // Ends the child without running destructors or exit handlers. The child holds copies of
        // the test's objects, and a normal exit could clean up things that the parent is still
        // using.
        _exit(0);
    }
    // The parent must give up its own writing end, or read() would wait for ever for an end of
    // file that cannot come.
    close(channel[1]);
    QByteArray report;
    char buffer[512];
    // The pipe is emptied before waiting for the child. In the other order a report larger than
    // the pipe's buffer would block the child in write() and the parent in waitpid().
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, got);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal is a failure, even if it had sent an empty report or none, which
    // would otherwise read as success.
    if (!WIFEXITED(status))
        return QStringLiteral("the child died");
    return QString::fromUtf8(report);
}

QString inProcessThatCannotWrite(const QString& folder, const std::function<QString()>& check)
{
    return inChildProcess(folder, check, true);
}

// Opens "banco.db" of the current folder and checks it is usable for
// reading only. Returns "" or what went wrong.
QString checkReadOnlyTable(const QStringList& expectedNames)
{
    // Any error of the table becomes part of the report, since an exception cannot cross from the
    // child to the test that started it.
    try {
        // No path is set, so the table opens banco.db in the current folder; that is why the child
        // changes folder before it runs a check.
        ContactTable table;
        table.setViewRows(10);
        table.open();
        // Findings are gathered instead of stopping at the first, so one run of the child tells
        // everything that is wrong.
        QStringList problems;
        if (!table.isReadOnly())
            problems << QStringLiteral("not read-only");
        if (table.state() != RecordState::Browsing)
            problems << QStringLiteral("not Browsing");
        if (viewNames(table) != expectedNames)
            problems << QStringLiteral("names: ") + viewNames(table).join(QLatin1Char(','));
        if (table.field(1).canModify())
            problems << QStringLiteral("Nome can be modified");
        const QString refused = QStringLiteral("Table1: Cannot modify a read-only dataset");
        // Each operation that would change something must be refused with the same words and leave
        // the table Browsing. The state is looked at after every one, so a failure names the
        // operation that caused it.
        for (const auto& [name, operation] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
                 {"AppendBlank", [&] { table.AppendBlank(); }},
                 {"StartEdit", [&] { table.StartEdit(); }},
                 {"DeleteCurrent", [&] { table.DeleteCurrent(); }}}) {
            const QString message = errorOf(operation);
            if (message != refused)
                problems << QLatin1String(name) + QStringLiteral(": ") + message;
            if (table.state() != RecordState::Browsing)
                problems << QLatin1String(name) + QStringLiteral(" left the state");
        }
        // Searching must go on working without the right to write. The list of expected names may
        // not be empty, since its last entry is what is searched for.
        if (!table.FindNamePrefix(QStringLiteral("Nome"), expectedNames.last()))
            problems << QStringLiteral("search failed");
        return problems.join(QStringLiteral("; "));
    } catch (const Error& error) {
        return QStringLiteral("raised: ") + error.message();
    }
}

} // namespace

TEST(OpenFailures, FilesThatAreNotAPhoneBookLeaveTheTableClosed)
{
    struct Case {
        const char* name;
        // Builds the unsuitable file at the given path; the test then compares the file's bytes
        // before and after the attempt to open it.
        std::function<void(const QString& path)> make;
        QString message;  // a "%1" stands for the file's path
    };
    // Each case is sound except for one point, so its message shows which check speaks. An empty
    // file counts as a database without the contact table, while random bytes are no database at
    // all; a folder and a FIFO are refused for what they are.
    const Case cases[] = {
        {"empty file", [](const QString& p) { writeFile(p, QByteArray()); },
         QStringLiteral("Cannot open file \"%1\": it has no contact table \"Contatos\"")},
        {"random bytes", [](const QString& p) { writeFile(p, QByteArray(4096, '\x5a') + "not sqlite"); },
         QStringLiteral("Cannot open file \"%1\": it is not a database (file is not a database)")},
        {"a folder", [](const QString& p) { QDir().mkdir(p); }, QStringLiteral("Cannot open file \"%1\": it is a directory")},
        {"a FIFO", [](const QString& p) { mkfifo(QFile::encodeName(p).constData(), 0600); },
         QStringLiteral("Cannot open file \"%1\": it is not a regular file")},
        {"no contact table", [](const QString& p) { makeDatabase(p, QStringLiteral("CREATE TABLE Outra (x);")); },
         QStringLiteral("Cannot open file \"%1\": it has no contact table \"Contatos\"")},
        {"missing column",
         [](const QString& p) {
             // Email alone is left out. The index and the triggers are present, so the message can
             // concern nothing but the missing field.
             makeDatabase(p, phoneBookSql(QStringLiteral("ID INTEGER PRIMARY KEY, Nome TEXT, Telefone TEXT, "
                                                         "TelefoneComercial TEXT, Celular TEXT, NomeChave TEXT")));
         },
         QStringLiteral("Table1: Field 'Email' not found")},
        {"text field of another kind",
         [](const QString& p) {
             // The text "Nome TEXT" occurs once in the list, as "NomeChave TEXT" does not contain
             // it, so only the name column changes its type.
             makeDatabase(p, phoneBookSql(QString::fromLatin1(kColumns).replace(QStringLiteral("Nome TEXT"), QStringLiteral("Nome INTEGER"))));
         },
         QStringLiteral("Table1: Type mismatch for field 'Nome', expecting: String actual: Integer")},
        {"ID of another kind",
         [](const QString& p) {
             // Email is declared VARCHAR(60) here and draws no complaint: the kind of text does
             // not matter, while an ID that is not an integer does.
             makeDatabase(p, phoneBookSql(QStringLiteral("ID TEXT, Nome TEXT, Telefone TEXT, TelefoneComercial TEXT, "
                                                         "Celular TEXT, Email VARCHAR(60), NomeChave TEXT")));
         },
         QStringLiteral("Table1: Type mismatch for field 'ID', expecting: AutoInc actual: String")},
        {"six columns only",
         [](const QString& p) {
             // Written out instead of using phoneBookSql, whose index needs a NomeChave column and
             // could not be created on this table. All six fields are fine, so opening gets as far
             // as the missing key column.
             makeDatabase(p, QStringLiteral("CREATE TABLE Contatos (ID INTEGER PRIMARY KEY, Nome TEXT, Telefone TEXT, "
                                            "TelefoneComercial TEXT, Celular TEXT, Email TEXT);"));
         },
         QStringLiteral("Cannot open file \"%1\": its name key column NomeChave is missing")},
        {"name index out of step with the contacts",
         [](const QString& p) {
             // The order index's b-tree is swapped for one that lists other
             // IDs, as a damaged file might hold.
             makeDatabase(p, phoneBookSql(QLatin1String(kColumns))
                 + QStringLiteral("CREATE TABLE Sombra (%1);"
                                  "CREATE INDEX SombraOrdem ON Sombra (NomeChave, ID);"
                                  "INSERT INTO Contatos (ID, Nome, NomeChave) VALUES (1, 'Ana', 'ana');"
                                  "INSERT INTO Sombra (ID, Nome, NomeChave) VALUES (7, 'Bia', 'bia'), (8, 'Caio', 'caio');"
                                  "DELETE FROM ContatosReindexar;").arg(QLatin1String(kColumns)));
             RawDb db(p);
             // With writable_schema on, SQLite lets its own catalogue be updated. ContatosOrdem
             // then starts at the root page of the other index, which lists the IDs 7 and 8, while
             // Contatos holds only ID 1. Following the index leads to contacts that do not exist,
             // and that has to be reported as damage and not shown as an empty list.
             db.exec(QStringLiteral(
                 "PRAGMA writable_schema = ON;"
                 "UPDATE sqlite_schema SET rootpage = (SELECT rootpage FROM sqlite_schema WHERE name = 'SombraOrdem') "
                 "WHERE name = 'ContatosOrdem';"));
         },
         QStringLiteral("The file \"%1\" is damaged (database disk image is malformed)")},
        {"the contact table alone",
         [](const QString& p) { makeDatabase(p, QStringLiteral("CREATE TABLE Contatos (%1);").arg(QLatin1String(kColumns))); },
         QStringLiteral("Cannot open file \"%1\": its name key triggers are missing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("banco.db"));
        c.make(path);
        // Taken after the file was built and before the table touches it, so the later comparison
        // covers the whole attempt to open it.
        const QByteArray bytes = fileBytes(path);
        ContactTable table;
        table.setFilePath(path);
        // The path is filled in only where the message has a place for it, because QString::arg
        // prints a warning when there is none.
        EXPECT_EQ(errorOf([&] { table.open(); }), c.message.contains(QLatin1String("%1")) ? c.message.arg(path) : c.message);
        EXPECT_EQ(table.state(), RecordState::Closed);
        EXPECT_FALSE(table.isOpen());
        // A table that failed to open must act like one that was never opened, with nothing half
        // bound left behind.
        EXPECT_EQ(errorOf([&] { table.MoveFirst(); }),
                  QStringLiteral("Table1: Cannot perform this operation on a closed dataset"));
        EXPECT_EQ(fileBytes(path), bytes);  // never written, never "fixed"
    }
}

TEST(OpenFailures, MissingFileIsNamedAndNeverCreated)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    ContactTable table;  // "banco.db" in the current folder
    const QString message = errorOf([&] { table.open(); });
    // The current folder belongs to the whole process, so it is put back before any expectation
    // runs and later tests find it as it was.
    QDir::setCurrent(previous);
    // The message gives the name as the table holds it, the bare file name, and not a full path
    // made from it.
    EXPECT_EQ(message, QStringLiteral("Cannot open file \"banco.db\": No such file or directory"));
    EXPECT_EQ(table.state(), RecordState::Closed);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("banco.db"))));
}

TEST(OpenFailures, FileWithOtherCaseColumnsAndExtraColumnsIsBound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("banco.db"));
    // Columns are found by name whatever their case, so the extra Apelido in between shifts
    // nothing. varchar, CHAR and CLOB all count as text, and an AUTOINCREMENT key is accepted as
    // the ID.
    makeDatabase(path, phoneBookSql(QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT, NOME varchar(60), telefone TEXT, "
                                                   "telefonecomercial CHAR(15), CELULAR text, email CLOB, Apelido TEXT, "
                                                   "NomeChave TEXT")));
    // The unnamed RawDb lives until the end of this statement, so its connection is closed before
    // the table opens the file.
    RawDb(path).insertForeign(QStringLiteral("Dora"));
    auto table = openTable(path);
    EXPECT_EQ(table->field(1).text(), QStringLiteral("Dora"));
    addContact(*table, QStringLiteral("Caio"));
    // Dora came from another program and Caio through the table, yet both stand in one name order.
    EXPECT_EQ(viewNames(*table), (QStringList{"Caio", "Dora"}));
}

TEST(ReadOnlyFile, OpensForReadingOnly)
{
    PhoneBook book;
    book.add({QStringLiteral("Ana"), QStringLiteral("Bruno")});
    // The folder may be written (SQLite makes its shared-memory index
    // there), the file may not.
    ASSERT_EQ(chmod(QFile::encodeName(book.dir()).constData(), 0777), 0);
    ASSERT_EQ(chmod(QFile::encodeName(book.path()).constData(), 0444), 0);
    const QByteArray bytes = fileBytes(book.path());
    EXPECT_EQ(inProcessThatCannotWrite(book.dir(), [] { return checkReadOnlyTable({QStringLiteral("Ana"), QStringLiteral("Bruno")}); }),
              QString());
    // Compared after the child has ended, so a write made while closing the file would show as
    // well.
    EXPECT_EQ(fileBytes(book.path()), bytes);
}

TEST(ReadOnlyFile, InAReadOnlyFolderRowsWithoutKeyShowInTheirPlace)
{
    PhoneBook book;
    book.add({QStringLiteral("Bruno"), QStringLiteral("Carla")});
    RawDb(book.path()).insertForeign(QStringLiteral("Zuleica"));  // key never computed: the file cannot be repaired
    ASSERT_EQ(chmod(QFile::encodeName(book.path()).constData(), 0644), 0);
    // Without write permission on the folder no log or index file can be made beside the phone
    // book, although the file's own mode is the usual one.
    ASSERT_EQ(chmod(QFile::encodeName(book.dir()).constData(), 0555), 0);
    EXPECT_EQ(inProcessThatCannotWrite(book.dir(), [] {
        return checkReadOnlyTable({QStringLiteral("Bruno"), QStringLiteral("Carla"), QStringLiteral("Zuleica")});
    }),
              QString());
    // Gives the folder its write permission back so that the fixture can delete what is in it.
    chmod(QFile::encodeName(book.dir()).constData(), 0700);
}

TEST(ReadOnlyFile, RowsWithoutKeyAndEqualNamesAreWalkedBothWays)
{
    PhoneBook book;
    // Bruno and BRUNO differ only in case and so sort as equals. The ID then decides, and Bruno,
    // added first, comes before BRUNO.
    book.add({QStringLiteral("Bruno"), QStringLiteral("Carla"), QStringLiteral("BRUNO")});
    {
        RawDb foreign(book.path());
        foreign.insertForeign(QStringLiteral("Zuleica"));  // no key, and the file cannot be repaired
        foreign.insertForeign(QStringLiteral("Ana"));
    }
    ASSERT_EQ(chmod(QFile::encodeName(book.path()).constData(), 0644), 0);
    ASSERT_EQ(chmod(QFile::encodeName(book.dir()).constData(), 0555), 0);
    EXPECT_EQ(inProcessThatCannotWrite(book.dir(), [] {
        // The two rows without a key belong at the two ends, so walking in either direction has to
        // pass from rows with a key to rows without one and back.
        const QStringList order = {"Ana", "Bruno", "BRUNO", "Carla", "Zuleica"};
        QStringList problems;
        // Views of one to three rows are smaller than the list of five, so the steps keep crossing
        // the edge of what is loaded, where a row could be skipped or shown twice.
        for (const int viewRows : {1, 2, 3}) {
            for (const int step : {1, -1, 2, -2}) {
                ContactTable table;
                table.setViewRows(viewRows);
                table.open();
                step > 0 ? table.MoveFirst() : table.MoveLast();
                QStringList visited{table.field(1).text()};
                // The number of moves is limited by the length of the list, so a table that never
                // reports its end yields a wrong list instead of a test that hangs.
                for (int moves = 0; moves < order.size() && !(step > 0 ? table.atLast() : table.atFirst()); ++moves) {
                    table.MoveBy(step);
                    visited << table.field(1).text();
                }
                QStringList expected;
                // Picks every second name for steps of two: positions 0, 2 and 4 give Ana, BRUNO
                // and Zuleica, and backwards the same three in reverse.
                for (qsizetype at = step > 0 ? 0 : order.size() - 1; at >= 0 && at < order.size(); at += step)
                    expected << order[at];
                // A last step that would overrun is expected to stop at the edge. Five names with
                // steps of two land on the edge exactly; with four the walk would visit positions
                // 0 and 2 and then 3.
                if (expected.last() != (step > 0 ? order.last() : order.first()))
                    expected << (step > 0 ? order.last() : order.first());
                if (visited != expected)
                    problems << QStringLiteral("%1 rows, step %2: %3").arg(viewRows).arg(step).arg(visited.join(u','));
            }
        }
        return problems.join(QStringLiteral("; "));
    }),
              QString());
    chmod(QFile::encodeName(book.dir()).constData(), 0700);
}

// Another program adds thousands of contacts with the six columns only, as
// a script through sqlite3's C API would, and renames some: none of them
// gets its key, and the file cannot be repaired. Every one is still shown
// in its place, both ways, found by the search and exported in that order.
TEST(ReadOnlyFile, ThousandsOfRowsWithoutKeyShowInTheirPlaceAndAreFound)
{
    PhoneBook book;
    book.add({QStringLiteral("Bruno"), QStringLiteral("Carla"), QStringLiteral("Zeca")});
    QStringList foreign = shuffledNames(6000) << QStringLiteral("Ângela Souza");
    {
        RawDb script(book.path());
        // One transaction around thousands of inserts makes them a single commit instead of one
        // for each row.
        script.exec(QStringLiteral("BEGIN"));
        for (const QString& nome : foreign)
            script.insertForeign(nome, QStringLiteral("3333-0000"));
        // Amanda must appear near the top although the index still files her under Zeca's key, so
        // neither the list nor the search may rely on that key.
        script.rename(QStringLiteral("Zeca"), QStringLiteral("Amanda"));  // its old key stays in the index
        script.rename(QStringLiteral("Registro 0001"), QStringLiteral("Abel"));
        script.exec(QStringLiteral("COMMIT"));
    }
    // Repeats the rename in the expected list. The stream operators on the next line then append
    // the names that came from the store, with Zeca already under her new name.
    foreign.replace(foreign.indexOf(QStringLiteral("Registro 0001")), QStringLiteral("Abel"));
    const QStringList names = inNameOrder(foreign << QStringLiteral("Bruno") << QStringLiteral("Carla") << QStringLiteral("Amanda"));
    ASSERT_EQ(chmod(QFile::encodeName(book.dir()).constData(), 0777), 0);
    ASSERT_EQ(chmod(QFile::encodeName(book.path()).constData(), 0444), 0);
    EXPECT_EQ(inProcessThatCannotWrite(book.dir(), [&] {
        QStringList problems;
        ContactTable table;
        table.setViewRows(12);
        table.open();
        if (!table.isReadOnly())
            problems << QStringLiteral("not read-only");
        for (const int step : {1, -1}) {
            step > 0 ? table.MoveFirst() : table.MoveLast();
            QStringList visited{table.field(1).text()};
            // Stops a walk that has collected more names than exist, so a table going round in
            // circles ends in a report and not in an endless loop.
            while (visited.size() <= names.size() && !(step > 0 ? table.atLast() : table.atFirst())) {
                table.MoveBy(step);
                visited << table.field(1).text();
            }
            // The backward walk is turned round so that both directions are compared with the same
            // list.
            if (step < 0)
                std::reverse(visited.begin(), visited.end());
            if (visited != names) {
                // Finds the first place where the lists part, counted from zero, because printing
                // thousands of names would hide the fault. value() gives an empty text when one
                // list ends earlier.
                qsizetype at = 0;
                while (at < std::min(visited.size(), names.size()) && visited[at] == names[at])
                    ++at;
                problems << QStringLiteral("step %1: %2 rows, the %3th is \"%4\", not \"%5\"")
                                .arg(step).arg(visited.size()).arg(at)
                                .arg(visited.value(at), names.value(at));
            }
        }
        // Case and accents are ignored, so "angela" finds Ângela Souza. A prefix shared by many
        // stops at the first in order: "registro 3" gives Registro 3000. Old names must not be
        // found: "registro 0001" is Abel by now, and "ze" matches only the stale key of Amanda.
        // "registro 6" has no match because the numbers end at 5999.
        const struct {
            const char* typed;
            const char* found;  // null: none
        } searches[] = {
            {"angela", "Ângela Souza"},  {"ÂNG", "Ângela Souza"},         {"registro 3", "Registro 3000"},
            {"registro 0", "Registro 0000"}, {"Registro 5999", "Registro 5999"}, {"registro 0001", nullptr},
            {"ab", "Abel"},              {"am", "Amanda"},               {"ze", nullptr},
            {"carla", "Carla"},          {"registro 6", nullptr},
        };
        for (const auto& search : searches) {
            // Every search starts from the first record, so the position left by the one before
            // cannot pass for a hit.
            table.MoveFirst();
            const bool found = table.FindNamePrefix(QStringLiteral("Nome"), QString::fromUtf8(search.typed));
            const QString at = table.field(1).text();
            // Two things can go wrong: finding something where nothing matches or the reverse, and
            // stopping at the wrong contact. The name is compared only when something was found.
            if (found != (search.found != nullptr) || (found && at != QString::fromUtf8(search.found)))
                problems << QStringLiteral("\"%1\" found %2 (\"%3\")").arg(QString::fromUtf8(search.typed)).arg(found).arg(at);
        }
        // An export (and a printout) lists them in the same order.
        QBuffer csv;
        csv.open(QIODevice::WriteOnly);
        io::exportContacts(QStringLiteral("banco.db"), QStringLiteral("banco.db"), io::ExportFormat::Csv, csv);
        QStringList exported;
        // mid(1) leaves out the heading line and value(1) takes the second column, the name. The
        // text ends with a line break, so the split yields an empty last piece, which is skipped.
        for (const QByteArray& line : csv.data().split('\n').mid(1))
            if (!line.isEmpty())
                exported << QString::fromUtf8(line.split(';').value(1));
        if (exported != names)
            problems << QStringLiteral("exported %1, from \"%2\"").arg(exported.size()).arg(exported.value(0));
        return problems.join(QStringLiteral("; "));
    }),
              QString());
}

// Another client adds contacts and ends without the checkpoint that would
// move them into the file: they are only in its log (-wal), beside which its
// index (-shm) stays.
void addToLogOnly(const QString& path, int count)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // SQLite normally copies the log into the file and deletes it when the last connection closes.
    // Switching that off is what keeps the new contacts in the log alone, and it needs the C
    // interface.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // The marker %1 stands in the text twice and one arg() fills both, padded to two digits: 3
    // gives 'Registro 03' with the key 'registro 03'. As the key is supplied, these rows do not
    // depend on any later repair.
    for (int n = 0; n < count; ++n) {
        const QByteArray sql = QStringLiteral("INSERT INTO Contatos (Nome, NomeChave) VALUES ('Registro %1', 'registro %1')")
                                   .arg(n, 2, 10, QChar('0')).toUtf8();
        ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(db);
    // Without this check the tests that follow could pass on a file that already holds everything,
    // and would prove nothing about the log.
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
}

// A tmpfs mounted on a fresh folder and made read-only once filled; gone
// at the end, also when the test fails.
class ReadOnlyMount {
public:
    // Mounting needs privileges, so failure is only remembered and the tests ask isMounted()
    // before they go on. The limit of 16 MB lets a test fill the disk quickly.
    ReadOnlyMount()
    {
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, "size=16m") == 0;
    }
    ~ReadOnlyMount()
    {
        // MNT_DETACH takes the mount out of the tree even if something on it is still open. This
        // body runs before m_dir is destroyed, so the folder is an ordinary empty one again when
        // it is removed.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    // Changes the flags of the existing mount and keeps its content, so everything a test needs
    // has to be copied in beforehand.
    bool makeReadOnly()
    {
        return ::mount(nullptr, QFile::encodeName(m_dir.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    // Declared before m_mounted and built before the constructor's body, which needs the folder's
    // path to mount on it.
    QTemporaryDir m_dir{sharedTempPattern(QStringLiteral("ardelo-mount"))};
    bool m_mounted = false;
};

// A disk that is full when the phone book is opened (its log and index
// cannot be made) says so, as a write that fills it does, not that the
// disk or its connection failed.
TEST(OpenFailures, AFullDiskSaysItIsFull)
{
    PhoneBook book;
    book.add({QStringLiteral("Ana")});
    ReadOnlyMount disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "tmpfs cannot be mounted here (not root?)";
    const QString path = disk.path() + QStringLiteral("/banco.db");
    // The log is copied along with the file when there is one, since it may hold contacts that the
    // file does not have yet.
    for (const char* suffix : {"", "-wal"}) {
        if (QFile::exists(book.path() + QLatin1String(suffix))) {
            ASSERT_TRUE(QFile::copy(book.path() + QLatin1String(suffix), path + QLatin1String(suffix)));
        }
    }
    {
        QFile filler(disk.path() + QStringLiteral("/filler"));
        // Unbuffered, so that write() reports what the disk accepted and not what Qt has stored in
        // its own buffer.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(64 * 1024, 'x');
        // Large blocks take up most of the room and end with the first that fails outright. Single
        // bytes then use up what remains, so that not even a small file finds space beside the
        // phone book.
        while (filler.write(block) > 0) {
        }
        for (int byte = 0; byte < 4096 && filler.write("x", 1) == 1; ++byte) {
        }
    }
    ContactTable table;
    table.setFilePath(path);
    const QString message = errorOf([&] { table.open(); });
    // Only the beginning is compared, since what follows in the brackets is detail that the test
    // does not fix.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot write to \"%1\": the disk is full (").arg(path)))
        << message.toStdString();
}

// A phone book that really cannot be written shows the contacts of its log
// too, also where SQLite cannot read that log in place (its index is
// missing and cannot be made), never the file without its log; and also
// when the reader's temporary folder is not its own to write (a TMPDIR
// inherited from another user).
TEST(ReadOnlyFile, TheNewestContactsInTheLogAreShown)
{
    enum class Where { AnotherUsersFile, ReadOnlyMount };
    for (const Where where : {Where::AnotherUsersFile, Where::ReadOnlyMount}) {
        // With its index the log can be read in place. Without it SQLite would have to create one,
        // which neither kind of place allows, so the table must reach the log another way.
        for (const bool withIndex : {true, false}) {
            SCOPED_TRACE(std::string(where == Where::ReadOnlyMount ? "a read-only mount" : "another user's file")
                         + (withIndex ? ", log and index" : ", a log without its index"));
            PhoneBook book;
            book.add({QStringLiteral("Ana"), QStringLiteral("Bruno")});
            addToLogOnly(book.path(), 20);
            if (!withIndex) {
                ASSERT_TRUE(QFile::remove(book.path() + QStringLiteral("-shm")));
            }
            QString folder = book.dir();
            ReadOnlyMount mount;
            if (where == Where::ReadOnlyMount) {
                if (!mount.isMounted()) {
                    // Prints and goes on with the loop. GTEST_SKIP would leave the whole test here
                    // and drop the cases still to come.
                    std::printf("skipped: tmpfs cannot be mounted here (not root?)\n");
                    continue;
                }
                // Copies what exists: three files in the first round, two when the index has been
                // removed. The mount is still writable at this point and is closed to writing
                // right after.
                for (const char* suffix : {"", "-wal", "-shm"}) {
                    if (QFile::exists(book.path() + QLatin1String(suffix))) {
                        ASSERT_TRUE(QFile::copy(book.path() + QLatin1String(suffix),
                                                mount.path() + QStringLiteral("/banco.db") + QLatin1String(suffix)));
                    }
                }
                ASSERT_TRUE(mount.makeReadOnly());
                folder = mount.path();
            } else {
                // Others may read the files and enter the folder but change neither. Files that do
                // not exist in this round are simply passed over by chmod.
                for (const char* suffix : {"", "-wal", "-shm"})
                    chmod(QFile::encodeName(book.path() + QLatin1String(suffix)).constData(), 0644);
                ASSERT_EQ(chmod(QFile::encodeName(book.dir()).constData(), 0755), 0);
            }
            // The change to another user is made only for the file modes to take effect. A
            // read-only mount refuses root as well, so there the child stays as it is.
            const QString report = inChildProcess(folder, [folder] {
                try {
                    // The phone book's folder, which it cannot write either.
                    qputenv("TMPDIR", QFile::encodeName(folder));
                    ContactTable table;
                    table.open();
                    const QStringList names = allNames(table);
                    if (!table.isReadOnly())
                        return QStringLiteral("not read-only");
                    // Ana and Bruno plus the 20 from the log make 22, and Registro 19 is the last
                    // one logged. A reader that left out the log would show only two.
                    return names.size() == 22 && names.contains(QStringLiteral("Registro 19"))
                        ? QString()
                        : QStringLiteral("%1 of 22 contacts shown").arg(names.size());
                } catch (const Error& error) {
                    return QStringLiteral("raised: ") + error.message();
                }
            }, where == Where::AnotherUsersFile);
            EXPECT_EQ(report, QString());
            chmod(QFile::encodeName(book.dir()).constData(), 0700);
        }
    }
}

// Only a file that really cannot be written opens read-only: running out
// of file descriptors is an error that names its cause.
TEST(OpenFailures, TooManyOpenFilesIsAnErrorWithItsCauseNotAReadOnlyTable)
{
    PhoneBook book;
    book.add({QStringLiteral("Ana")});
    // Done in a child because the limit holds for a whole process, and the test program itself
    // must go on opening files.
    EXPECT_EQ(inChildProcess(book.dir(), [] {
        // dup() returns the lowest free number, which is released at once. If 0 to 6 are in use it
        // gives 7, and a limit of 7 allows only numbers below 7, so the next file that is opened
        // fails.
        const int lowest = dup(0);
        close(lowest);
        // The current limits are read first so that only the soft one changes and the hard one is
        // handed back as it was.
        struct rlimit limit {};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = rlim_t(lowest);
        setrlimit(RLIMIT_NOFILE, &limit);
        ContactTable table;
        const QString message = errorOf([&] { table.open(); });
        // Opening at all counts as a failure here, and the report says whether the table had
        // passed the shortage off as a read-only file.
        if (table.isOpen())
            return QStringLiteral("opened, read-only: %1").arg(table.isReadOnly());
        return message.contains(QStringLiteral("Too many open files")) ? QString() : message;
    }, false),
              QString());
}

// Root opening a user's phone book once (and a lock file left beside it
// by an earlier release) neither keeps its owner from writing it nor is
// touched.
TEST(ReadOnlyFile, AnotherUserOpeningItFirstDoesNotKeepTheOwnerFromWriting)
{
    PhoneBook book;
    book.add({QStringLiteral("Ana")});
    const QString leftover = book.path() + QStringLiteral("-lock");
    writeFile(leftover, QByteArray());
    // Readable by its owner alone, and that is root: a program that still wanted this file would
    // be refused when it runs as the other user.
    ASSERT_EQ(chmod(QFile::encodeName(leftover).constData(), 0600), 0);
    ASSERT_EQ(chmod(QFile::encodeName(book.dir()).constData(), 0777), 0);
    // 65534 is the user that the child turns into, so for this test the child owns the phone book.
    ASSERT_EQ(chown(QFile::encodeName(book.path()).constData(), 65534, 65534), 0);
    {
        // Opens the book and goes through an edit as root, then closes it at the end of the scope,
        // so whatever this leaves behind is there before the owner arrives.
        auto asRoot = book.open();
        asRoot->StartEdit();
        asRoot->DiscardPending();
    }
    // In spite of the helper's name this child can write: it is the file's owner. Both an added
    // contact and the start of an edit have to succeed.
    EXPECT_EQ(inProcessThatCannotWrite(book.dir(), [] {
        try {
            ContactTable table;
            table.open();
            if (table.isReadOnly())
                return QStringLiteral("read-only");
            addContact(table, QStringLiteral("Bruno"));
            table.StartEdit();
            return QString();
        } catch (const Error& error) {
            return error.message();
        }
    }),
              QString());
    // The leftover file is still there and still empty, and the second contact shows that the
    // owner's write was stored.
    EXPECT_EQ(fileBytes(leftover), QByteArray());
    EXPECT_EQ(book.count(), 2);
}

// Record locks are kept on the phone book file itself: a link planted
// where an earlier release kept them (/dev/shm) is never followed and
// changes nothing.
TEST(ReadOnlyFile, ALinkPlantedWhereRecordLocksWereKeptChangesNothing)
{
    constexpr uid_t kOwner = 4242;  // an owner no other test uses: its lock file is this test's alone
    const QByteArray lockFile = "/dev/shm/ardelo-record-locks-4242";
    if (access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/shm here";
    PhoneBook book;
    book.add({QStringLiteral("Ana")});
    ASSERT_EQ(chown(QFile::encodeName(book.path()).constData(), kOwner, kOwner), 0);
    const QString target = book.dir() + QStringLiteral("/alvo");
    // Removes what an earlier, interrupted run may have left, since symlink() fails when the name
    // is taken.
    unlink(lockFile.constData());
    // The link points at a file that does not exist. Anything that opened it to create a file
    // would bring the target into being, which the last check of the test would notice.
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), lockFile.constData()), 0);
    // Removes the link on every way out, also when a fatal check returns early. It holds only a
    // reference, so lockFile is declared before it and outlives it.
    struct RemoveLink {
        const QByteArray& path;
        ~RemoveLink() { unlink(path.constData()); }
    } removeLink{lockFile};

    auto table = book.open();
    EXPECT_FALSE(table->isReadOnly());
    // Starting an edit is the step that matters here, as it is the one that needs the record's
    // lock.
    table->StartEdit();
    EXPECT_EQ(table->state(), RecordState::Editing);
    table->DiscardPending();
    EXPECT_FALSE(QFile::exists(target)) << "the link was followed";
}

// SQLite names the log after the path, so through two names a file would
// get two logs: such a file is read only, and says why.
TEST(ReadOnlyFile, AFileWithSeveralNamesIsReadOnlyAndSaysWhy)
{
    PhoneBook book;
    book.add({QStringLiteral("Ana")});
    const QString other = book.dir() + QStringLiteral("/outro.db");
    ASSERT_EQ(link(QFile::encodeName(book.path()).constData(), QFile::encodeName(other).constData()), 0);
    // Both names are tried, because neither is the real one: each is an equal entry for the same
    // file, and each would lead to a log of its own.
    for (const QString& path : {book.path(), other}) {
        SCOPED_TRACE(path.toStdString());
        auto table = openTable(path);
        EXPECT_TRUE(table->isReadOnly());
        EXPECT_EQ(table->field(1).text(), QStringLiteral("Ana"));
        const QString refused = errorOf([&] { table->AppendBlank(); });
        // The general refusal and its reason are checked apart, so the text between them may
        // change without breaking the test.
        EXPECT_TRUE(refused.startsWith(QStringLiteral("Table1: Cannot modify a read-only dataset: ")));
        EXPECT_TRUE(refused.contains(QStringLiteral("has 2 names (hard links)"))) << refused.toStdString();
    }
    ASSERT_EQ(unlink(QFile::encodeName(other).constData()), 0);
    // Counting the names is part of every opening and leaves no mark: with the second name gone
    // the book can be written again.
    EXPECT_FALSE(openTable(book.path())->isReadOnly()) << "one name again";
}

// Another program switched the phone book to the rollback journal: opening
// puts the write-ahead log back (on a local file system, when the file may
// be written).
TEST(JournalMode, TheWriteAheadLogIsPutBackAtOpening)
{
    PhoneBook book;
    book.add({QStringLiteral("Ana")});
    // Each unnamed connection ends with its statement. SQLite can leave the write-ahead log only
    // while no other connection is open, and the next line confirms that the change has lasted
    // beyond this one.
    RawDb(book.path()).exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    ASSERT_EQ(RawDb(book.path()).scalar(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));
    {
        auto table = book.open();
        addContact(*table, QStringLiteral("Bruno"));
    }
    // Read through a new connection after the table has closed, so it shows the mode kept in the
    // file and not a setting of the table's own connection.
    EXPECT_EQ(RawDb(book.path()).scalar(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(book.count(), 2);
}

// The file is replaced (a backup restored with mv, a sync client) or
// removed while the table holds it: no write goes to the file that lost its
// name, the pending contact stays, and nothing of the old file's log is
// ever applied to the file now under the name.
TEST(ReplacedFile, NothingOfTheOldFileReachesTheOneNowUnderItsName)
{
    enum class Then { RestoredOver, MovedAsideAndRestored, Removed };
    for (const Then then : {Then::RestoredOver, Then::MovedAsideAndRestored, Then::Removed}) {
        SCOPED_TRACE(int(then));
        PhoneBook book;
        book.add({QStringLiteral("Ana"), QStringLiteral("Bruno")});
        const QString backup = book.dir() + QStringLiteral("/copia.db");
        const QString aside = book.dir() + QStringLiteral("/antigo.db");
        // VACUUM INTO writes a complete copy into a single new file. The backup holds Ana and
        // Bruno and knows nothing of Carla, who is added afterwards.
        RawDb(book.path()).exec(QStringLiteral("VACUUM INTO '%1'").arg(backup));
        const QByteArray backupBytes = fileBytes(backup);

        auto table = book.open();
        addContact(*table, QStringLiteral("Carla"));  // confirmed, in the log
        const QByteArray path = QFile::encodeName(book.path());
        // Renaming over the file leaves the old one without a name, reachable only by those who
        // have it open. Moving it aside keeps it under another name. Unlinking leaves nothing
        // under the old name at all.
        switch (then) {
        case Then::RestoredOver:
            ASSERT_EQ(rename(QFile::encodeName(backup).constData(), path.constData()), 0);
            break;
        case Then::MovedAsideAndRestored:
            ASSERT_EQ(rename(path.constData(), QFile::encodeName(aside).constData()), 0);
            ASSERT_EQ(rename(QFile::encodeName(backup).constData(), path.constData()), 0);
            break;
        case Then::Removed:
            ASSERT_EQ(unlink(path.constData()), 0);
            break;
        }
        // Appending and typing happen in memory and still work; the write is the point where the
        // table must notice that its file has lost the name.
        table->AppendBlank();
        table->field(1).setText(QStringLiteral("Daniel"));
        table->field(2).setText(QStringLiteral("4444"));
        const QString refused = errorOf([&] { table->WritePending(); });
        EXPECT_TRUE(refused.contains(QStringLiteral("replaced or removed"))) << refused.toStdString();
        EXPECT_EQ(table->state(), RecordState::Inserting);
        EXPECT_EQ(table->field(1).text(), QStringLiteral("Daniel"));
        EXPECT_EQ(table->field(2).text(), QStringLiteral("4444"));
        // The typed contact is dropped so that a delete can be tried too: every kind of write has
        // to be refused, not only the insert.
        table->DiscardPending();
        table->MoveFirst();
        EXPECT_FALSE(errorOf([&] { table->DeleteCurrent(); }).isEmpty());
        // The table must be closed before the files are examined, because closing is when SQLite
        // would move its log into a file or leave it lying beside one.
        table.reset();

        const QString log = book.path() + QStringLiteral("-wal");
        // A log under this name would be taken for that of the restored file at the next opening,
        // and Carla would turn up in a backup that never held her.
        EXPECT_TRUE(!QFile::exists(log) || QFileInfo(log).size() == 0) << "a log of the old file is left under the name";
        if (then == Then::Removed) {
            EXPECT_FALSE(QFile::exists(book.path()));
            continue;
        }
        // Byte for byte the backup, checked before the book is opened again, because opening it
        // may itself change the file.
        EXPECT_EQ(fileBytes(book.path()), backupBytes);
        auto restored = book.open();
        EXPECT_EQ(allNames(*restored), (QStringList{"Ana", "Bruno"}));
        restored.reset();
        if (then == Then::MovedAsideAndRestored) {
            // Under its new name the old file is an ordinary phone book. It has Carla, whose write
            // was confirmed before the move, and not Daniel, whose write was refused.
            auto old = openTable(aside);
            EXPECT_EQ(allNames(*old), (QStringList{"Ana", "Bruno", "Carla"})) << "the old file keeps what was written to it";
        }
    }
}

TEST(CompanionCommand, CreatesAnEmptyPhoneBookAndRefusesAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("banco.db"));
    EXPECT_EQ(QProcess::execute(QStringLiteral(ARDELO_BANCO), {QStringLiteral("create"), path}), 0);
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &status), 0);
    // Masking with 0777 leaves the permission bits and drops the file type. Nobody but the owner
    // may read or write a new phone book.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    {
        auto table = openTable(path);
        EXPECT_EQ(table->state(), RecordState::Browsing);
        EXPECT_TRUE(table->HasNoRecords());
        // Puts a contact into the book, so that a second create which replaced the file would
        // change its bytes.
        addContact(*table, QStringLiteral("Ana"));
    }
    const QByteArray bytes = fileBytes(path);
    EXPECT_NE(QProcess::execute(QStringLiteral(ARDELO_BANCO), {QStringLiteral("create"), path}), 0);
    EXPECT_EQ(fileBytes(path), bytes);
    // An unknown command has its own exit code, 2, while a refused create only has to be different
    // from 0.
    EXPECT_EQ(QProcess::execute(QStringLiteral(ARDELO_BANCO), {QStringLiteral("remove"), path}), 2);

    // The default name, in the current folder.
    QProcess command;
    // Set on the process and not with QDir, so the test program's own current folder stays as it
    // is. The setting holds for the second start as well.
    command.setWorkingDirectory(dir.path());
    command.start(QStringLiteral(ARDELO_BANCO), {QStringLiteral("create")});
    ASSERT_TRUE(command.waitForFinished());
    EXPECT_NE(command.exitCode(), 0);  // banco.db is there already
    // With the file out of the way the same command has to succeed, which shows that the refusal
    // above was due to the file and not to the missing argument.
    QFile::remove(path);
    command.start(QStringLiteral(ARDELO_BANCO), {QStringLiteral("create")});
    ASSERT_TRUE(command.waitForFinished());
    EXPECT_EQ(command.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(path));
}

TEST(CompanionCommand, SchemaRefusesAnExistingPath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("banco.db"));
    // The content is no database, so a refusal that depended on recognising a phone book would
    // miss it. The mere existence of the path has to be enough, and the text must still be there
    // afterwards.
    writeFile(path, "keep me");
    EXPECT_EQ(errorOf([&] { schema::createPhoneBook(path); }),
              QStringLiteral("Cannot create \"%1\": the file already exists").arg(path));
    EXPECT_EQ(fileBytes(path), QByteArray("keep me"));
}
