// Each format the importer reads, as a table of small files and the
// contacts they must give.
#include "IoHelpers.h"

#include "transfer/ImportError.h"
#include "transfer/Importer.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace ardelo;
using namespace ardelo::test;

namespace {

// One small file and the result it must give. Adding a format or a quirk means adding an entry to
// formatCases(); the test body stays the same for all of them.
struct FormatCase {
    // Becomes the last part of the gtest name, so it may hold only letters, digits and underscores
    // and must be unique in the table.
    const char* name;
    // Read back as Latin-1, so it should stay ASCII. The extension can matter to a case:
    // "contatos.txt" holds a vCard that must be known by its content.
    const char* fileName;
    // The exact bytes on disk. An entry written as a plain literal ends at its first zero byte, so
    // text with zero bytes, such as UTF-16, has to come from a QByteArray that knows its own size.
    QByteArray bytes;
    // Each contact is name, home phone, work phone, mobile, e-mail. The order follows character
    // codes and not the alphabet: "José" comes before "João", because s (U+0073) is below ã
    // (U+00E3).
    QList<Contact> expected;  // sorted as contactsOf sorts
    // Only the four counts that counts() sets are compared. A case that also changes another one,
    // such as compacted or duplicates, will not notice it here.
    io::ImportSummary summary;
};

// Encodes text the way a UTF-16 export is stored, byte order mark first. "Na" in little endian
// becomes FF FE 4E 00 61 00, and in big endian FE FF 00 4E 00 61.
QByteArray utf16(const QString& text, bool littleEndian)
{
    QStringEncoder encoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    // QStringEncoder writes no byte order mark unless told to, so it is put in front by hand. It
    // must match the encoder chosen above, or the reader would take every pair of bytes the wrong
    // way round.
    return (littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF")) + QByteArray(encoder.encode(text));
}

// The arguments go from the commonest count to the rarest, so most cases need only the first.
// counts(1, 0, 1) is one contact imported that had a value to spare, and counts(4, 0, 0, 1) is
// four imported and one card skipped. Fields not named here keep the defaults of ImportSummary.
io::ImportSummary counts(qint64 imported, qint64 cut = 0, qint64 overflowing = 0, qint64 skipped = 0)
{
    io::ImportSummary summary;
    summary.imported = imported;
    summary.cut = cut;
    summary.overflowing = overflowing;
    summary.skipped = skipped;
    return summary;
}

// Shared by both UTF-16 cases, so that they differ in byte order alone. The Home cell holds two
// numbers split by " ::: "; only the first has a field to go to, and the second makes the contact
// count as overflowing. The e-mail type carries the "* " mark, which must not get in the way of
// reading its value.
const QString kGoogleCsv = QStringLiteral(
    "Name,Given Name,Additional Name,Family Name,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value\r\n"
    "Zé Ninguém,,,,* Home,ze@example.com,Mobile,+5511912345678,Home,(11) 3333-4444 ::: (11) 3333-5555\r\n");

// The cases pin down choices as well as syntax. A card without FN takes its name from what else it
// has: N:Souza;Carla;;Dra.; gives "Dra. Carla Souza", and cards with only an ORG, an EMAIL or a
// TEL are named by that value. A preferred e-mail wins over an earlier one, whether marked PREF or
// PREF=1. In a CSV the header decides what a column means: "Nome" is the full name in a
// spreadsheet of one's own, but the first name where "Sobrenome" stands beside it.
std::vector<FormatCase> formatCases()
{
    // Take care with hex escapes when editing these literals: an escape swallows every hex digit
    // after it. That is why "Pra\xE7" "a" is split in two, why the UTF-8 mark stands apart from
    // "BEGIN", and why the f of "Teléfono" is written \x66. Texts typed with their accents are
    // stored as UTF-8, as the source is, so a case about another encoding has to spell its bytes
    // out: \xE9 alone is é in windows-1252 and not valid UTF-8.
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
        // Encodings are decided value by value (vCard) or line by line (CSV).
        {"csv_utf8_with_one_stray_windows_1252_line", "mixed.csv",
         "Name,Mobile Phone\r\nJo\xC3\xA3o,1\r\nMaria,2\r\nJos\xE9,3\r\n",
         {{"José", "", "", "3", ""}, {"João", "", "", "1", ""}, {"Maria", "", "", "2", ""}}, counts(3)},
        {"vcard_fold_between_the_bytes_of_a_character", "greek.vcf",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xCE\x9A\xCE\xB1\xCE\xBB\xCE\r\n \xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1\r\n"
         "N:\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\r\n \xB0;;;;\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jos\xE9\r\nEND:VCARD\r\n",
         {{"José", "", "", "", ""}, {"Καλημέρα", "", "", "", ""}}, counts(2)},
        {"vcard_charset_on_values_that_are_not_quoted_printable", "charsets.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=SHIFT_JIS:\x8E\x52\x93\x63;\x91\xBE\x98\x59;;;\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=ISO-8859-1:Jos\xE9\r\nTEL;CHARSET=ISO-8859-1:1\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8:Jo\xC3\xA3o\r\nADR;CHARSET=ISO-8859-1:;;Pra\xE7" "a\r\nEND:VCARD\r\n",
         {{"José", "1", "", "", ""}, {"João", "", "", "", ""}, {"太郎 山田", "", "", "", ""}}, counts(3)},
        {"vcard_properties_not_imported_are_not_decoded", "org.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ana\r\nNOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=FF=FE\r\n"
         "ORG;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E9=80\r\nX-FOO;CHARSET=NO-SUCH-CHARSET:x\r\nEND:VCARD\r\n"
         // An ORG that must name the contact is read as well as it can be.
         "BEGIN:VCARD\r\nVERSION:2.1\r\nORG;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Padaria Jo=E3o\r\nTEL:2\r\nEND:VCARD\r\n",
         {{"Ana", "", "", "", ""}, {"Padaria João", "2", "", "", ""}}, counts(2)},
        // Line quirks of real exports.
        {"vcard21_comment_line_and_backslash_continued_address", "android.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Silva;Ana;;;\r\n# exported by a phone\r\n"
         "ADR;HOME:;;Rua das Flores, 10\\\r\nApto 3: fundos;S\xC3\xA3o Paulo;SP;;\r\nTEL;CELL:11999990000\r\nEND:VCARD\r\n",
         {{"Ana Silva", "", "", "11999990000", ""}}, counts(1)},
        {"vcard30_line_ending_in_a_backslash_continues_nothing", "v30.vcf",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Pasta C:\\\r\nTEL:1\r\nEND:VCARD\r\n",
         {{"Pasta C:\\", "1", "", "", ""}}, counts(1)},
        {"vcard_old_mac_cr_only", "mac.vcf",
         "BEGIN:VCARD\rVERSION:2.1\rFN;ENCODING=QUOTED-PRINTABLE:Mac =\rAntigo\rTEL;WORK:1133334444\rEND:VCARD\r"
         "BEGIN:VCARD\rVERSION:3.0\rFN:Outro\r\rEND:VCARD",
         {{"Mac Antigo", "", "1133334444", "", ""}, {"Outro", "", "", "", ""}}, counts(2)},
        {"csv_cr_only_and_cr_cr_lf", "mac.csv",
         "Name\tMobile Phone\rAna\t1\r\r\nBia\t\"2\r3\"\r",
         {{"Ana", "", "", "1", ""}, {"Bia", "", "", "2 3", ""}}, counts(2)},
        // Fax and pager lines are not phones, wherever they come.
        {"vcard_fax_and_pager_are_not_phones", "fax.vcf",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Fax\r\nTEL;HOME;FAX:1\r\nTEL;HOME;VOICE:2\r\nTEL;TYPE=workFax:3\r\n"
         "TEL;WORK;FAX:4\r\nTEL;TYPE=PAGER:5\r\nTEL;TYPE=\"work,fax\":8\r\nTEL;WORK:6\r\nTEL;TYPE=CELL:7\r\nEND:VCARD\r\n",
         {{"Fax", "2", "6", "7", ""}}, counts(1)},
        // CSV layouts, each by its header as the program writes it.
        {"outlook_csv_portuguese", "outlook-pt.csv",
         "Nome,Segundo Nome,Sobrenome,Empresa,Telefone comercial,Fax comercial,Telefone residencial,Celular,Pager,"
         "Endere\xC3\xA7o de email,Endere\xC3\xA7o de email 2\r\n"
         "Jo\xC3\xA3o,,Souza,ACME,(11) 4000-1000,(11) 4000-1999,(11) 5000-2000,(11) 96000-3000,(11) 7000-0000,"
         "joao@acme.com.br,js@example.com\r\n",
         {{"João Souza", "(11) 5000-2000", "(11) 4000-1000", "(11) 96000-3000", "joao@acme.com.br"}}, counts(1, 0, 1)},
        {"thunderbird_csv_portuguese", "tb-pt.csv",
         "Primeiro nome,Sobrenome,Nome de exibi\xC3\xA7\xC3\xA3o,Apelido,Email principal,Email secund\xC3\xA1rio,Telefone comercial,"
         "Telefone residencial,N\xC3\xBAmero do fax,N\xC3\xBAmero do pager,N\xC3\xBAmero do celular,Organiza\xC3\xA7\xC3\xA3o\r\n"
         "Ana,Lima,Ana Lima,,ana@example.com,,1130001000,1130002000,1130003000,1130004000,11990000000,\r\n",
         {{"Ana Lima", "1130002000", "1130001000", "11990000000", "ana@example.com"}}, counts(1)},
        {"thunderbird_csv_german_french_spanish", "tb-intl.csv",
         "Vorname,Nachname,Anzeigename,Prim\xC3\xA4re E-Mail-Adresse,Tel. dienstlich,Tel. privat,Fax-Nummer,Mobil-Tel.-Nr.\r\n"
         "Hans,M\xC3\xBCller,,hans@example.de,030 1,030 2,030 3,0170 4\r\n",
         {{"Hans Müller", "030 2", "030 1", "0170 4", "hans@example.de"}}, counts(1)},
        {"thunderbird_csv_french", "tb-fr.csv",
         "Pr\xC3\xA9nom,Nom de famille,Nom \xC3\xA0 afficher,Adresse e-mail principale,T\xC3\xA9l. professionnel ,"
         "T\xC3\xA9l. personnel,Fax,Pager,Portable,Soci\xC3\xA9t\xC3\xA9\r\n"
         "Marie,Curie,Marie Curie,marie@example.fr,01 1,01 2,01 3,01 4,06 5,Institut\r\n",
         {{"Marie Curie", "01 2", "01 1", "06 5", "marie@example.fr"}}, counts(1)},
        {"thunderbird_csv_spanish_nombre_is_first_name", "tb-es.csv",
         "Nombre,Apellidos,Nombre mostrado,Direcci\xC3\xB3n de correo electr\xC3\xB3nico principal,Tel\xC3\xA9\x66ono (Trabajo),"
         "Tel\xC3\xA9\x66ono particular,Tel\xC3\xA9\x66ono m\xC3\xB3vil,Organizaci\xC3\xB3n\r\n"
         "Lu\xC3\xADs,Garc\xC3\xAD\x61,,luis@example.es,91 1,91 2,600 3,\r\n",
         {{"Luís García", "91 2", "91 1", "600 3", "luis@example.es"}}, counts(1)},
        {"windows_live_mail_csv", "wlm.csv",
         "First Name,Last Name,Middle Name,Name,Nickname,E-mail Address,Home Street,Home City,Home Phone,Home Fax,"
         "Mobile Phone,Business Phone,Business Fax,Pager,Company\r\n"
         "Paulo,Reis,,Paulo Reis,,paulo@example.com,Rua A,Recife,81 1,81 2,81 93,81 4,81 5,81 6,Loja\r\n",
         {{"Paulo Reis", "81 1", "81 4", "81 93", "paulo@example.com"}}, counts(1)},
        {"linkedin_connections_with_notes_before_the_header", "Connections.csv",
         "Notes:\n\"When exporting your connection data, you may notice that some of the email addresses are missing. "
         "You will only see email addresses for connections who have allowed it, see https://www.linkedin.com/psettings/privacy/email.\"\n"
         "\nFirst Name,Last Name,URL,Email Address,Company,Position,Connected On\n"
         "Ada,Demo,https://www.linkedin.com/in/ada-demo,,\"Stripe, Inc.\",Software Engineer,01 Jan 2026\n"
         "Bo,Demo,https://www.linkedin.com/in/bo-demo,bo@example.com,Google,PM,02 Feb 2026\n",
         {{"Ada Demo", "", "", "", ""}, {"Bo Demo", "", "", "", "bo@example.com"}}, counts(2)},
        {"google_csv_portuguese_labels_fax_and_primary_pairs", "google-pt.csv",
         "First Name,Last Name,E-mail 1 - Label,E-mail 1 - Value,E-mail 2 - Label,E-mail 2 - Value,Phone 1 - Label,Phone 1 - Value,"
         "Phone 2 - Label,Phone 2 - Value,Phone 3 - Label,Phone 3 - Value,Phone 4 - Label,Phone 4 - Value\r\n"
         "Rita,Alves,Casa,outra@example.com,* Trabalho,rita@example.com ::: rita2@example.com,Work Fax,1130009999,Celular,"
         "11 91111-1111,* Trabalho,1130001111 ::: 1130002222,workFax,1130008888\r\n",
         {{"Rita Alves", "", "1130001111", "11 91111-1111", "rita@example.com"}}, counts(1, 0, 1)},
        {"spreadsheet_header_of_its_own", "planilha.csv",
         "Nome;Fone;Telefone Comercial;Celular;E-mail\r\nCarla Dias;1133334444;1144445555;11988887777;carla@example.com\r\n",
         {{"Carla Dias", "1133334444", "1144445555", "11988887777", "carla@example.com"}}, counts(1)},
        {"empty_file", "empty.vcf", "", {}, counts(0)},
        {"csv_header_only", "only.csv", "Name,Mobile Phone\r\n", {}, counts(0)},
    };
}

// Empty because each test makes its own Workspace; the class is there to carry the parameter.
class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, GivesTheContactsAndTheSummary)
{
    const FormatCase& c = GetParam();
    // A new workspace for each case, so the contacts found at the end are those of this file and
    // no case depends on another having run.
    Workspace workspace;
    const QString book = workspace.book();
    const QString file = workspace.write(QString::fromLatin1(c.fileName), c.bytes);
    io::ImportSummary summary;
    // An import that throws is reported with the importer's own message. FAIL also leaves the test
    // at once, so the checks below never compare a summary that was not filled in.
    try {
        summary = io::Importer(book, QStringLiteral("banco.db"), QString()).run({file});
    } catch (const Error& error) {
        FAIL() << error.what();
    }
    // Whole lists are compared, so a contact too many fails as surely as a wrong field. A header
    // line taken for a contact would show up here.
    EXPECT_EQ(contactsOf(book), c.expected);
    // The counts are checked one by one so that a failure tells which is wrong. Zero is a proper
    // result: an empty file and a CSV with only its header must both import nothing without an
    // error.
    EXPECT_EQ(summary.imported, c.summary.imported);
    // Counts contacts and not values. In "f.vcf" the name goes from 62 code points to 60 and the
    // phone to "+5511987654321r", its first 15 characters once spacing is gone, yet cut is 1.
    EXPECT_EQ(summary.cut, c.summary.cut);
    // Also one for each contact: Rita Alves has two e-mails and a work phone to spare, and
    // overflowing is still 1. Fax and pager numbers are not counted, as "fax.vcf" expects 0.
    EXPECT_EQ(summary.overflowing, c.summary.overflowing);
    // A card with nothing to name it, such as the one holding only a NOTE, is skipped and counted.
    // The blank line that ends "tab.csv" is no contact at all and leaves the count at 0.
    EXPECT_EQ(summary.skipped, c.summary.skipped);
}

