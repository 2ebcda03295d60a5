// Each format the importer reads, as a table of small files and the
// contacts they must give.
#include "IoHelpers.h"

#include "io/ImportError.h"
#include "io/Importer.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace ardelo;
using namespace ardelo::test;

namespace {

struct FormatCase {
    const char* name;
    const char* fileName;
    QByteArray bytes;
    QList<Contact> expected;  // sorted as contactsOf sorts
    io::ImportSummary summary;
};

QByteArray utf16(const QString& text, bool littleEndian)
{
    QStringEncoder encoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    return (littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF")) + QByteArray(encoder.encode(text));
}

io::ImportSummary counts(qint64 imported, qint64 cut = 0, qint64 overflowing = 0, qint64 skipped = 0)
{
    io::ImportSummary summary;
    summary.imported = imported;
    summary.cut = cut;
    summary.overflowing = overflowing;
    summary.skipped = skipped;
    return summary;
}

const QString kGoogleCsv = QStringLiteral(
    "Name,Given Name,Additional Name,Family Name,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value\r\n"
    "Zé Ninguém,,,,* Home,ze@example.com,Mobile,+5511912345678,Home,(11) 3333-4444 ::: (11) 3333-5555\r\n");

std::vector<FormatCase> formatCases()
{
    return {
        {"vcard21_quoted_printable_and_bare_types", "a.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\n"
         "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Concei=C3=A7=C3=A3o;Maria;da;;\r\n"
         "TEL;CELL;PREF:+5511987654321\r\nTEL;WORK;VOICE:1133334444\r\nTEL;HOME:1122223333\r\n"
         "EMAIL;INTERNET:maria@example.com\r\nEND:VCARD\r\n",
         {{"Maria da Conceição", "1122223333", "1133334444", "+5511987654321", "maria@example.com"}}, counts(1)},
        {"vcard21_soft_line_breaks_and_latin1_charset", "b.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Jos=E9 Ant=\r\n=F4nio\r\nEND:VCARD\r\n",
         {{"José Antônio", "", "", "", ""}}, counts(1)},
        {"vcard30_folding_escapes_and_pref", "c.vcf",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Silva\\, Jo\r\n ão\\; filho\\\\\r\nN:Silva;João;;;\r\n"
         "item1.EMAIL;TYPE=INTERNET:outro@example.com\r\nEMAIL;TYPE=INTERNET,PREF:joao@example.com\r\n"
         "TEL;TYPE=CELL,VOICE:11 9 8888-7777\r\nEND:VCARD\r\n",
         {{"Silva, João; filho\\", "", "", "11 9 8888-7777", "joao@example.com"}}, counts(1, 0, 1)},
        {"vcard40_many_cards_uri_and_pref_param", "d.vcf",
         "BEGIN:VCARD\nVERSION:4.0\nFN:Ana\nTEL;VALUE=uri;TYPE=\"work,voice\":tel:+55-11-3000-100\n"
         "EMAIL:a2@example.com\nEMAIL;PREF=1:a1@example.com\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:4.0\nFN:Bruno\nPHOTO:data:image/png;base64,iVBORw0KGgo=\nEND:VCARD\n",
         {{"Ana", "", "+55-11-3000-100", "", "a1@example.com"}, {"Bruno", "", "", "", ""}}, counts(2, 0, 1)},
        {"vcard_names_from_what_the_card_has", "e.vcf",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Souza;Carla;;Dra.;\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nORG:Padaria Pão Quente\r\nTEL:1144445555\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nEMAIL:so.email@example.com\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL;TYPE=CELL:11999990000\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:nada que dê nome\r\nEND:VCARD\r\n",
         {{"11999990000", "", "", "11999990000", ""},
          {"Dra. Carla Souza", "", "", "", ""},
          {"Padaria Pão Quente", "1144445555", "", "", ""},
          {"so.email@example.com", "", "", "", "so.email@example.com"}},
         counts(4, 0, 0, 1)},
        {"vcard_values_cut_to_field_sizes", "f.vcf",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + QByteArray(58, 'x') + "éééé\r\nTEL:+55 (11) 98765-4321 ramal 9\r\nEND:VCARD\r\n",
         {{QString(58, QLatin1Char('x')) + QStringLiteral("éé"), "+5511987654321r", "", "", ""}}, counts(1, 1)},
        {"vcard_with_utf8_bom", "g.vcf", "\xEF\xBB\xBF" "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Íris\r\nEND:VCARD\r\n",
         {{"Íris", "", "", "", ""}}, counts(1)},
        {"vcard_found_by_content_without_extension", "contatos.txt",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Sem Extensão\r\nEND:VCARD\r\n", {{"Sem Extensão", "", "", "", ""}}, counts(1)},
        {"google_csv_new_layout", "google.csv",
         "First Name,Middle Name,Last Name,Organization Name,E-mail 1 - Label,E-mail 1 - Value,Phone 1 - Label,Phone 1 - Value,"
         "Phone 2 - Label,Phone 2 - Value,Phone 3 - Label,Phone 3 - Value\r\n"
         "Pedro,,Álvares,,* Work,pedro@example.com,Mobile,+5521999990000,Work,2133334444,Home,\"(21) 2222-1111\"\r\n"
         ",,,Oficina do Zé,,,Work,1130001000,,,,\r\n",
         {{"Oficina do Zé", "", "1130001000", "", ""},
          {"Pedro Álvares", "(21) 2222-1111", "2133334444", "+5521999990000", "pedro@example.com"}},
         counts(2)},
        {"google_csv_old_layout_in_utf16_le", "old.csv", utf16(kGoogleCsv, true),
         {{"Zé Ninguém", "(11) 3333-4444", "", "+5511912345678", "ze@example.com"}}, counts(1, 0, 1)},
        {"google_csv_old_layout_in_utf16_be", "old-be.csv", utf16(kGoogleCsv, false),
         {{"Zé Ninguém", "(11) 3333-4444", "", "+5511912345678", "ze@example.com"}}, counts(1, 0, 1)},
        {"outlook_csv_windows_1252_semicolons", "outlook.csv",
         "\"Title\";\"First Name\";\"Middle Name\";\"Last Name\";\"Company\";\"Business Phone\";\"Home Phone\";"
         "\"Mobile Phone\";\"E-mail Address\";\"E-mail 2 Address\"\r\n"
         "\"\";\"Jo\xE3o\";\"\";\"Ara\xFAjo\";\"ACME\";\"(11) 4000-1000\";\"(11) 5000-2000\";\"(11) 96000-3000\";"
         "\"joao@acme.com\";\"\"\r\n",
         {{"João Araújo", "(11) 5000-2000", "(11) 4000-1000", "(11) 96000-3000", "joao@acme.com"}}, counts(1)},
        {"tab_separated_with_quoted_newline", "tab.csv",
         "Name\tE-mail Address\tMobile Phone\n\"Linha\nDupla\"\tld@example.com\t11 90000-0000\n\n",
         {{"Linha Dupla", "", "", "11 90000-0000", "ld@example.com"}}, counts(1)},
        {"own_csv_guards_removed", "ardelo.csv",
         "\xEF\xBB\xBFID;Nome;Telefone;TelefoneComercial;Celular;Email\r\n"
         "7;\"'=SOMA(1;2)\";'011 3333;'01133334444;'+5511987654321;\"a;b@example.com\"\r\n"
         "8;'@Ana;;;;\r\n",
         {{"=SOMA(1;2)", "'011 3333", "01133334444", "+5511987654321", "a;b@example.com"},
          {"@Ana", "", "", "", ""}},
         counts(2)},
        {"empty_file", "empty.vcf", "", {}, counts(0)},
        {"csv_header_only", "only.csv", "Name,Mobile Phone\r\n", {}, counts(0)},
    };
}

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, GivesTheContactsAndTheSummary)
{
    const FormatCase& c = GetParam();
    Workspace workspace;
    const QString book = workspace.book();
    const QString file = workspace.write(QString::fromLatin1(c.fileName), c.bytes);
    io::ImportSummary summary;
    try {
        summary = io::Importer(book, QStringLiteral("banco.db"), QString()).run({file});
    } catch (const Error& error) {
        FAIL() << error.what();
    }
    EXPECT_EQ(contactsOf(book), c.expected);
    EXPECT_EQ(summary.imported, c.summary.imported);
    EXPECT_EQ(summary.cut, c.summary.cut);
    EXPECT_EQ(summary.overflowing, c.summary.overflowing);
    EXPECT_EQ(summary.skipped, c.summary.skipped);
}

INSTANTIATE_TEST_SUITE_P(Import, Formats, ::testing::ValuesIn(formatCases()),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

} // namespace
