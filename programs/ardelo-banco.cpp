// ardelo-banco: the companion command for the phone book file.
//
//   ardelo-banco create [banco.db]
//   ardelo-banco create postgresql://host/base
//   ardelo-banco link postgresql://host/base [banco.db]
//   ardelo-banco import FILE... [--into banco.db|postgresql://host/base] [--duplicates]
//   ardelo-banco export --format vcard|csv|xlsx [--from banco.db] [-o FILE]
//   ardelo-banco backup COPY [--from banco.db] [--replace]
//   ardelo-banco check [banco.db]
//
// Exit code 0 on success, 1 when the job fails (one line on standard error),
// 2 on a usage error.
#include "engine/Error.h"
#include "engine/PhoneBooks.h"
#include "engine/Translations.h"
#include "engine/UserText.h"
#include "transfer/Exporter.h"
#include "transfer/Importer.h"
#include "transfer/Maintenance.h"
#include "transfer/ParadoxReader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <unistd.h>

namespace {

// Turns one command line into one job on a phone book and an exit code. main sets up the
// application and its language, then run reads the options before the command's name and hands the
// remaining words, unparsed, to that command's function. The function describes its options in a
// Command, lets it parse, and leaves at once if that already gave an exit code. The work itself is
// done by the engine and transfer libraries, whose errors come back as exceptions that main turns
// into one line and kFailed. Usage errors are returned, not thrown.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

using ardelo::UserText;

// One translatable text whose columns are lined up with spaces, so a translation has to keep the
// widths. run puts it into the description, which makes it part of the general help.
QString commandsSummary()
{
    return UserText::tr(
        "Commands:\n"
        "  create [banco.db]                                   a new, empty phone book\n"
        "  create postgresql://host/base                       the phone book's table on a PostgreSQL server\n"
        "  link postgresql://host/base [banco.db]              a file that opens the phone book on that server\n"
        "  import FILE... [--into banco.db] [--duplicates]     contacts from vCard (.vcf), CSV, .xlsx or a Paradox table (.db);\n"
        "                                                      into a server (or a link to one) from a phone book file too\n"
        "  export --format vcard|csv|xlsx [--from banco.db] [-o FILE]\n"
        "                                                      every contact as vCard 3.0, CSV or a spreadsheet\n"
        "  backup COPY [--from banco.db] [--replace]           a consistent copy, also while Ardelo runs;\n"
        "                                                      of a server (or a link to one) a phone book file\n"
        "  check [banco.db]                                    integrity and name keys, on a server too; exit 1 when damaged\n"
        "Run 'ardelo-banco COMMAND --help' for a command's options.\n");
}

void out(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

// Returns kFailed so that a caller can write 'return fail(...)'. Line breaks become spaces because
// a failure is promised as a single line on standard error: a message of two lines still comes out
// as one.
int fail(const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "ardelo-banco: %s\n", line.toLocal8Bit().constData());
    return kFailed;
}

// The second line points to the help of the command at fault: with 'import' it names 'ardelo-banco
// import --help', with no command the program's own help. Returns kUsage for the caller to pass
// on.
int usageError(const QString& text, const QString& command = QString())
{
    const QString commandLine = command.isEmpty() ? QStringLiteral("ardelo-banco") : QStringLiteral("ardelo-banco ") + command;
    std::fprintf(stderr, "ardelo-banco: %s\n%s\n", text.toLocal8Bit().constData(),
                 UserText::tr("Run '%1 --help' for usage.").arg(commandLine).toLocal8Bit().constData());
    return kUsage;
}

// Qt's help text, whose usage line names the program by the path it was
// started from, with that line naming the command as it is typed. The line
// is in the language of Qt's texts ("Usage: %1 [options]").
void printHelp(const QCommandLineParser& parser, const QString& commandLine)
{
    QString text = parser.helpText();
    // Qt's own texts, looked up in Qt's translation.
    const char* const usageLine = "Usage: %1";
    const char* const optionsMark = "[options]";
    // An empty argument removes the %1 and leaves just the words before the program's path,
    // 'Usage: ' in English. That is 7 characters, so for /usr/bin/ardelo-banco, 21 characters
    // long, ' [options]' is found at 28 and the 21 characters from position 7 on are replaced by
    // the command line.
    const QString usage = QCoreApplication::translate("QCommandLineParser", usageLine).arg(QString());
    const QString options = QLatin1Char(' ') + QCoreApplication::translate("QCommandLineParser", optionsMark);
    const qsizetype end = text.indexOf(options);
    // If a translation puts the words in another order, or the mark is not found (end is -1), the
    // help is printed as Qt made it.
    if (text.startsWith(usage) && end > usage.size())
        text.replace(usage.size(), end - usage.size(), commandLine);
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

// The argument or option naming the phone book a command works on.
QString anyPhoneBook()
{
    return UserText::tr("The phone book (default: banco.db): a file, a link, or postgresql://host/base.");
}

// The name of a file in the help's synopses.
QString fileArgument()
{
    return UserText::tr("FILE");
}

// The option (--into, --from) naming the phone book a command reads or
// writes: any phone book, banco.db when it is not given.
QCommandLineOption phoneBookOption(const QString& name)
{
    return QCommandLineOption(name, anyPhoneBook(), QStringLiteral("banco.db"), QStringLiteral("banco.db"));
}

// A parser for one command: its own options, --help, and the rest.
struct Command {
    QString name;
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, UserText::tr("Shows this help.")};

    Command(const QString& commandName, const QString& description)
        : name(commandName)
    {
        parser.setApplicationDescription(description);
        parser.addOption(help);
    }

    // As an upper limit it lets any number of files through, since no list can hold more.
    static constexpr qsizetype kAny = std::numeric_limits<qsizetype>::max();

    // nullopt: go on, with `least` to `most` positional arguments; otherwise
    // the exit code (the help was shown, or a usage error: `wrongCount` when
    // the positional arguments are too few or too many).
    std::optional<int> parse(const QStringList& arguments, qsizetype least, qsizetype most, const QString& wrongCount)
    {
        // QCommandLineParser takes the first entry for the program's name and skips it. The
        // arguments here start after the command's name, so without this extra entry the first
        // real one would be lost.
        if (!parser.parse(QStringList{QStringLiteral("ardelo-banco ") + name} + arguments))
            return usageError(parser.errorText(), name);
        // Every option takes one value: of two books (or files) named, the
        // parser would quietly take the last.
        for (const QString& option : parser.optionNames()) {
            // Values are collected per option, not per spelling, so '-o a --output b' counts as
            // two and is refused. A repeated switch such as --duplicates has no values and passes.
            if (parser.values(option).size() > 1)
                return usageError(UserText::tr("%1%2 given more than once")
                                      .arg(option.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), option),
                                  name);
        }
        // Looked at before the arguments are counted, so that 'import --help' shows the help
        // instead of asking for a file. An unknown option or a doubled value is still reported
        // first.
        if (parser.isSet(help)) {
            printHelp(parser, QStringLiteral("ardelo-banco ") + name);
            return 0;
        }
        const qsizetype given = parser.positionalArguments().size();
        if (given < least || given > most)
            return usageError(wrongCount, name);
        return std::nullopt;
    }
};