INSTANTIATE_TEST_SUITE_P(Import, Formats, ::testing::ValuesIn(formatCases()),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// A photo of megabytes, in each of the ways phones write one, is read
// past: on one line of its own (longer than any line a contact needs), folded,
// and as 2.1's unindented base64 lines ended by a blank one.
TEST(ImportPhotos, AreSkippedWhateverTheirSize)
{
    // 5 << 20 is 5,242,880 characters. A is a valid base64 digit and the length divides by four,
    // so the photo is well formed.
    const QByteArray base64 = QByteArray(5 << 20, 'A');
    QByteArray folded;
    QByteArray unindented;
    // Pieces of 74 make 70,850 lines. The last holds only 54 characters, as mid() stops at the end
    // of the data.
    for (qsizetype at = 0; at < base64.size(); at += 74) {
        // The break and the space come before each piece, so even the first one continues the
        // PHOTO line. With its space a line is 75 bytes, the usual length for folding.
        folded += "\r\n " + base64.mid(at, 74);
        // Here the break comes after each piece and nothing marks the line as a continuation. The
        // reader can only know from the BASE64 encoding that these lines belong to the photo.
        unindented += base64.mid(at, 74) + "\r\n";
    }
    Workspace workspace;
    const QString book = workspace.book();
    // Each card has its TEL after the photo, so the number arrives only if reading picks up again
    // at the right line. In the third card the last piece already ends its line, and the "\r\n"
    // before TEL:3 is therefore the blank line that closes the data.
    const QString file = workspace.write(
        QStringLiteral("fotos.vcf"),
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Uma Linha\r\nPHOTO:data:image/jpeg;base64," + base64 + "\r\nTEL:1\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dobrada\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + folded + "\r\nTEL:2\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Sem Recuo\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n" + unindented
            + "\r\nTEL:3\r\nEND:VCARD\r\n");
    try {
        io::Importer(book, QStringLiteral("banco.db"), QString()).run({file});
    } catch (const Error& error) {
        FAIL() << error.what();
    }
    // The contacts come sorted by name and not in file order. The outer parentheses are needed,
    // because the macro would otherwise split its arguments at the commas inside the braces.
    EXPECT_EQ(contactsOf(book), (QList<Contact>{{"Dobrada", "2", "", "", ""}, {"Sem Recuo", "3", "", "", ""},
                                                {"Uma Linha", "1", "", "", ""}}));
}

} // namespace
