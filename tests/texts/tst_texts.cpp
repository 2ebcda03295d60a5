// The Portuguese translation (translations/ardelo_pt_BR.ts) against the
// sources it translates.
#include "QStringPrinter.h"
#include "engine/BookCheck.h"
#include "engine/Translations.h"
#include "transfer/Exporter.h"
#include "transfer/ImportError.h"
#include "transfer/Importer.h"
#include "transfer/SheetFormats.h"
#include "transfer/VCardReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

// One <message> element of a .ts file, filled in piece by piece while messagesOf() reads on.
struct Message {
    QString source;
    QStringList translations;  // one, or one per plural form of a text with a count (%n)
    QString type;              // "unfinished", "vanished", "obsolete" or empty
    bool numerus = false;
};

// Reads the file as a stream of elements: each <message> start adds an entry, and the elements
// that follow fill the last entry until the next one starts. An unreadable file is reported as a
// test failure and gives an empty list, so the caller still runs on.
std::vector<Message> messagesOf(const QString& path)
{
    std::vector<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("message")) {
            messages.emplace_back();
            messages.back().numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
        } else if (messages.empty()) {
            // Elements ahead of the first message, such as the name of its context, have no entry
            // to go to, and back() on an empty vector is undefined.
            continue;
        } else if (xml.name() == QLatin1String("source")) {
            messages.back().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The attribute must be read before the text, because readElementText() moves the
            // reader on to the end of the element.
            messages.back().type = xml.attributes().value(QLatin1String("type")).toString();
            // With plural forms the text sits in <numerusform> children, and readElementText()
            // treats a child element as an error. The loop reaches those children by itself, and
            // the last branch collects them in order.
            if (!messages.back().numerus)
                messages.back().translations.append(xml.readElementText());
        } else if (xml.name() == QLatin1String("numerusform")) {
            messages.back().translations.append(xml.readElementText());
        }
    }
    // A malformed file also makes atEnd() true, so without this check a list cut short would pass
    // for the whole.
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return messages;
}

// Gathers the markers as a set, so their order and repeats do not count, as a translation may move
// them around. "%2 de %1, %1" gives %1 and %2; "%L1" counts as a marker different from "%1".
std::set<QString> placeholdersOf(const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral("%L?[1-9n]"));
    std::set<QString> found;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text))
        found.insert(match.captured());
    return found;
}