int create(const QStringList& arguments)
{
    Command command(QStringLiteral("create"),
                    UserText::tr("Creates an empty phone book, readable and writable by its owner only; an existing file is left alone.\n"
                                   "Given a postgresql:// connection string, creates the phone book's table on that server instead."));
    command.parser.addPositionalArgument(QStringLiteral("banco.db"), UserText::tr("The file to create (default: banco.db), or a server."), QStringLiteral("[banco.db]"));
    if (const auto done = command.parse(arguments, 0, 1, UserText::tr("create takes one file")))
        return *done;
    const QString path = command.parser.positionalArguments().value(0, QStringLiteral("banco.db"));
    // createBook decides from the text whether this is a file or a server and reports which it
    // was. Failure comes as an exception, so the lines below run only for a book that was created.
    const ardelo::CreatedBook created = ardelo::createBook(path);
    if (created.onServer) {
        out(UserText::tr("Created the phone book on %1").arg(path));
        return 0;
    }
    out(UserText::tr("Created %1").arg(path));
    // A remark, not a failure: the book exists and the exit code stays 0.
    if (!created.ownerOnly)
        out(UserText::tr("Its file system keeps no file modes: whoever can read the drive can read the phone book."));
    return 0;
}

int link(const QStringList& arguments)
{
    Command command(QStringLiteral("link"),
                    UserText::tr("Creates a file that Ardelo opens as the phone book on a PostgreSQL server. It holds only the "
                                   "connection string, never a password; an existing file is left alone."));
    command.parser.addPositionalArgument(UserText::tr("server"), UserText::tr("The server, as postgresql://host/base."));
    command.parser.addPositionalArgument(QStringLiteral("banco.db"), UserText::tr("The file to create (default: banco.db)."), QStringLiteral("[banco.db]"));
    const QString usage = UserText::tr("link takes a postgresql:// connection string and one file");
    if (const auto done = command.parse(arguments, 1, 2, usage))
        return *done;
    const QStringList positional = command.parser.positionalArguments();
    // The count alone cannot tell a server from a file: 'link banco.db' has one argument, as
    // allowed, but is stopped here as a usage error before any file is created.
    if (!ardelo::namesServer(positional.front()))
        return usageError(usage, command.name);
    const QString& server = positional.front();
    const QString path = positional.value(1, QStringLiteral("banco.db"));
    ardelo::createLinkTo(server, path);
    out(UserText::tr("Linked %1 to %2").arg(path, server));
    return 0;
}

