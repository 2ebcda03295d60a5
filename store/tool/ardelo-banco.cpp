// ardelo-banco: the companion command for the phone book file.
//
//   ardelo-banco create [banco.db]
//   ardelo-banco create postgresql://host/base
//   ardelo-banco link postgresql://host/base [banco.db]
//   ardelo-banco import FILE... [--into banco.db|postgresql://host/base] [--duplicates]
//   ardelo-banco export --format vcard|csv|xlsx [--from banco.db] [-o FILE]
//   ardelo-banco backup COPY [--from banco.db]
//   ardelo-banco check [banco.db]
//
// Exit code 0 on success, 1 when the job fails (one line on standard error),
// 2 on a usage error.
#include "Error.h"
#include "FileSystem.h"
#include "PhoneBooks.h"
#include "io/Exporter.h"
#include "io/Importer.h"
#include "io/Maintenance.h"
#include "io/ParadoxReader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <exception>
#include <unistd.h>

namespace {

// Also what check() returns for an unsound phone book, so a calling script sees a failed job and a
// damaged book as the same code; the text on standard error tells them apart.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Becomes part of the application description in run(), so it appears in the general --help. It
// passes through QLatin1String there, which means non-ASCII letters in it would come out garbled.
// The column alignment is done by hand, and a new command needs a line here as well as a branch in
// run() and a mention in its positional argument.
const char* const kSummary =
    "Commands:\n"
    "  create [banco.db]                                   a new, empty phone book\n"
    "  create postgresql://host/base                       the phone book's table on a PostgreSQL server\n"
    "  link postgresql://host/base [banco.db]              a file that opens the phone book on that server\n"
    "  import FILE... [--into banco.db] [--duplicates]     contacts from vCard (.vcf), CSV, .xlsx or a Paradox table (.db);\n"
    "                                                      into a server (or a link to one) from a phone book file too\n"
    "  export --format vcard|csv|xlsx [--from banco.db] [-o FILE]\n"
    "                                                      every contact as vCard 3.0, CSV or a spreadsheet\n"
    "  backup COPY [--from banco.db]                       a consistent copy, also while Ardelo runs;\n"
    "                                                      of a server (or a link to one) a phone book file\n"
    "  check [banco.db]                                    integrity and name keys, on a server too; exit 1 when damaged\n"
    "Run 'ardelo-banco COMMAND --help' for a command's options.\n";

// Prints one message to standard output in the locale's encoding. The text goes through fputs and
// not printf, so a percent sign in a path is printed as it stands.
void out(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

// Reports a failed job and hands back the exit code, so callers can write "return fail(...)". It
// prints to standard error, which keeps the message out of an export that is being piped from
// standard output.
int fail(const QString& text)
{
    QString line = text;
    // Keeps the promise of one line per failure: a report or exception text of three lines arrives
    // as one line with two spaces where the breaks were.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "ardelo-banco: %s\n", line.toLocal8Bit().constData());
    return kFailed;
}

// Reports a wrong command line and returns the usage code. With a command it points to that
// command's help, without one to the general help.
int usageError(const QString& text, const QString& command = QString())
{
    // The space belongs to the command name and not to the format: "link" gives "ardelo-banco link
    // --help", an empty command gives "ardelo-banco --help". The temporary byte arrays live until
    // the fprintf call has ended, so their pointers hold that long.
    std::fprintf(stderr, "ardelo-banco: %s\nRun 'ardelo-banco %s--help' for usage.\n", text.toLocal8Bit().constData(),
                 command.isEmpty() ? "" : (command + QLatin1Char(' ')).toLocal8Bit().constData());
    return kUsage;
}

// A parser for one command: its own options, --help, and the rest.
struct Command {
    // The command as typed after the program name; parse() and the usage errors of the command
    // functions put it into their texts.
    QString name;
    QCommandLineParser parser;
    // Declared by hand and tested in parse(), since the help text needs its first line rewritten
    // before it is printed.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help.")};

    // Registers just the description and --help. The command function must add its other options
    // and positional arguments before it calls parse(), or they would be refused as unknown or be
    // absent from the help.
    Command(const QString& commandName, const QString& description)
        : name(commandName)
    {
        parser.setApplicationDescription(description);
        parser.addOption(help);
    }

    // nullopt: go on; otherwise the exit code.
    std::optional<int> parse(const QStringList& arguments)
    {
        if (!parser.parse(QStringList{QStringLiteral("ardelo-banco ") + name} + arguments))
            return usageError(parser.errorText(), name);
        // Every option takes one value: of two books (or files) named, the
        // parser would quietly take the last.
        for (const QString& option : parser.optionNames()) {
            // Both spellings of an option share one list of values, so "-o a.csv --output b.csv"
            // counts two and is refused. A flag such as --duplicates carries no value, so
            // repeating it passes.
            if (parser.values(option).size() > 1)
                return usageError(QStringLiteral("%1%2 given more than once")
                                      .arg(option.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), option),
                                  name);
        }
        // Help is looked at before the caller counts positional arguments, so "import --help"
        // prints the help although no file is given.
        if (parser.isSet(help)) {
            // Qt names the program by the path it was started from; the
            // usage line names the command as it is typed.
            QString text = parser.helpText();
            // The text starts "Usage: PATH [options]". "Usage: " is 7 characters long, so the
            // stretch from 7 up to " [options]" is the path: with "./ardelo-banco" the index is 21
            // and 14 characters are replaced. If the text has another shape, for example in a
            // translation, it is printed unchanged.
            const qsizetype options = text.indexOf(QLatin1String(" [options]"));
            if (text.startsWith(QLatin1String("Usage: ")) && options > 0)
                text.replace(7, options - 7, QStringLiteral("ardelo-banco ") + name);
            std::fputs(text.toLocal8Bit().constData(), stdout);
            // This 0 still ends the command: callers test whether the optional holds a value, not
            // whether that value is nonzero.
            return 0;
        }
        return std::nullopt;
    }
};

// Creates a phone book file or a server's table. createBook() gets the argument unchanged and
// reports through onServer which of the two it made; a failure leaves this function as an
// exception and is printed by main().
int create(const QStringList& arguments)
{
    Command command(QStringLiteral("create"),
                    QStringLiteral("Creates an empty phone book, readable and writable by its owner only; an existing file is left alone.\n"
                                   "Given a postgresql:// connection string, creates the phone book's table on that server instead."));
    command.parser.addPositionalArgument(QStringLiteral("banco.db"), QStringLiteral("The file to create (default: banco.db), or a server."), QStringLiteral("[banco.db]"));
    if (const auto done = command.parse(arguments))
        return *done;
    const QStringList positional = command.parser.positionalArguments();
    if (positional.size() > 1)
        return usageError(QStringLiteral("create takes one file"), command.name);
    // The default stands in for a missing argument, so "create" alone makes banco.db in the
    // current directory.
    const QString path = positional.isEmpty() ? QStringLiteral("banco.db") : positional.front();
    const ardelo::CreatedBook created = ardelo::createBook(path);
    // A server has no file modes to speak of, so this branch returns before ownerOnly is looked
    // at.
    if (created.onServer) {
        std::printf("Created the phone book on %s\n", path.toLocal8Bit().constData());
        return 0;
    }
    std::printf("Created %s\n", path.toLocal8Bit().constData());
    // A notice and not a failure: the book exists, so the exit code stays 0.
    if (!created.ownerOnly)
        std::printf("Its file system keeps no file modes: whoever can read the drive can read the phone book.\n");
    return 0;
}

// Writes a link file for a server. Nothing is returned by createLinkTo() for this function to
// test; an error reaches main() as an exception, so the success line is printed only after the
// call has come back.
int link(const QStringList& arguments)
{
    Command command(QStringLiteral("link"),
                    QStringLiteral("Creates a file that Ardelo opens as the phone book on a PostgreSQL server. It holds only the "
                                   "connection string, never a password; an existing file is left alone."));
    command.parser.addPositionalArgument(QStringLiteral("server"), QStringLiteral("The server, as postgresql://host/base."));
    command.parser.addPositionalArgument(QStringLiteral("banco.db"), QStringLiteral("The file to create (default: banco.db)."), QStringLiteral("[banco.db]"));
    if (const auto done = command.parse(arguments))
        return *done;
    const QStringList positional = command.parser.positionalArguments();
    if (positional.isEmpty() || positional.size() > 2 || !ardelo::namesServer(positional.front()))
        return usageError(QStringLiteral("link takes a postgresql:// connection string and one file"), command.name);
    const QString& server = positional.front();
    const QString path = positional.size() == 2 ? positional.back() : QStringLiteral("banco.db");
    ardelo::createLinkTo(server, path);
    std::printf("Linked %s to %s\n", path.toLocal8Bit().constData(), server.toLocal8Bit().constData());
    return 0;
}

// Imports the given files into one book, creating the book first when it is a file that does not
// exist. If the import throws, a book created here is removed again and the exception goes on to
// main(); a book that was there before is not deleted.
int importFiles(const QStringList& arguments)
{
    Command command(QStringLiteral("import"),
                    QStringLiteral("Imports contacts from vCard 2.1/3.0/4.0 files, CSV (Google Contacts, Outlook, or the\n"
                                   "CSV of 'export'), spreadsheets (.xlsx, the first sheet, with the same\n"
                                   "headers as CSV) and Paradox tables of the earlier release, all in one\n"
                                   "transaction: on any error the phone book stays as it was. A book that does\n"
                                   "not exist yet is created."));
    // The last argument is the default value, so value(into) yields banco.db when the option is
    // absent; the one before it is just the placeholder in the help.
    const QCommandLineOption into(QStringLiteral("into"), QStringLiteral("The phone book (default: banco.db): a file, a link, or postgresql://host/base."), QStringLiteral("banco.db"),
                                  QStringLiteral("banco.db"));
    const QCommandLineOption duplicates(QStringLiteral("duplicates"),
                                        QStringLiteral("Adds contacts identical in every field to one already in the phone book\n"
                                                       "(or earlier in the files) too; without it they are counted and left out."));
    command.parser.addOptions({into, duplicates});
    command.parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Files to import."), QStringLiteral("FILE..."));
    if (const auto done = command.parse(arguments))
        return *done;
    const QStringList files = command.parser.positionalArguments();
    if (files.isEmpty())
        return usageError(QStringLiteral("import needs at least one file"), command.name);
    const QString book = command.parser.value(into);
    // Has to be settled before createBook() runs, because afterwards the file exists in either
    // case. The server test comes first, so a connection string is not looked up as a path on
    // disk.
    const bool created = !ardelo::namesServer(book) && !QFileInfo::exists(book);
    // Stands outside the try block on purpose of order: when creating the book itself throws, the
    // removal below is not reached, and a file that this run did not make is not deleted.
    if (created)
        ardelo::createBook(book);
    try {
        ardelo::io::Importer importer(book, book, ardelo::io::ParadoxReader::defaultHelper());
        // Must be set before run(), which does the whole import in one call.
        importer.setKeepDuplicates(command.parser.isSet(duplicates));
        const ardelo::io::ImportSummary summary = importer.run(files);
        out(summary.text());
    } catch (...) {
        // Without this, a failed "import bad.csv" in an empty directory would leave an empty
        // banco.db behind, and the next command would find a phone book there.
        if (created)
            ardelo::files::removeWithJournals(book);
        // Rethrows the same exception, so main() still prints its message and returns the failure
        // code.
        throw;
    }
    return 0;
}

// Exports a book to standard output or to a file. The arguments are checked before the output is
// opened, so a usage error does not touch an existing file.
int exportContacts(const QStringList& arguments)
{
    Command command(QStringLiteral("export"),
                    QStringLiteral("Writes every contact in name order: vCard 3.0 (UTF-8, for phones and address books),\n"
                                   "CSV for spreadsheets (UTF-8 with BOM, ';', as Excel in Brazil opens it) or a\n"
                                   "spreadsheet (.xlsx) whose every value is a text cell."));
    // Has no default: without --format the value is empty, which fails the test of the three names
    // below and ends as a usage error.
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("vcard, csv or xlsx."), QStringLiteral("vcard|csv|xlsx"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("The phone book (default: banco.db)."), QStringLiteral("banco.db"),
                                  QStringLiteral("banco.db"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The file to write (default: standard output)."), QStringLiteral("FILE"));
    command.parser.addOptions({format, from, output});
    if (const auto done = command.parse(arguments))
        return *done;
    // A stray argument is refused because "export contacts.csv" would otherwise send the export to
    // the terminal and not to that file.
    if (!command.parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("export takes no file arguments; use -o FILE"), command.name);
    // Lower case lets "--format CSV" through. The same lowered string picks the enum value below.
    const QString kind = command.parser.value(format).toLower();
    if (kind != QLatin1String("vcard") && kind != QLatin1String("csv") && kind != QLatin1String("xlsx"))
        return usageError(QStringLiteral("--format must be vcard, csv or xlsx"), command.name);
    // The last branch takes whatever is left, which is right only because the check above has let
    // no fourth name pass. A new format needs a change in both places.
    const auto exportFormat = kind == QLatin1String("csv")  ? ardelo::io::ExportFormat::Csv
                            : kind == QLatin1String("xlsx") ? ardelo::io::ExportFormat::Xlsx
                                                            : ardelo::io::ExportFormat::VCard;
    const QString book = command.parser.value(from);
    // No count is printed on this path: standard output carries the export itself, and an extra
    // line would end up inside it.
    if (!command.parser.isSet(output)) {
        QFile standardOutput;
        // Opening by descriptor leaves it open when the QFile is destroyed, so standard output
        // stays usable for the rest of the process.
        standardOutput.open(STDOUT_FILENO, QIODevice::WriteOnly);
        ardelo::io::exportContacts(book, book, exportFormat, standardOutput);
        // QFile buffers its writes, so a full disk or a closed pipe may show up only here. Without
        // the test the command would report success for a truncated export.
        if (!standardOutput.flush())
            return fail(QStringLiteral("não foi possível gravar a exportação"));
        return 0;
    }
    const QString path = command.parser.value(output);
    // Canonical paths resolve symbolic links and "..", so "./banco.db" and "banco.db" are seen as
    // the same file. The existence test is needed because canonicalFilePath() is empty for a
    // missing file, and two empty strings would compare equal, for example a new output file and a
    // server as the source.
    if (QFileInfo::exists(path) && QFileInfo(path).canonicalFilePath() == QFileInfo(book).canonicalFilePath())
        return fail(QStringLiteral("%1: a exportação não pode ser gravada sobre a própria agenda").arg(path));
    // Written aside and renamed into place: a failure leaves no half file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // If this throws, the QSaveFile is destroyed without a commit, which discards the temporary
    // file and leaves an earlier export at the path as it was.
    const qint64 count = ardelo::io::exportContacts(book, book, exportFormat, file);
    // The rename happens here. It also returns false when an earlier write failed, so write errors
    // need no test of their own.
    if (!file.commit())
        return fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // The path is inserted last, so a file name containing "%1" is not taken for a placeholder by
    // the arg() call for the count.
    out(QStringLiteral("%1 contatos exportados para %2.").arg(count).arg(path));
    return 0;
}

// Copies a book to a new file. The work is done by backupPhoneBook(), whose errors reach main() as
// exceptions, so the closing message means that the copy was made.
int backup(const QStringList& arguments)
{
    Command command(QStringLiteral("backup"),
                    QStringLiteral("Copies the phone book to COPY with SQLite's online backup, consistent even while\n"
                                   "Ardelo is running. COPY must not exist: it is never overwritten.\n"
                                   "From a server (a link, or postgresql://host/base), COPY is a phone book file\n"
                                   "with every contact of the server's table, IDs kept, read from one snapshot;\n"
                                   "a link's own file is not what is copied."));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("The phone book (default: banco.db): a file, a link, or postgresql://host/base."), QStringLiteral("banco.db"),
                                  QStringLiteral("banco.db"));
    command.parser.addOption(from);
    command.parser.addPositionalArgument(QStringLiteral("COPY"), QStringLiteral("The copy to create."));
    if (const auto done = command.parse(arguments))
        return *done;
    const QStringList positional = command.parser.positionalArguments();
    // COPY has no default, unlike the book: an unnamed target is a usage error, and so are two
    // names.
    if (positional.size() != 1)
        return usageError(QStringLiteral("backup needs exactly one COPY"), command.name);
    const QString book = command.parser.value(from);
    ardelo::io::backupPhoneBook(book, book, positional.front());
    out(QStringLiteral("Cópia de %1 gravada em %2.").arg(book, positional.front()));
    return 0;
}

// Checks a book and turns the report into an exit code. A book that cannot be checked at all ends
// in an exception, which main() maps to the same code as an unsound one.
int check(const QStringList& arguments)
{
    Command command(QStringLiteral("check"),
                    QStringLiteral("Checks the phone book's integrity and name keys, without changing it.\n"
                                   "On a server (a link, or postgresql://host/base): the table's columns and\n"
                                   "indexes, its IDs and every name key.\n"
                                   "Exit code 0 when it is sound, 1 when it is not."));
    command.parser.addPositionalArgument(QStringLiteral("banco.db"), QStringLiteral("The phone book (default: banco.db): a file, a link, or postgresql://host/base."), QStringLiteral("[banco.db]"));
    if (const auto done = command.parse(arguments))
        return *done;
    const QStringList positional = command.parser.positionalArguments();
    if (positional.size() > 1)
        return usageError(QStringLiteral("check takes one file"), command.name);
    const QString book = positional.isEmpty() ? QStringLiteral("banco.db") : positional.front();
    const ardelo::io::CheckReport report = ardelo::io::checkPhoneBook(book, book);
    // An unsound report goes to standard error, folded into one line by fail(); a sound one goes
    // to standard output with its line breaks kept.
    if (!report.sound())
        return fail(report.text(book));
    out(report.text(book));
    return 0;
}

// Parses in two stages. The outer parser handles the options before the command name, then the
// rest of the line goes to the command's function, which parses it again with its own options.
int run(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The companion command for Ardelo's phone book file.\n\n") + QLatin1String(kSummary));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("create, link, import, export, backup or check."),
                                 QStringLiteral("COMMAND [ARGS...]"));
    // Stops option parsing at the command name. For "import a.vcf --into b.db" the positional
    // arguments are import, a.vcf, --into and b.db; without this mode the outer parser would
    // refuse --into as unknown. It must be set before parse().
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // parse() is used and not process(), since process() would print its own message and exit,
    // bypassing the exit codes used here.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        const qsizetype options = text.indexOf(QLatin1String(" [options]"));
        // The same replacement as in Command::parse(), but without a command name after the
        // program.
        if (text.startsWith(QLatin1String("Usage: ")) && options > 0)
            text.replace(7, options - 7, QStringLiteral("ardelo-banco"));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("ardelo-banco %s\n", ARDELO_VERSION);
        return 0;
    }
    QStringList rest = parser.positionalArguments();
    if (rest.isEmpty())
        return usageError(QStringLiteral("missing command"));
    // Takes the command off the list, so the functions below receive just its own arguments.
    const QString name = rest.takeFirst();
    if (name == QLatin1String("create"))
        return create(rest);
    if (name == QLatin1String("link"))
        return link(rest);
    if (name == QLatin1String("import"))
        return importFiles(rest);
    if (name == QLatin1String("export"))
        return exportContacts(rest);
    if (name == QLatin1String("backup"))
        return backup(rest);
    if (name == QLatin1String("check"))
        return check(rest);
    // Reached when none of the names matched. Names are compared exactly, so "Import" is unknown
    // too.
    return usageError(QStringLiteral("unknown command '%1'").arg(name));
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before run(): QCoreApplication::arguments() needs the application object.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ardelo-banco"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ARDELO_VERSION));
    // The commands let exceptions through, and this is where they become a message and exit code
    // 1. Usage errors are returned as values, so they pass by the handlers and keep code 2.
    try {
        return run(QCoreApplication::arguments());
    } catch (const ardelo::Error& error) {
        return fail(error.message());
    } catch (const std::exception& error) {
        // what() yields plain bytes, which are read in the locale's encoding, the same one fail()
        // writes.
        return fail(QString::fromLocal8Bit(error.what()));
    }
}