// lupdate run over today's sources into a copy of the translation: the
// texts the sources hold, each with the translation it has (if any).
TEST(Translation, EveryTextOfTheSourcesIsTranslated)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("ardelo_pt_BR.ts"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ARDELO_TS_FILE), copy));
    // The copy takes over the permissions of the original, which may be read-only, and lupdate has
    // to write into it.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    // Dropping obsolete entries matters for the count at the end: an entry whose text has left the
    // sources disappears from the copy but still counts in the original.
    QStringList arguments{QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                          QStringLiteral("-no-obsolete")};
    // The build hands over the sources as one string with '|' between the paths.
    arguments += QStringLiteral(ARDELO_TEXT_SOURCES).split(QLatin1Char('|'));
    arguments += {QStringLiteral("-ts"), copy};
    QProcess lupdate;
    lupdate.start(QStringLiteral(ARDELO_LUPDATE), arguments);
    ASSERT_TRUE(lupdate.waitForFinished(100000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();

    const std::vector<Message> messages = messagesOf(copy);
    // An empty list would let the loop below pass without checking anything.
    EXPECT_FALSE(messages.empty());
    for (const Message& message : messages) {
        // Three ways to be untranslated: a type such as "unfinished", no translation element at
        // all, or a blank text, which for plurals means that even one blank form fails.
        EXPECT_TRUE(message.type.isEmpty() && !message.translations.isEmpty()
                    && !message.translations.contains(QString()))
            << "not translated (build the target ardelo_lupdate, then translate it in Linguist): "
            << message.source.toStdString();
    }
    // Texts no longer in the sources are not kept either.
    EXPECT_EQ(messages.size(), messagesOf(QStringLiteral(ARDELO_TS_FILE)).size())
        << "the translation holds texts the sources no longer have (build the target ardelo_lupdate)";
}

// What the code fills in (%1, %2 ..., the count %n) is in the translation
// too, in each of its plural forms, or arg() would put a file name where its
// reason belongs; and no sentence ends in two marks, as "socket?." would (an
// ellipsis, "...", or a file's suffix, ".xlsx", is no such mark).
TEST(Translation, KeepsEveryPlaceholderAndEndsSentencesOnce)
{
    // Four alternatives: a mark followed by a period ("fim?."), exactly two periods ("fim.."), a
    // space before a comma, semicolon or colon, and a space before a period. The lookarounds let
    // "..." through, and the last one also lets " .xlsx" through, because a word character follows
    // its period.
    static const QRegularExpression doubled(QStringLiteral("[?!:;,]\\.|(?<!\\.)\\.\\.(?!\\.)| [,;:]| \\.(?![.\\w])"));
    for (const Message& message : messagesOf(QStringLiteral(ARDELO_TS_FILE))) {
        // Brazilian Portuguese has a singular and a plural.
        if (message.numerus) {
            EXPECT_EQ(message.translations.size(), 2) << message.source.toStdString();
        }
        for (const QString& translation : message.translations) {
            // Equal sets fail in both directions: for a marker the translation lost and for one it
            // made up.
            EXPECT_EQ(placeholdersOf(translation), placeholdersOf(message.source)) << message.source.toStdString();
            EXPECT_FALSE(doubled.match(translation).hasMatch()) << translation.toStdString();
            // The message box ends a message with a period unless it ends in
            // one; a translation ends as its source does.
            EXPECT_EQ(translation.endsWith(QLatin1Char('.')), message.source.endsWith(QLatin1Char('.')))
                << message.source.toStdString();
        }
    }
}

// --- the texts of import, export, backup and check in each language ---------

// A desktop session's languages, by its LANG alone, and whether the program
// speaks Portuguese there (Portugal's and an unset one get Brazil's).
struct Language {
    const char* locale;
    bool portuguese;
};
const Language kLanguages[] = {{"pt_BR.UTF-8", true}, {"pt_PT.UTF-8", true}, {"C", true}, {"en_US.UTF-8", false}};

QByteArray card(const char* name)
{
    return QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:") + name + "\r\nEND:VCARD\r\n";
}

// Writes the bytes as they are, zero bytes included. The file is closed when `file` goes out of
// scope, so its content is complete before the caller hands the path to a reader or a program.
QString writeFile(const QTemporaryDir& folder, const char* name, const QByteArray& bytes)
{
    const QString path = folder.filePath(QLatin1String(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    return path;
}

// The store's texts in a language, as the program puts it in place:
// translations by the program's rule and counts in its locale.
class StoreTexts : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override
    {
        const QLocale language = ardelo::textsLocale(QLocale(QLatin1String(GetParam().locale)));
        ardelo::installTranslations(application, language);
        // The default locale decides how counts are grouped: 200000 reads 200.000 in Portuguese
        // and 200,000 in English.
        QLocale::setDefault(language);
    }
    void TearDown() override
    {
        qDeleteAll(application.findChildren<QTranslator*>());  // each removes itself
        // The default locale belongs to the whole process and would otherwise carry over into the
        // next test.
        QLocale::setDefault(QLocale::c());
    }

    // These three must stand above `application`: members are built in this order and destroyed in
    // reverse, and QCoreApplication keeps using argc and argv for as long as it lives.
    int argc = 1;
    char name[12] = "tst_texts";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
};

// What a reader of `bytes` (named `label`) raises.
QString readerError(const char* kind, const QByteArray& bytes, const QString& label = QStringLiteral("f"))
{
    QTemporaryDir folder;
    // The file's real path changes with each run, so the messages are expected to name the label
    // instead.
    const QString path = writeFile(folder, "f", bytes);
    try {
        std::unique_ptr<ardelo::io::ContactReader> reader;
        // Any kind other than "vcard" gets the CSV reader.
        if (qstrcmp(kind, "vcard") == 0)
            reader = std::make_unique<ardelo::io::VCardReader>(path, label);
        else
            reader = ardelo::io::sheetformats::get().csvReader(path, label);
        ardelo::io::SourceContact contact;
        // Reads every contact and drops it, because the fault may come only after good ones.
        // Errors raised while the reader is being made are caught as well.
        while (reader->next(contact)) {
        }
    } catch (const ardelo::io::ImportError& error) {
        return error.message();
    }
    // Returned as text rather than failing here, so a missing error shows up in the comparison of
    // the case that expected one.
    return QStringLiteral("no error");
}

// Lets a row of the table below set just the counts it is about and leave the others at their
// defaults.
ardelo::io::ImportSummary summaryOf(std::function<void(ardelo::io::ImportSummary&)> fill)
{
    ardelo::io::ImportSummary summary;
    fill(summary);
    return summary;
}

// Builds every text inside the test body, after SetUp() has put the language in place; a table
// made earlier, outside the test, would not follow the parameter.
TEST_P(StoreTexts, SpeakTheUsersLanguageInTheSingularAndThePlural)
{
    using ardelo::io::ImportSummary;
    ardelo::CheckReport damaged;
    // The two zeros must leave no trace in the report, while the 1 and the 2 show the singular and
    // the plural side by side in one text.
    ardelo::RowFaults{0, 0, 1, 2}.appendTo(damaged.problems);
    ardelo::CheckReport awaiting;
    // A name key still to be made again is no damage: this report is expected to call the book
    // sound and mention the key after the count.
    awaiting.contacts = 3;
    awaiting.awaitingKeys = 1;
    struct Case {
        QString text;
        const char* portuguese;
        const char* english;
    };
    const Case cases[] = {
        {summaryOf([](ImportSummary& s) { s.duplicates = 2; }).text(),
         "Nenhum contato importado.\n2 contatos idênticos em todos os campos a outros já na agenda não foram importados de novo.",
         "No contacts imported.\nContacts identical in every field to one already in the phone book, not imported again: 2."},
        {summaryOf([](ImportSummary& s) { s.imported = 1; }).text(), "1 contato importado.", "Contacts imported: 1."},
        {summaryOf([](ImportSummary& s) { s.imported = 2; }).text(), "2 contatos importados.", "Contacts imported: 2."},
        {summaryOf([](ImportSummary& s) { s.imported = 200000; }).text(), "200.000 contatos importados.",
         "Contacts imported: 200,000."},
        {summaryOf([](ImportSummary& s) {
             // Each count that is not zero gets a line of its own, in a fixed order: imported,
             // left out, duplicates.
             s.imported = 2;
             s.skipped = 1;
             s.duplicates = 1;
         }).text(),
         "2 contatos importados.\n1 sem nome, e-mail nem telefone, ignorado.\n"
         "1 contato idêntico em todos os campos a outro já na agenda não foi importado de novo.",
         "Contacts imported: 2.\nLeft out, with no name, e-mail or phone: 1.\n"
         "Contacts identical in every field to one already in the phone book, not imported again: 1."},
        {summaryOf([](ImportSummary& s) {
             // Seven contacts were cut but only one is described, so the text ends with the other
             // 7 - 1 = 6. The "%2" in the contact's name must come out unchanged, not be filled in
             // as a marker. "Telefone cortado" is data given to the summary, so it stays the same
             // in the English text.
             s.imported = 9;
             s.cut = 7;
             s.losses = {{QStringLiteral("Ana %2"), 3, {QStringLiteral("Telefone cortado")}}};
             s.idsKept = 1;
         }).text(),
         "9 contatos importados.\n1 manteve o número (ID) da tabela Paradox.\n"
         "7 contatos com valores que não couberam nos campos:\n  Ana %2 (linha 3): Telefone cortado.\n  e mais 6.",
         "Contacts imported: 9.\nContacts that kept their number (ID) from the Paradox table: 1.\n"
         "Contacts with values that did not fit the fields: 7:\n  Ana %2 (line 3): Telefone cortado.\n  and 6 more."},
        {ardelo::CheckReport{0, 0, true, {}}.text(QStringLiteral("banco.db")),
         "banco.db: íntegro, nenhum contato. O índice da ordem dos nomes será refeito quando o Ardelo o abrir para gravar.",
         "banco.db: sound, no contacts. The index of the name order will be made again when Ardelo opens the phone book "
         "for writing."},
        {ardelo::CheckReport{1, 0, false, {}}.text(QStringLiteral("banco.db")), "banco.db: íntegro, 1 contato.",
         "banco.db: sound, contacts: 1."},
        {awaiting.text(QStringLiteral("banco.db")),
         "banco.db: íntegro, 3 contatos. 1 gravado por outro programa terá a chave de busca refeita pelo Ardelo.",
         "banco.db: sound, contacts: 3. Contacts written by another program, whose name key Ardelo will make again: 1."},
        {damaged.text(QStringLiteral("banco.db")),
         "banco.db: com problemas: 1 contato sem nome; 2 contatos com a chave de busca (NomeChave) errada",
         "banco.db: damaged: contacts without a name: 1; contacts with a wrong name key (NomeChave): 2"},
        {readerError("vcard", card("Ana") + "BEGIN:VCARD\r\nFN:Bia\r\n"), "f, linha 5: cartão sem END:VCARD",
         "f, line 5: card without END:VCARD"},
        {readerError("vcard", "BEGIN:VCARD\r\nFN Ana\r\nEND:VCARD\r\n"), "f, linha 2: linha sem ':' dentro de um cartão",
         "f, line 2: line without ':' inside a card"},
        {readerError("csv", "Name,Mobile Phone\r\nAna,12\"3\r\n", QStringLiteral("f%3")), "f%3, linha 2: aspas fora do lugar",
         "f%3, line 2: quotes out of place"},
        {readerError("csv", "\xEF\xBB\xBFName\r\nAna\r\nJos\xE9\r\n"), "f, linha 3: texto que não pode ser decodificado",
         "f, line 3: text that cannot be decoded"},
        {ardelo::io::ImportCancelled().message(), "Importação cancelada; a agenda ficou como estava.",
         "Import cancelled; the phone book is as it was."},
        {ardelo::io::ExportCancelled().message(), "Exportação cancelada.", "Export cancelled."},
    };
    // The expected literals are UTF-8. EXPECT rather than ASSERT lets one run show every text that
    // differs.
    for (const Case& c : cases)
        EXPECT_EQ(c.text, QString::fromUtf8(GetParam().portuguese ? c.portuguese : c.english));
}

INSTANTIATE_TEST_SUITE_P(Languages, StoreTexts, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so the part from the period on is cut off: "pt_BR.UTF-8"
                             // becomes "pt_BR".
                             return QString::fromLatin1(info.param.locale).section(QLatin1Char('.'), 0, 0).toStdString();
                         });

// The companion command started in a desktop session of each language: one
// phone book taken through import, check, export and backup, in the singular
// and the plural.
TEST(CommandTexts, SpeakTheLanguageOfTheDesktop)
{
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.locale);
        // A new folder for each language, since the counts expected below start from an empty
        // book.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString book = folder.filePath(QStringLiteral("banco.db"));
        const QString one = writeFile(folder, "um.vcf", card("Ana"));
        const QString two = writeFile(folder, "dois.vcf", card("Bia") + card("Caio"));
        const QString bad = writeFile(folder, "ruim.vcf", "BEGIN:VCARD\r\nFN:Ana\r\n");
        // The length is given because the zero bytes would end the literal early: 4 letters, 4
        // zeros and 14 more characters make 22.
        const QString notParadox = writeFile(folder, "lixo.db", QByteArray("lixo\0\0\0\0lixo lixo lixo", 22));
        const QString exported = folder.filePath(QStringLiteral("contatos.csv"));
        const QString copy = folder.filePath(QStringLiteral("copia.db"));
        struct Step {
            QStringList arguments;
            int code;
            // What it writes, either stream: all of it, or (without a final
            // newline) how it begins, before a library's own words.
            QString portuguese;
            QString english;
        };
        // The order matters, as the steps share one book: it is empty for the first check and
        // export, holds 1 contact after the first import and 1 + 2 = 3 after the second. The
        // second export goes to the same file and must replace the first. The steps that must fail
        // come last, with exit code 1.
        const Step steps[] = {
            {{"create", book}, 0, book + " criado\n", "Created " + book + "\n"},
            {{"check", book}, 0, book + ": íntegro, nenhum contato.\n", book + ": sound, no contacts.\n"},
            {{"export", "--format", "csv", "--from", book, "-o", exported}, 0,
             "Nenhum contato exportado para " + exported + ".\n", "No contacts exported to " + exported + ".\n"},
            {{"import", one, "--into", book}, 0, "1 contato importado.\n", "Contacts imported: 1.\n"},
            {{"check", book}, 0, book + ": íntegro, 1 contato.\n", book + ": sound, contacts: 1.\n"},
            {{"import", two, "--into", book}, 0, "2 contatos importados.\n", "Contacts imported: 2.\n"},
            {{"check", book}, 0, book + ": íntegro, 3 contatos.\n", book + ": sound, contacts: 3.\n"},
            {{"export", "--format", "csv", "--from", book, "-o", exported}, 0,
             "3 contatos exportados para " + exported + ".\n", "Contacts exported to " + exported + ": 3.\n"},
            {{"backup", copy, "--from", book}, 0, "Cópia de " + book + " gravada em " + copy + ".\n",
             "Copied " + book + " to " + copy + ".\n"},
            {{"import", bad, "--into", book}, 1, "ardelo-banco: " + bad + ", linha 1: cartão sem END:VCARD\n",
             "ardelo-banco: " + bad + ", line 1: card without END:VCARD\n"},
            {{"import", notParadox, "--into", book}, 1,
             "ardelo-banco: " + notParadox + ": a tabela Paradox não pode ser lida (não é uma tabela Paradox que a "
             "biblioteca consiga ler",
             "ardelo-banco: " + notParadox + ": the Paradox table cannot be read (not a Paradox table the library can read"},
            {{"export", "--format", "vcard", "--from", book, "-o", book}, 1,
             "ardelo-banco: " + book + ": a exportação não pode ser gravada sobre a própria agenda\n",
             "ardelo-banco: " + book + ": the export cannot be written over the phone book itself\n"},
        };
        // Starts from the test's own environment, so that PATH and the like stay, and takes out
        // the variables that outrank LANG; one set on the build machine would otherwise choose the
        // language.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("LANG"), QLatin1String(language.locale));
        for (const Step& step : steps) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral(ARDELO_BANCO), step.arguments);
            ASSERT_TRUE(process.waitForFinished(120000));
            // Both streams are joined, so an unexpected word on either of them breaks the exact
            // comparison.
            const QString written = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
            const std::string what = step.arguments.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(process.exitCode(), step.code) << what;
            const QString& expected = language.portuguese ? step.portuguese : step.english;
            // The final newline in the expected text picks the comparison: with it the whole
            // output must match, without it only the beginning.
            if (expected.endsWith(QLatin1Char('\n'))) {
                EXPECT_EQ(written, expected) << what;
            } else {
                EXPECT_TRUE(written.startsWith(expected)) << what << "\n" << written.toStdString();
            }
        }
    }
}