int importFiles(const QStringList& arguments)
{
    Command command(QStringLiteral("import"),
                    UserText::tr("Imports contacts from vCard 2.1/3.0/4.0 files, CSV (Google Contacts, Outlook, or the\n"
                                   "CSV of 'export'), spreadsheets (.xlsx, the first sheet, with the same\n"
                                   "headers as CSV) and Paradox tables of the earlier release, all in one\n"
                                   "transaction: on any error the phone book stays as it was. A book that does\n"
                                   "not exist yet is created."));
    const QCommandLineOption into = phoneBookOption(QStringLiteral("into"));
    const QCommandLineOption duplicates(QStringLiteral("duplicates"),
                                        UserText::tr("Adds contacts identical in every field to one already in the phone book\n"
                                                       "(or earlier in the files) too; without it they are counted and left out."));
    command.parser.addOptions({into, duplicates});
    command.parser.addPositionalArgument(fileArgument(), UserText::tr("Files to import."), UserText::tr("FILE..."));
    if (const auto done = command.parse(arguments, 1, Command::kAny, UserText::tr("import needs at least one file")))
        return *done;
    const QStringList files = command.parser.positionalArguments();
    const QString book = command.parser.value(into);
    // A new book is made whole under another name, its contacts included,
    // and put in place at the end: a killed import leaves nothing under
    // its name.
    std::optional<ardelo::BookInTheMaking> making;
    // Only a file that does not exist yet is built aside. For a server or an existing book
    // 'making' stays empty and the importer works on the book directly.
    if (!ardelo::namesServer(book) && !QFileInfo::exists(book))
        making.emplace(book);
    {
        // The first path is the one worked on, the second the book as the user named it; they
        // differ only while a new book is being made. The block around the importer destroys it
        // before the file is put in place, so it no longer has the temporary file in use by then.
        ardelo::io::Importer importer(making ? making->temporaryPath() : book, book, ardelo::io::ParadoxReader::defaultHelper());
        importer.setKeepDuplicates(command.parser.isSet(duplicates));
        const ardelo::io::ImportSummary summary = importer.run(files);
        out(summary.text());
    }
    // Reached only when run() did not throw. After an error the exception leaves this function
    // first, and no book appears under the requested name.
    if (making)
        making->putInPlace();
    return 0;
}

