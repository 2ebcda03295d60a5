// The same contacts imported again: one identical in every field to a
// contact of the book, or to one imported before it, is counted and left
// out, unless duplicates are asked for; a large import finds them too, once
// its order index is built again at the end.
#include "IoHelpers.h"

#include "transfer/Importer.h"
#include "transfer/Maintenance.h"

#include <gtest/gtest.h>

using namespace ardelo;
using namespace ardelo::test;

namespace {

const QString kTool = QStringLiteral(ARDELO_BANCO);

QByteArray card(const QByteArray& name, const QByteArray& cell = {})
{
    QByteArray text = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\n";
    if (!cell.isEmpty())
        text += "TEL;TYPE=CELL:" + cell + "\r\n";
    return text + "END:VCARD\r\n";
}

struct DuplicateCase {
    const char* name;
    const char* bookSql;  // contacts already in the book, as any client may have written them
    QByteArray file;
    bool keepDuplicates;
    QList<Contact> expected;
    qint64 duplicates;
};

class Duplicates : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(Duplicates, AreLeftOutAndCounted)
{
    const DuplicateCase& c = GetParam();
    Workspace workspace;
    const QString book = workspace.book();
    if (c.bookSql[0] != '\0')
        execSql(book, QString::fromUtf8(c.bookSql));
    const QString file = workspace.write(QStringLiteral("contatos.vcf"), c.file);
    io::Importer importer(book, QStringLiteral("banco.db"), QString());
    importer.setKeepDuplicates(c.keepDuplicates);
    const io::ImportSummary summary = importer.run({file});
    EXPECT_EQ(contactsOf(book), c.expected);
    EXPECT_EQ(summary.duplicates, c.duplicates);
    EXPECT_EQ(summary.imported + summary.duplicates, c.file.count("BEGIN:VCARD"));
}

const char* const kAnaInBook =
    "INSERT INTO Contatos (Nome, Celular, Telefone, NomeChave) VALUES ('Ana', '119', '', 'ana')";

INSTANTIATE_TEST_SUITE_P(Import, Duplicates, ::testing::Values(
    DuplicateCase{"twice_in_one_file", "", card("Ana", "119") + card("Ana", "119"), false,
                  {{"Ana", "", "", "119", ""}}, 1},
    DuplicateCase{"already_in_the_book_with_empty_text_for_no_value", kAnaInBook, card("Ana", "119"), false,
                  {{"Ana", "", "", "119", ""}}, 1},
    DuplicateCase{"one_field_apart_is_another_contact", kAnaInBook, card("Ana", "118") + card("Ana"), false,
                  {{"Ana", "", "", "", ""}, {"Ana", "", "", "118", ""}, {"Ana", "", "", "119", ""}}, 0},
    DuplicateCase{"names_that_fold_alike_are_not_identical", kAnaInBook, card("ANA", "119") + card("Aná", "119"), false,
                  {{"ANA", "", "", "119", ""}, {"Ana", "", "", "119", ""}, {"Aná", "", "", "119", ""}}, 0},
    DuplicateCase{"kept_when_asked_for", kAnaInBook, card("Ana", "119") + card("Ana", "119"), true,
                  {{"Ana", "", "", "119", ""}, {"Ana", "", "", "119", ""}, {"Ana", "", "", "119", ""}}, 0}),
    [](const ::testing::TestParamInfo<DuplicateCase>& info) { return std::string(info.param.name); });

// Enough contacts that the order index is dropped on the way and built at
// the end, into an empty book and into one that holds some of them.
TEST(Duplicates, ALargeImportFindsThemOnceItsIndexIsBuilt)
{
    Workspace workspace;
    const QString book = workspace.book();
    constexpr int kRows = 12000;
    constexpr int kRepeated = 3000;  // the file's last rows repeat its first ones
    constexpr int kInBook = 50;      // and the book holds the very first ones already
    QByteArray csv = "Name,Mobile Phone\r\n";
    for (int i = 0; i < kRows; ++i) {
        const int contact = i % (kRows - kRepeated);
        csv += "Contato " + QByteArray::number(contact) + "," + QByteArray::number(contact % 7) + "\r\n";
    }
    const QString file = workspace.write(QStringLiteral("grande.csv"), csv);
    for (int i = 0; i < kInBook; ++i)
        addRaw(book, {QStringLiteral("Contato %1").arg(i), "", "", QString::number(i % 7), ""});
    const QString before = dumpBook(book);

    io::Importer importer(book, QStringLiteral("banco.db"), QString());
    io::ImportSummary summary = importer.run({file});
    EXPECT_EQ(summary.imported, kRows - kRepeated - kInBook);
    EXPECT_EQ(summary.duplicates, kRepeated + kInBook);
    EXPECT_EQ(contactsOf(book).size(), kRows - kRepeated);
    // The book's own contacts kept their numbers; the order index is back.
    EXPECT_TRUE(dumpBook(book).startsWith(before.section(QStringLiteral("\nsequence"), 0, 0)));
    const io::CheckReport report = io::checkPhoneBook(book, book);
    EXPECT_TRUE(report.sound()) << report.text(book).toStdString();

    // Everything again: nothing new.
    summary = importer.run({file});
    EXPECT_EQ(summary.imported, 0);
    EXPECT_EQ(summary.duplicates, kRows);
}

TEST(Duplicates, ACancelWhileTheIndexIsBuiltLeavesTheBookAsItWas)
{
    Workspace workspace;
    const QString book = workspace.book();
    addRaw(book, {"Ana", "", "", "119", ""});
    QByteArray csv = "Name,Mobile Phone\r\n";
    for (int i = 0; i < 50000; ++i)
        csv += "Contato " + QByteArray::number(i) + ",11" + QByteArray::number(i) + "\r\n";
    const QString file = workspace.write(QStringLiteral("grande.csv"), csv);
    const QString before = dumpBook(book);
    // Goes on while the file is read, stops once the end has begun.
    const auto stopAtTheEnd = [](double fraction) { return fraction < 0.8; };
    EXPECT_THROW(io::Importer(book, QStringLiteral("banco.db"), QString()).run({file}, stopAtTheEnd), io::ImportCancelled);
    EXPECT_EQ(dumpBook(book), before);
    EXPECT_TRUE(io::checkPhoneBook(book, book).sound());
}

TEST(Duplicates, TheCommandCountsThemAndAddsThemWhenAsked)
{
    Workspace workspace;
    const QString book = workspace.book();
    const QString file = workspace.write(QStringLiteral("a.vcf"), card("Ana", "119") + card("Bruno"));
    QByteArray out;
    ASSERT_EQ(runProgram(kTool, {"import", file, "--into", book}), 0);
    ASSERT_EQ(runProgram(kTool, {"import", file, "--into", book}, &out), 0);
    EXPECT_EQ(out, "No contacts imported.\nContacts identical in every field to one already in the phone book, "
                   "not imported again: 2.\n");
    ASSERT_EQ(runProgram(kTool, {"import", file, "--into", book, "--duplicates"}, &out), 0);
    EXPECT_EQ(out, "Contacts imported: 2.\n");
    EXPECT_EQ(contactsOf(book).size(), 4);
}

} // namespace
