// Exports that real programs and phones wrote (tests/io/data, see its
// MANIFEST), each with the contacts it must give.
#include "IoHelpers.h"

#include "transfer/ImportError.h"
#include "transfer/Importer.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace ardelo;
using namespace ardelo::test;

namespace {

struct RealFile {
    const char* name;
    const char* file;          // in tests/io/data
    QList<Contact> expected;   // sorted as contactsOf sorts
};

std::vector<RealFile> realFiles()
{
    return {
        // A spreadsheet written by openpyxl (inline strings, numbers typed
        // as numbers, an empty row, a second sheet).
        {"openpyxl_spreadsheet", "openpyxl-contatos.xlsx",
         {{"Caio Prado", "", "", "5511987654321", ""},
          {"Débora", "", "0800 123 456", "", "debora@example.com.br"},
          {"Zoë Alves", "", "1133334444", "+5511912345678", "zoe@example.com"}}},
        // iOS 5: CR CR LF line ends, a fax at home before the home phone, a
        // fax at work, a pager and a photo.
        {"ios_cr_cr_lf_fax_and_pager", "John_Doe_IPHONE.vcf",
         {{"Mr. John Richter James Doe Sr.", "905-666-1234", "905-777-1234", "905-555-1234", "john.doe@ibm.com"}}},
        // Outlook 2007: WORK;FAX after the work phone, a photo in 2.1 base64.
        {"outlook_2007_work_fax", "outlook-2007.vcf",
         {{"Mr. Michael Angstadt Jr.", "(111) 555-2222", "(111) 555-1111", "(111) 555-4444", "mike.angstadt@gmail.com"}}},
        // Android 2.1: quoted-printable UTF-8 names, an ORG whose last byte
        // (=80) is not UTF-8, WORK;FAX, an unindented base64 photo.
        {"android_21_undecodable_org", "John_Doe_ANDROID.vcf",
         {{"jane.doe@company.com", "", "", "", "jane.doe@company.com"},
          {"john.doe@company.com", "", "", "", "john.doe@company.com"},
          {"Ñ Ñ Ñ Ñ", "", "123456", "123456", "ÑÑÑÑÑÑÑÑÑÑÑÑÑÑ"},
          {"Ñ Ñ Ñ Ñ Ñ", "", "", "123456789", ""},
          {"Ñ Ñ Ñ Ñ Ñ Ñ Ñ Ñ Ñ Ñ Ñ", "234567", "", "123456", ""},
          {"ÑÑÑÑ", "", "", "55556666", "henry@company.com"}}},
        // Android's own vCard test data: an address continued by backslashes,
        // '#' comment lines (one inside a quoted-printable note), Shift_JIS
        // without quoted-printable, a pager, iOS 6's CR CR LF, photos with
        // no blank line after them, unindented or with ':' in their base64.
        {"android_adr_continued_by_backslashes", "android-v21_adr_multiple_line.vcf", {{"bogus", "", "", "", ""}}},
        {"android_comment_lines", "android-v21_invalid_comment_line.vcf", {{"Conference Call", "", "", "", ""}}},
        {"android_shift_jis_name", "android-v21_japanese_1.vcf", {{"安藤ロイド", "0300000000", "", "", ""}}},
        {"android_pager_is_not_a_phone", "android-v30_pager.vcf", {{"G M F", "", "", "", ""}}},
        {"ios_613_cr_cr_lf", "android-v30_ios_613_multiline.vcf",
         {{"Bob Smith", "", "", "(650) 555-1212", "bob@smithauto.com"}}},
        {"android_photo_without_blank_line", "android-v21_base64_no_2_crlf.vcf", {{"fullname", "", "", "", ""}}},
        {"blackberry_unindented_photo", "android-v21_blackberry_photo.vcf",
         {{"boogie", "", "+5555555", "+5555556", "forrestgump@walladalla.com"}}},
        {"android_malformed_photo", "android-v21_malformed_photo.vcf", {{"fullname", "", "", "", ""}}},
        {"android_complicated", "android-v21_complicated.vcf",
         {{"Joe Due", "(404) 555-1212", "(111) 555-1212", "0311111111", "forrestgump@walladalla.com"}}},
        // Thunderbird's own test data: its export layout (quoted cells over
        // lines), a work phone beside the organization as the only name,
        // semicolons, UTF-16.
        {"thunderbird_export", "thunderbird-export.csv",
         {{"contact number one", "", "", "", "contact1@invalid"}, {"contact number two", "", "", "", "contact2@invalid"}}},
        {"thunderbird_work_phone_and_organization", "thunderbird-quote.csv",
         {{"Acer America", "", "(800) 000-0000", "", ""}}},
        {"thunderbird_semicolons", "thunderbird-csv_semicolon.csv",
         {{"Jane Doe", "", "", "", "jane@doe.invalid"}, {"John Doe", "", "", "", "john@doe.invalid"}}},
        {"thunderbird_utf16", "thunderbird-utf16_addressbook.csv", {{"John Doe", "", "", "", "johndoe@host.invalid"}}},
    };
}

class RealFiles : public ::testing::TestWithParam<RealFile> {};

TEST_P(RealFiles, GiveTheirContacts)
{
    const RealFile& c = GetParam();
    Workspace workspace;
    const QString book = workspace.book();
    const QString file = QDir(QStringLiteral(ARDELO_IO_DATA)).filePath(QString::fromLatin1(c.file));
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    try {
        io::Importer(book, QStringLiteral("banco.db"), QString()).run({file});
    } catch (const Error& error) {
        FAIL() << error.what();
    }
    EXPECT_EQ(contactsOf(book), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Import, RealFiles, ::testing::ValuesIn(realFiles()),
                         [](const ::testing::TestParamInfo<RealFile>& info) { return std::string(info.param.name); });

} // namespace