// The launcher's own word, before any program runs, follows the program's
// rule for the language: each session below gets the same language from
// both.
TEST(LauncherTexts, SpeakTheLanguageTheProgramSpeaks)
{
    // The variables to set, in the order the trace shows them, and the one language expected from
    // both the launcher and the program.
    struct Session {
        std::vector<std::pair<const char*, const char*>> variables;
        bool portuguese;
    };
    // The rows pin down which variable wins: LC_ALL and LC_MESSAGES each beat LANG, and a LANGUAGE
    // list beats LANG unless the locale is plain C. A list is taken from left to right: "de:pt"
    // passes over German and gives Portuguese, "fr:en:pt" stops at English, and "de" alone runs
    // out and gives English as well.
    const Session sessions[] = {
        {{}, true},
        {{{"LANG", "pt_BR.UTF-8"}}, true},
        {{{"LANG", "pt_PT.UTF-8"}}, true},
        {{{"LANG", "C"}}, true},
        {{{"LANG", "C.UTF-8"}}, true},
        {{{"LANG", "en_US.UTF-8"}}, false},
        {{{"LANG", "de_DE.UTF-8"}}, false},
        {{{"LANG", "pt_BR.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}}, false},
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "pt_BR.UTF-8"}}, true},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "pt_BR:en"}}, true},
        {{{"LANG", "pt_BR.UTF-8"}, {"LANGUAGE", "en_GB:pt"}}, false},
        {{{"LANG", "C"}, {"LANGUAGE", "en"}}, true},  // C takes no LANGUAGE
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "en"}}, false},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}}, false},
        // Languages without a translation are passed over, up to English.
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de:pt"}}, true},
        {{{"LANG", "pt_BR.UTF-8"}, {"LANGUAGE", "de"}}, false},
        {{{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "fr:en:pt"}}, false},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "C"}}, true},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de:pt"}}, true},
    };
    for (const Session& session : sessions) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // HOME goes too, since its absence is what makes the launcher stop with a message of its
        // own. The language variables go so that a session which lists none really has none.
        for (const char* name : {"HOME", "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
            environment.remove(QLatin1String(name));
        std::string what;
        for (const auto& [name, value] : session.variables) {
            environment.insert(QLatin1String(name), QLatin1String(value));
            what += std::string(name) + "=" + value + " ";
        }
        SCOPED_TRACE(what);
        QProcess launcher;
        launcher.setProcessEnvironment(environment);
        // Given to the shell as a script, so the file needs no execute permission.
        launcher.start(QStringLiteral("/bin/sh"), {QStringLiteral(ARDELO_LAUNCHER)});
        ASSERT_TRUE(launcher.waitForFinished(60000));
        EXPECT_EQ(launcher.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(launcher.readAllStandardError()),
                  session.portuguese ? QStringLiteral("ardelo: a variável HOME não está definida\n")
                                     : QStringLiteral("ardelo: HOME is not set\n"));

        QProcess program;
        program.setProcessEnvironment(environment);
        // An import without a file ends in a usage error, which is enough to show the language and
        // needs no phone book.
        program.start(QStringLiteral(ARDELO_BANCO), {QStringLiteral("import")});
        ASSERT_TRUE(program.waitForFinished(60000));
        // Only the start is compared, as the rest of the usage text does not matter here.
        EXPECT_TRUE(program.readAllStandardError().startsWith(session.portuguese ? "ardelo-banco: import precisa"
                                                                                 : "ardelo-banco: import needs"));
    }
}

} // namespace
