// Export, then import into an empty book: the same contacts, for both
// formats, with the values that are hardest to carry.
#include "IoHelpers.h"

#include "table/ContactTable.h"
#include "table/Field.h"
#include "transfer/CsvCells.h"
#include "transfer/Exporter.h"
#include "transfer/Importer.h"

#include <QBuffer>
#include <QDir>

#include <gtest/gtest.h>

using namespace ardelo;
using namespace ardelo::test;

namespace {

// Exports books to bytes in memory, then either imports those bytes into a second, empty book and
// compares the contacts, or checks the bytes themselves. All exports go through exported(); the
// last test instead calls the CSV guard directly. These contacts serve the round trip only: values
// starting with =, +, -, @ or an apostrophe, leading zeros, the CSV separator, quotes, a
// backslash, blanks at the ends, a character outside the 16-bit range and a name long enough to be
// folded.
const QList<Contact> kHard = {
    {"=HYPERLINK(\"http://x\";\"clique\")", "+5511987654321", "01133334444", "-1", "@ana"},
    {"Ana; Bia, \"Cia\" \\ fim", "'0800", "(11) 3333-4444", "", "ana@example.com"},
    {"Zé da Conceição Ñandú 東京 🙂", "", "", "11 9 8888-7777", ""},
    {"  espaços nas pontas  ", "1", "", "", ""},
    {"Nome de sessenta caracteres que passa da dobra de setenta e ", "", "", "", "muito.longo.email@um-dominio-bem-grande.com.br"},
    {"'apóstrofo", "0", "", "", "x@y.z"},
};

QByteArray exported(const QString& book, io::ExportFormat format)
{
    QByteArray bytes;
    // The buffer keeps a pointer to bytes and writes straight into it, so bytes must be declared
    // first and outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    io::exportContacts(book, QStringLiteral("banco.db"), format, buffer);
    return bytes;
}

class RoundTrip : public ::testing::TestWithParam<io::ExportFormat> {};

TEST_P(RoundTrip, GivesTheSameContacts)
{
    Workspace workspace;
    const QString book = workspace.book();
    for (const Contact& contact : kHard)
        addRaw(book, contact);
    const QString name = GetParam() == io::ExportFormat::Csv    ? QStringLiteral("c.csv")
                       : GetParam() == io::ExportFormat::Xlsx ? QStringLiteral("c.xlsx")
                                                              : QStringLiteral("c.vcf");
    const QString file = workspace.write(name, exported(book, GetParam()));
    const QString copy = workspace.book(QStringLiteral("copia.db"));
    const io::ImportSummary summary = io::Importer(copy, QStringLiteral("copia.db"), QString()).run({file});
    EXPECT_EQ(summary.imported, kHard.size());
    // Read back from the source book rather than taken from kHard, because contactsOf returns its
    // contacts sorted.
    QList<Contact> expected = contactsOf(book);
    if (GetParam() == io::ExportFormat::VCard) {
        // vCard values are read trimmed, as every reader of them does.
        for (Contact& contact : expected)
            contact[0] = contact[0].trimmed();
        // Trimming can move a contact: "  espaços nas pontas  " sorts first with its blanks and
        // after "Zé" without them. The order must match that of contactsOf; QChar(1) between the
        // fields makes a name sort before a longer one that starts with it.
        std::sort(expected.begin(), expected.end(),
                  [](const Contact& a, const Contact& b) { return a.join(QChar(1)) < b.join(QChar(1)); });
    }
    EXPECT_EQ(contactsOf(copy), expected);
}

INSTANTIATE_TEST_SUITE_P(Export, RoundTrip,
                         ::testing::Values(io::ExportFormat::VCard, io::ExportFormat::Csv, io::ExportFormat::Xlsx),
                         [](const ::testing::TestParamInfo<io::ExportFormat>& info) {
                             return std::string(info.param == io::ExportFormat::Csv    ? "csv"
                                                : info.param == io::ExportFormat::Xlsx ? "xlsx"
                                                                                       : "vcard");
                         });

// What phones and spreadsheets need of the bytes.
TEST(ExportBytes, VCardIsUtf8CrlfFoldedAt75OctetsWithFnAndN)
{
    Workspace workspace;
    const QString book = workspace.book();
    // Each of these letters takes two octets in UTF-8, so the name is longer than one line may be
    // and a fold at a fixed octet could land inside a letter.
    addRaw(book, {QStringLiteral("Çççççççççççççççççççççççççççççççççççççççççççççççççççççççççççç"), "", "", "", ""});
    addRaw(book, {"Maria da Silva", "1", "", "", ""});
    const QByteArray bytes = exported(book, io::ExportFormat::VCard);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // A line feed without its carriage return would raise only the first count.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    for (const QByteArray& line : bytes.split('\n')) {
        EXPECT_LE(line.size(), 76) << line.toStdString();  // 75 octets and the CR
        // Decoding replaces a broken sequence with U+FFFD, so a line that starts or ends in half a
        // character does not encode back to the same bytes.
        EXPECT_TRUE(QString::fromUtf8(line).toUtf8() == line) << "a fold split a character";
    }
    // The last word of the name becomes the family name and the rest the given name; the empty
    // phones and e-mail give no lines at all.
    EXPECT_TRUE(bytes.contains("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Maria da Silva\r\nN:Silva;Maria da;;;\r\nTEL;TYPE=HOME,VOICE:1\r\nEND:VCARD\r\n"));
}

TEST(ExportBytes, CsvIsWhatExcelInBrazilOpens)
{
    Workspace workspace;
    const QString book = workspace.book();
    addRaw(book, {"=1+1", "011987654321", "+55 11 3333-4444", "(11) 2222-1111", "a@b.c"});
    const QByteArray bytes = exported(book, io::ExportFormat::Csv);
    // The apostrophe guards the values starting with =, 0 and +, while "(11) 2222-1111" and the
    // e-mail stay bare.
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBFID;Nome;Telefone;TelefoneComercial;Celular;Email\r\n"
                                "1;'=1+1;'011987654321;'+55 11 3333-4444;(11) 2222-1111;a@b.c\r\n"));
}

// The guard and its removal are each other's inverse on every text, and
// leave a cell only when no spreadsheet would take it for a formula or a
// number.
TEST(ExportBytes, CsvGuardIsReversible)
{
    // Values that begin with an apostrophe of their own are the delicate ones: whatever needsGuard
    // answers, unguard must not take that apostrophe for a guard.
    for (const QString& value : {QStringLiteral("=A1"), QStringLiteral("+1"), QStringLiteral("-"), QStringLiteral("@x"),
                                 QStringLiteral("\tx"), QStringLiteral("\rx"), QStringLiteral("'"), QStringLiteral("''=1"),
                                 QStringLiteral("007"), QStringLiteral("Ana"), QStringLiteral("(11) 1"), QString()}) {
        const QString cell = io::CsvCells::needsGuard(value) ? QLatin1Char('\'') + value : value;
        EXPECT_EQ(io::CsvCells::unguard(cell), value);
        // An empty cell has no front(), so a null character, which is not in the list, stands in
        // for it. Only the signs are checked here, not the leading zero of "007".
        EXPECT_FALSE(QStringLiteral("=+-@\t\r").contains(cell.isEmpty() ? QChar() : cell.front())) << value.toStdString();
    }
}

} // namespace