int exportContacts(const QStringList& arguments)
{
    Command command(QStringLiteral("export"),
                    UserText::tr("Writes every contact in name order: vCard 3.0 (UTF-8, for phones and address books),\n"
                                   "CSV for spreadsheets (UTF-8 with BOM, ';', as Excel in Brazil opens it) or a\n"
                                   "spreadsheet (.xlsx) whose every value is a text cell."));
    const QCommandLineOption format(QStringLiteral("format"), UserText::tr("vcard, csv or xlsx."), QStringLiteral("vcard|csv|xlsx"));
    const QCommandLineOption from = phoneBookOption(QStringLiteral("from"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    UserText::tr("The file to write (default: standard output)."), fileArgument());
    command.parser.addOptions({format, from, output});
    if (const auto done = command.parse(arguments, 0, 0, UserText::tr("export takes no file arguments; use -o FILE")))
        return *done;
    // Lower case first, so 'CSV' works like 'csv'. --format has no default: left out, it gives an
    // empty text and ends in the usage error below.
    const QString kind = command.parser.value(format).toLower();
    if (kind != QLatin1String("vcard") && kind != QLatin1String("csv") && kind != QLatin1String("xlsx"))
        return usageError(UserText::tr("--format must be vcard, csv or xlsx"), command.name);
    const auto exportFormat = kind == QLatin1String("csv")  ? ardelo::io::ExportFormat::Csv
                            : kind == QLatin1String("xlsx") ? ardelo::io::ExportFormat::Xlsx
                                                            : ardelo::io::ExportFormat::VCard;
    const QString book = command.parser.value(from);
    // Without -o the contacts go to standard output, and no closing message is printed there
    // because it would end up inside the exported data.
    if (!command.parser.isSet(output)) {
        QFile standardOutput;
        standardOutput.open(STDOUT_FILENO, QIODevice::WriteOnly);
        ardelo::io::exportContacts(book, book, exportFormat, standardOutput);
        // Written data may still sit in QFile's buffer. Flushing here brings out a late failure,
        // such as a full disk, while it can still change the exit code.
        if (!standardOutput.flush())
            return fail(UserText::exportNotWritten());
        return 0;
    }
    const QString path = command.parser.value(output);
    // Canonical paths see through links and relative names, so './banco.db' is recognised as
    // 'banco.db'. The test for existence has to come first: the canonical path of a missing file
    // is empty, and so is that of a server's address, so a new file exported from a server would
    // otherwise look like the book itself.
    if (QFileInfo::exists(path) && QFileInfo(path).canonicalFilePath() == QFileInfo(book).canonicalFilePath())
        return fail(UserText::tr("%1: the export cannot be written over the phone book itself").arg(path));
    // Written aside and renamed into place: a failure leaves no half file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // If this throws, the QSaveFile is destroyed without commit() and whatever stood at the path
    // before stays there.
    const qint64 count = ardelo::io::exportContacts(book, book, exportFormat, file);
    // commit() also fails when an earlier write did, so this one test covers the whole export.
    if (!file.commit())
        return fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // Zero has a sentence of its own; other counts go through %Ln, which picks the plural form and
    // writes the number in the default locale set by main.
    out(count == 0 ? UserText::tr("No contacts exported to %1.").arg(path)
                   : UserText::tr("Contacts exported to %1: %Ln.", nullptr, UserText::numerus(count)).arg(path));
    return 0;
}

int backup(const QStringList& arguments)
{
    Command command(QStringLiteral("backup"),
                    UserText::tr("Copies the phone book to COPY with SQLite's online backup, consistent even while\n"
                                   "Ardelo is running. A file at COPY is never overwritten, unless --replace is given.\n"
                                   "From a server (a link, or postgresql://host/base), COPY is a phone book file\n"
                                   "with every contact of the server's table, IDs kept, read from one snapshot;\n"
                                   "a link's own file is not what is copied."));
    const QCommandLineOption from = phoneBookOption(QStringLiteral("from"));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     UserText::tr("Replaces a file at COPY once the new copy is complete; never the "
                                                    "phone book itself, nor a file another program has open."));
    command.parser.addOptions({from, replace});
    command.parser.addPositionalArgument(UserText::tr("COPY"), UserText::tr("The copy to create."));
    if (const auto done = command.parse(arguments, 1, 1, UserText::tr("backup needs exactly one COPY")))
        return *done;
    const QString book = command.parser.value(from);
    const QString copy = command.parser.positionalArguments().front();
    // Refusing an existing copy is the default, and only --replace changes it. A refusal or a
    // failed copy arrives as an exception, so the message below is printed only after success.
    ardelo::io::backupPhoneBook(book, book, copy,
                                command.parser.isSet(replace) ? ardelo::io::ExistingCopy::Replaced
                                                              : ardelo::io::ExistingCopy::Refused);
    out(UserText::tr("Copied %1 to %2.").arg(book, copy));
    return 0;
}

