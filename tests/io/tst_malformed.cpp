// Files that cannot be read as contacts: each gives an error naming the
// file and the line where reading stopped, and the book stays exactly as it
// was, even when other files of the same import were fine.
#include "IoHelpers.h"

#include "transfer/ImportError.h"
#include "transfer/Importer.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

using namespace ardelo;
using namespace ardelo::test;

namespace {

// Writes deliberately unreadable input into a fresh Workspace, runs the importer on it and checks
// both the ImportError and the state of the book afterwards. The table of cases feeds one
// parameterized test, which compares the start of each message and a dump of the book taken before
// and after. Two separate tests cover failures that do not fit the table: a line over the length
// bound, and files that are missing or are themselves phone books. Each test has its own
// Workspace, so the order in which they run does not matter.
struct MalformedCase {
    const char* name;
    const char* fileName;
    QByteArray bytes;
    const char* error;  // the start of the message
};

std::vector<MalformedCase> malformedCases()
{
    return {
        {"unclosed_card", "a.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana\r\n\r\n", "a.vcf, line 1: card without END:VCARD"},
        {"unclosed_card_after_good_ones", "a.vcf",
         "BEGIN:VCARD\r\nFN:Ana\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Bia\r\n", "a.vcf, line 4: card without END:VCARD"},
        {"text_between_cards", "a.vcf", "BEGIN:VCARD\r\nFN:Ana\r\nEND:VCARD\r\nlixo\r\n", "a.vcf, line 4: expected BEGIN:VCARD"},
        {"line_without_colon_in_card", "a.vcf", "BEGIN:VCARD\r\nFN Ana\r\nEND:VCARD\r\n", "a.vcf, line 2: line without ':'"},
        {"vcard40_not_utf8", "a.vcf", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Jos\xE9\r\nEND:VCARD\r\n",
         "a.vcf, line 3: text that cannot be decoded (vCard 4.0 is always UTF-8)"},
        {"quoted_printable_not_in_its_charset", "a.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Jos=E9\r\nEND:VCARD\r\n",
         "a.vcf, line 3: text that cannot be decoded"},
        {"csv_unbalanced_quotes", "c.csv", "Name,Mobile Phone\r\nAna,1\r\n\"Bia,2\r\nCaio,3\r\n",
         "c.csv, line 3: quotes never closed"},
        {"csv_quote_inside_a_field", "c.csv", "Name,Mobile Phone\r\nAna,12\"3\r\n", "c.csv, line 2: quotes out of place"},
        {"csv_header_of_no_contacts", "c.csv", "foo,bar\r\n1,2\r\n",
         "c.csv, line 1: the header has no known contact column (name, phone or e-mail); "
         "columns found: foo, bar; names known: name, full name, "},
        {"csv_notes_then_no_header", "c.csv", "Notes:\n\nfoo;bar\n1;2\n", "c.csv, line 3: the header has no known"},
        {"utf8_bom_then_invalid_bytes", "c.csv", "\xEF\xBB\xBFName\r\nAna\r\nJos\xE9\r\n",
         "c.csv, line 3: text that cannot be decoded"},
        {"utf16_lone_surrogate", "c.csv", QByteArray("\xFF\xFEN\0a\0m\0e\0\n\0A\0\n\0\x00\xD8" "A\0", 20),
         "c.csv, line 3: text that cannot be decoded"},
        {"utf16_cut_in_half", "c.csv", QByteArray("\xFF\xFEN\0a\0m\0e\0\n\0A", 13), "c.csv, line 2: text that cannot be decoded"},
        {"binary_garbage", "lixo.csv", QByteArray("Name\r\n\x7f" "ELF\x02\x01\x01\0\0\0", 16), "lixo.csv, line 2: the file is not text"},
        {"binary_garbage_named_vcf", "lixo.vcf", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "lixo.vcf, line 2: the file is not text"},
    };
}

class Malformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, NamesFileAndLineAndChangesNothing)
{
    const MalformedCase& c = GetParam();
    Workspace workspace;
    const QString book = workspace.book();
    addRaw(book, {"Já Estava", "1", "", "", ""});
    const QString before = dumpBook(book);
    // A good file first: its contacts must not land either.
    const QString good = workspace.write(QStringLiteral("bom.vcf"), "BEGIN:VCARD\r\nFN:Bom\r\nEND:VCARD\r\n");
    const QString bad = workspace.write(QString::fromLatin1(c.fileName), c.bytes);
    try {
        io::Importer(book, QStringLiteral("banco.db"), QString()).run({good, bad});
        FAIL() << "no error";
    } catch (const io::ImportError& error) {
        const QString expected = bad + QString::fromUtf8(c.error).mid(qsizetype(std::strlen(c.fileName)));
        EXPECT_TRUE(error.message().startsWith(expected)) << error.what() << "\nexpected: " << expected.toStdString();
    }
    // Had the contact of bom.vcf been stored as soon as it was read, the dump would differ here.
    EXPECT_EQ(dumpBook(book), before);
}

// The name becomes part of the test's name, so googletest needs it unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Import, Malformed, ::testing::ValuesIn(malformedCases()),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

// A file of one gigabyte without a line end is refused at the first line,
// after reading no more than a line's bound: the rest of this one (a hole of
// zero bytes, which would be called binary) is never reached.
TEST(ImportLimits, AHugeSingleLineFailsAtItsBoundWithoutReadingTheRest)
{
    Workspace workspace;
    const QString book = workspace.book();
    const QString path = workspace.write(QStringLiteral("huge.csv"), "Name\r\n" + QByteArray(2 << 20, 'a'));
    // Here truncate makes the file longer: 2 MiB of 'a' are already past the bound of 1048576
    // bytes, and the remainder up to 1 GiB reads as zeros without being written.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(1) << 30), 0);
    try {
        io::Importer(book, QStringLiteral("banco.db"), QString()).run({path});
        FAIL() << "no error";
    } catch (const io::ImportError& error) {
        EXPECT_EQ(error.message(), path + QStringLiteral(", line 2: line too long (over 1048576 bytes)"));
    }
    EXPECT_EQ(contactsOf(book), QList<Contact>());
}

TEST(ImportLimits, MissingFilesAndPhoneBooksAreNamed)
{
    Workspace workspace;
    const QString book = workspace.book();
    const QString other = workspace.book(QStringLiteral("outra.db"));
    // The first path is only named, never created; the second is a real book, which is no source
    // of contacts for an import.
    for (const QString& file : {workspace.path(QStringLiteral("nao-existe.vcf")), other}) {
        try {
            io::Importer(book, QStringLiteral("banco.db"), QString()).run({file});
            FAIL() << "no error for " << file.toStdString();
        } catch (const io::ImportError& error) {
            // No line is expected in these messages: the path is followed directly by a colon, not
            // by ", line N".
            EXPECT_TRUE(error.message().startsWith(file + QStringLiteral(": "))) << error.what();
        }
    }
}

} // namespace
