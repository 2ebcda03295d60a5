// What users type and paste: characters far outside Latin-1, characters
// that mean something to SQL, and far too much text.

#include "Application.h"
#include "table/ContactTable.h"
#include "DataLineEdit.h"
#include "table/Field.h"
#include "MainWindow.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTest>

using robust::Contact;
using robust::CurrentFolder;

namespace {

// Checks that awkward text survives the trip into a phone book file and back out, and that name
// searches take it literally. Tests build a fresh banco.db in a temporary folder, act on it
// through a ContactTable or the MainWindow, then compare what the table or box shows with what
// readContacts finds in the file. Case tables drive them: one loops over names in a single test,
// the other two give a separate test per search or paste.
QString codePoints(const QString& text, int count)
{
    // Counted in UTF-32 so that an emoji is one character and can't be cut between its two UTF-16
    // units, as QString::left could do.
    const auto points = text.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), std::min<qsizetype>(count, points.size()));
}

struct NameCase {
    const char* nome;    // UTF-8
    const char* search;  // a prefix in another letter case where the script has one
};

const NameCase kNames[] = {
    {"😀 Sorriso da Silva", "😀"},
    {"Ελένη Παπαδοπούλου", "ελένη"},
    {"Дмитрий Иванов", "ДМИТ"},
    {"李小龙", "李小"},
    {"Nguyễn Văn Ổn", "NGUYỄN"},
    {"Ōtsuka Ærø", "ōTSU"},
    {"👩‍👩‍👧 Família Souza", "👩‍👩‍👧"},
    // 59 letters and an emoji: 60 characters, all kept.
    {"Zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz🎉", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz🎉"},
};

TEST(Input, NamesOutsideLatin1AreStoredShownAndFoundIntact)
{
    robust::TempFolder folder;
    const QString path = folder.file(QStringLiteral("banco.db"));
    std::vector<Contact> contacts;
    for (const NameCase& c : kNames)
        contacts.push_back({0, QString::fromUtf8(c.nome), QStringLiteral("1"), {}, {}, QString::fromUtf8(c.nome) + "@exemplo.com"});
    robust::makePhoneBook(path, contacts);

    // Stored: the file holds the very characters (as UTF-8 text).
    const auto stored = robust::readContacts(path);
    ASSERT_EQ(stored.size(), contacts.size());
    for (size_t i = 0; i < contacts.size(); ++i) {
        // Compared by index, so readContacts has to return the contacts in the order they were
        // added.
        EXPECT_EQ(stored[i].nome, contacts[i].nome) << i;
        // E-mails are cut at 60 characters: the 60-character name plus the 12 of "@exemplo.com"
        // makes 72, so just the name part remains.
        EXPECT_EQ(stored[i].email, codePoints(contacts[i].email, 60)) << i;
    }

    // Shown and found: through the main window's search and its boxes.
    CurrentFolder inside(folder.path());
    // The window isn't told the path; it depends on the current folder, so it must be built after
    // `inside`.
    MainWindow form;
    for (const NameCase& c : kNames) {
        const QString nome = QString::fromUtf8(c.nome);
        // Starts from the same contact for each name, so a result doesn't depend on where the
        // previous search ended.
        form.table()->MoveLast();
        EXPECT_TRUE(form.table()->FindNamePrefix(QStringLiteral("Nome"), QString::fromUtf8(c.search))) << c.nome;
        EXPECT_EQ(form.table()->field(1).text(), nome);
        // Box numbers are one above the table's field numbers: Nome is field 1 but box 2.
        EXPECT_EQ(form.fieldEdit(2)->text(), nome);
        EXPECT_EQ(form.table()->row(form.table()->currentRow()).nome, nome);
    }
}

struct SearchCase {
    const char* name;
    const char* search;
    const char* found;  // "" when nothing may match
};

// Several searches would match if a character were special: "5%" as a LIKE pattern fits "50%
// Desconto" and "5 Reais", and "_ab" fits "aab Souza".
const SearchCase kSearches[] = {
    {"Apostrophe", "O'B", "O'Brien"},
    {"LoneApostrophe", "'", ""},
    {"Injection", "' OR '1'='1", ""},
    {"Quote", "Ana \"A", "Ana \"Aninha\" Souza"},
    {"LoneQuote", "\"", ""},
    {"Percent", "50%", "50% Desconto"},
    {"PercentAsWildcard", "5%", ""},
    {"LonePercent", "%", ""},
    {"Underscore", "a_b", "a_b Silva"},
    {"UnderscoreAsWildcard", "_ab", ""},
    {"NoUnderscore", "aa", "aab Souza"},
    {"Backslash", "C:\\P", "C:\\Pasta"},
    {"DoubleBackslash", "C:\\\\", ""},
    {"LoneBackslash", "\\", ""},
    {"GlobStar", "*", ""},
    {"GlobBracket", "[a", ""},
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const SearchCase& c, std::ostream* out)
{
    *out << c.name;
}

class PlainCharacters : public ::testing::TestWithParam<SearchCase> {};

TEST_P(PlainCharacters, InNamesAndInTheSearch)
{
    robust::TempFolder folder;
    const QString path = folder.file(QStringLiteral("banco.db"));
    const std::vector<Contact> contacts = {{0, "O'Brien"},  {0, "Ana \"Aninha\" Souza"}, {0, "50% Desconto"},
                                           {0, "5 Reais"},  {0, "a_b Silva"},            {0, "aab Souza"},
                                           {0, "C:\\Pasta"}, {0, "C:Pasta"},              {0, "Zuleica"}};
    robust::makePhoneBook(path, contacts);
    const auto stored = robust::readContacts(path);
    for (size_t i = 0; i < contacts.size(); ++i)
        EXPECT_EQ(stored.at(i).nome, contacts[i].nome);

    ardelo::ContactTable table;
    table.setObjectName(QStringLiteral("Table1"));
    table.setFilePath(path);
    table.open();
    // No search matches Zuleica, so a failed one must leave the table here, while a successful one
    // has to move it.
    robust::moveToName(table, QStringLiteral("Zuleica"));
    const SearchCase& c = GetParam();
    const bool found = table.FindNamePrefix(QStringLiteral("Nome"), QString::fromUtf8(c.search));
    EXPECT_EQ(found, *c.found != '\0');
    EXPECT_EQ(table.field(1).text(), *c.found ? QString::fromUtf8(c.found) : QStringLiteral("Zuleica"));
}

INSTANTIATE_TEST_SUITE_P(Searches, PlainCharacters, ::testing::ValuesIn(kSearches),
                         [](const auto& info) { return std::string(info.param.name); });

struct PasteCase {
    const char* name;
    int box;    // the box's field number (MainWindow::fieldEdit)
    int limit;  // characters the field holds
    QString (*make)();
    // What the box keeps when not the first `limit` characters: a phone
    // loses its spaces before any digit or letter, an e-mail too long is
    // refused whole.
    const char* kept = nullptr;
};

QString aMegabyteOfText()
{
    QString text = QStringLiteral("Início ");
    // size() counts UTF-16 units: 7 to start with, then 20 a turn, ending at 1,048,587.
    while (text.size() < (1 << 20))
        text += QStringLiteral("abcdefghij0123456789");
    return text;
}

// Every character outside the Basic Multilingual Plane: two UTF-16 units each.
QString aMegabyteOfEmoji()
{
    QString text;
    while (text.size() < (1 << 20))
        text += QStringLiteral("😀🎉");
    return text;
}

// The phone case drops the space after "Início", leaving 6 letters plus "abcdefghi" to make 15.
// CelularEmoji keeps 15 emoji, which are 30 UTF-16 units.
const PasteCase kPastes[] = {
    {"NomeText", 2, 60, aMegabyteOfText},   {"TelefoneText", 3, 15, aMegabyteOfText, "Inícioabcdefghi"},
    {"EmailText", 6, 60, aMegabyteOfText, ""},
    {"NomeEmoji", 2, 60, aMegabyteOfEmoji}, {"CelularEmoji", 5, 15, aMegabyteOfEmoji},
};

void PrintTo(const PasteCase& c, std::ostream* out)
{
    *out << c.name;
}

class Paste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(Paste, AMegabyteKeepsTheFirstCharactersTheFieldHolds)
{
    robust::TempFolder folder;
    robust::makePhoneBook(folder.file(QStringLiteral("banco.db")), {{0, "Ana", "1000"}});
    CurrentFolder inside(folder.path());
    MainWindow form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    const PasteCase& c = GetParam();
    const QString text = c.make();
    QGuiApplication::clipboard()->setText(text);
    DataLineEdit* box = form.fieldEdit(c.box);
    box->setFocus();
    // The paste must replace what the box holds, such as the phone "1000", rather than join it.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    // Tests for null, not for empty: the refused e-mail expects an empty box, which differs from
    // having no special expectation.
    const QString expected = c.kept != nullptr ? QString::fromUtf8(c.kept) : codePoints(text, c.limit);
    EXPECT_EQ(box->text(), expected);

    // Settles the pasted edit before the file is read; otherwise the old value could still be
    // there.
    form.table()->SettlePending();
    const auto stored = robust::readContacts(folder.file(QStringLiteral("banco.db")));
    ASSERT_EQ(stored.size(), 1u);
    // Two empty entries pad the front so that box numbers 2 to 6 index it directly.
    const QString values[] = {{}, {}, stored[0].nome, stored[0].telefone, stored[0].telefoneComercial, stored[0].celular, stored[0].email};
    EXPECT_EQ(values[c.box], expected);
}

INSTANTIATE_TEST_SUITE_P(Boxes, Paste, ::testing::ValuesIn(kPastes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