int check(const QStringList& arguments)
{
    Command command(QStringLiteral("check"),
                    UserText::tr("Checks the phone book's integrity and name keys, without changing it.\n"
                                   "On a server (a link, or postgresql://host/base): the table's columns and\n"
                                   "indexes, its IDs and every name key.\n"
                                   "Exit code 0 when it is sound, 1 when it is not."));
    command.parser.addPositionalArgument(QStringLiteral("banco.db"), anyPhoneBook(), QStringLiteral("[banco.db]"));
    if (const auto done = command.parse(arguments, 0, 1, UserText::tr("check takes one file")))
        return *done;
    const QString book = command.parser.positionalArguments().value(0, QStringLiteral("banco.db"));
    const ardelo::io::CheckReport report = ardelo::io::checkPhoneBook(book, book);
    // A damaged book is reported through fail, on standard error as one line with exit code 1,
    // while a sound one is reported on standard output. A check that could not be carried out also
    // ends with 1, so only the text tells the two apart.
    if (!report.sound())
        return fail(report.text(book));
    out(report.text(book));
    return 0;
}

int run(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(UserText::tr("The companion command for Ardelo's phone book file.") + QStringLiteral("\n\n") + commandsSummary());
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(UserText::tr("command"), UserText::tr("create, link, import, export, backup or check."),
                                 UserText::tr("COMMAND [ARGS...]"));
    // Must be set before parsing. In 'import a.vcf --into b.db' everything from 'import' on is
    // then left as plain words for the command's own parser; otherwise --into would be rejected
    // here as unknown.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // parse() only reports an error, where process() would print it and end the program itself,
    // without usageError's wording and exit code.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        printHelp(parser, QStringLiteral("ardelo-banco"));
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("ardelo-banco %s\n", ARDELO_VERSION);
        return 0;
    }
    // Help and version were answered above, so they work without a command. takeFirst removes the
    // name, which leaves exactly the arguments the command's function expects.
    QStringList rest = parser.positionalArguments();
    if (rest.isEmpty())
        return usageError(UserText::tr("missing command"));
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
    return usageError(UserText::tr("unknown command '%1'").arg(name));
}

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before the rest: arguments() reads from it and the translations are installed
    // on it.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ardelo-banco"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ARDELO_VERSION));
    const QLocale language = ardelo::textsLocale(QLocale::system());
    // Comes before run() because UserText::tr looks a text up at the moment it is called; help and
    // option texts built earlier would stay untranslated.
    ardelo::installTranslations(application, language);
    // Counts in the language of the texts, as the window writes them.
    QLocale::setDefault(language);
    // The last stop for errors thrown by a command. By the time one is caught here the command's
    // local objects are gone, so unfinished files have been dealt with before the message is
    // printed.
    try {
        return run(QCoreApplication::arguments());
    } catch (const ardelo::Error& error) {
        return fail(error.message());
    } catch (const std::exception& error) {
        return fail(QString::fromLocal8Bit(error.what()));
    }
}
