// Name order and the prefix search, letter case and accents ignored, on both
// engines; and on a file, for rows written by another SQLite client that
// knows only the six columns (a server refuses a row without its key).
#include "PhoneBookFixture.h"
#include "transfer/Exporter.h"

#include <QBuffer>

using namespace ardelo;
using namespace ardelo::test;

namespace {

// A miss returns false and leaves the table where it was, which the tests below rely on.
bool find(ContactTable& table, const QString& text)
{
    return table.FindNamePrefix(QStringLiteral("Nome"), text);
}

// Field 1 is the name; field 0 is the ID.
QString currentName(const ContactTable& table)
{
    return table.field(1).text();
}

// The names of a CSV export of the book, in its order.
QStringList exportedNames(const PhoneBook& book)
{
    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    // The export opens the phone book by its path, apart from any table a test has open, so it
    // checks the order by a second route.
    io::exportContacts(book.path(), book.path(), io::ExportFormat::Csv, csv);
    // The first line is the header, and the name is the second column. Splitting at each semicolon
    // and newline is enough because the names used here contain neither.
    QStringList names;
    for (const QByteArray& line : csv.data().split('\n').mid(1))
        if (!line.isEmpty())
            names << QString::fromUtf8(line.split(';').value(1));
    return names;
}

class NameOrder : public EngineTest {};
class NameSearch : public EngineTest {};

} // namespace

ON_BOTH_ENGINES(NameOrder);
ON_BOTH_ENGINES(NameSearch);

TEST_P(NameOrder, CaseAndAccentsAreIgnoredTiesGoById)
{
    PhoneBook book(engine());
    // IDs follow this order, from 1 for "érica" to 8 for "ANA". Hence "Ana" (3) comes before "ANA"
    // (8), and "érica" (1) before "Erica" (4), although their keys are equal.
    book.add({QStringLiteral("érica"), QStringLiteral("Bruno"), QStringLiteral("Ana"), QStringLiteral("Erica"),
              QStringLiteral("Álvaro"), QStringLiteral("alberto"), QStringLiteral("Édson"), QStringLiteral("ANA")});
    // Ten rows are more than the eight contacts, so the view must show the whole order and can be
    // compared with the full walk.
    auto table = book.open(10);
    EXPECT_EQ(allNames(*table), (QStringList{"alberto", "Álvaro", "Ana", "ANA", "Bruno", "Édson", "érica", "Erica"}));
    EXPECT_EQ(viewNames(*table), allNames(*table));
}

TEST(FoldedKey, DropsAccentsAndCase)
{
    // An accent may be part of the letter or a combining mark after it, and both forms must give
    // the same key. Digits, spaces and punctuation stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"Álvaro", "alvaro"}, {"ÉRICA", "erica"}, {"João", "joao"}, {"Ç", "c"}, {"e\u0301", "e"}, {"Zé 1", "ze 1"},
        {"O'BRIEN-Ruiz_9", "o'brien-ruiz_9"},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(schema::foldedKey(QString::fromUtf8(name)), QString::fromUtf8(key)) << name;
}

TEST_P(NameSearch, PrefixIgnoringCaseAndAccentsTakenLiterally)
{
    // 59 letters and a final "y" make exactly 60 characters, the length to which the search text
    // is cut.
    const QString sixty = QString(59, QLatin1Char('Z')) + QStringLiteral("y");
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana Maria"), QStringLiteral("Anabela"), QStringLiteral("Alberto"), QStringLiteral("Érica"),
              QStringLiteral("José"), QStringLiteral("joão"), QStringLiteral("Abc"), QStringLiteral("%Percent"),
              QStringLiteral("_Under"), QStringLiteral("*Star"), QStringLiteral("?Quest"), QStringLiteral("[Colchete"),
              QStringLiteral("'Aspas"), QStringLiteral("\"Duplas"), QStringLiteral("Rob"), sixty});
    struct Case {
        QString text;
        QString found;  // "" when nothing is found
    };
    // Where several names match, the first in name order is expected: "a" gives "Abc", ahead of
    // "Alberto", and "AN" gives "Ana Maria", because a space sorts before the "b" of "Anabela".
    const Case cases[] = {
        {QStringLiteral("e"), QStringLiteral("Érica")},
        {QStringLiteral("É"), QStringLiteral("Érica")},
        {QStringLiteral("jose"), QStringLiteral("José")},
        {QStringLiteral("JOÃO"), QStringLiteral("joão")},
        {QStringLiteral("a"), QStringLiteral("Abc")},
        {QStringLiteral("AN"), QStringLiteral("Ana Maria")},
        {QStringLiteral("Ana "), QStringLiteral("Ana Maria")},  // spaces count
        {QStringLiteral("Anab"), QStringLiteral("Anabela")},
        {QStringLiteral(" Ana"), QString()},
        {QStringLiteral("%"), QStringLiteral("%Percent")},
        {QStringLiteral("_"), QStringLiteral("_Under")},
        {QStringLiteral("a_c"), QString()},  // would match "Abc" as a LIKE pattern
        {QStringLiteral("%e"), QString()},
        {QStringLiteral("*"), QStringLiteral("*Star")},
        {QStringLiteral("?"), QStringLiteral("?Quest")},
        {QStringLiteral("["), QStringLiteral("[Colchete")},
        {QStringLiteral("'"), QStringLiteral("'Aspas")},
        {QStringLiteral("\""), QStringLiteral("\"Duplas")},
        {QStringLiteral("Rob'); DELETE FROM Contatos; --"), QString()},
        {QString(), QString()},
        {sixty + QStringLiteral("tail beyond the name's size"), sixty},  // cut to 60 first
        {QStringLiteral("Zzz"), sixty},
        {QStringLiteral("Ö"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto table = book.open(5);
        // Starting at the end means that a hit such as "a" has to move the table, while after a
        // miss it must still be on the contact noted in before.
        table->MoveLast();
        const QString before = currentName(*table);
        EXPECT_EQ(find(*table, c.text), !c.found.isEmpty());
        EXPECT_EQ(currentName(*table), c.found.isEmpty() ? before : c.found);
    }
    // All sixteen names are still there, so the search text holding a DELETE was taken as text and
    // not run.
    EXPECT_EQ(book.count(), 16);
}

TEST_P(NameSearch, PendingContactIsWrittenFirstAndStaysCurrentWhenNothingIsFound)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana"), QStringLiteral("Bruno")});
    auto table = book.open();
    table->AppendBlank();
    table->field(1).setText(QStringLiteral("Carlos"));
    // The field name is in lower case here, unlike in find, and must be accepted all the same. The
    // text matches nothing, yet the call has to save Carlos before it looks.
    EXPECT_FALSE(table->FindNamePrefix(QStringLiteral("nome"), QStringLiteral("x")));
    EXPECT_EQ(table->state(), RecordState::Browsing);
    EXPECT_EQ(currentName(*table), QStringLiteral("Carlos"));
    // The ID is filled in by the write, so a text in this field shows that the contact was stored
    // and not just kept in the view.
    EXPECT_FALSE(table->field(0).text().isEmpty());
    EXPECT_EQ(book.count(), 3);
}

TEST(ForeignRows, InsertedOrRenamedByAnotherClientSortAndAreFound)
{
    PhoneBook book;
    book.add({QStringLiteral("Bruno"), QStringLiteral("Carla"), QStringLiteral("Débora")});
    // A second connection straight to the file: its statements set the name and leave NomeChave to
    // be put right by the store.
    RawDb shell(book.path());
    // Before the table opens: an import of rows without the key, and a rename.
    shell.insertForeign(QStringLiteral("Ângela"), QStringLiteral("111"));
    shell.insertForeign(QStringLiteral("zé"));
    shell.exec(QStringLiteral("UPDATE Contatos SET Nome = 'Úrsula' WHERE Nome = 'Bruno'"));
    auto table = book.open(10);
    EXPECT_EQ(viewNames(*table), (QStringList{"Ângela", "Carla", "Débora", "Úrsula", "zé"}));
    // Read from the outside, this shows that opening the table filled in the missing keys and
    // emptied ContatosReindexar, rather than sorting for the view alone.
    EXPECT_EQ(shell.count(QStringLiteral("NomeChave IS NULL")), 0);
    EXPECT_EQ(shell.scalar(QStringLiteral("SELECT count(*) FROM ContatosReindexar")), QStringLiteral("0"));

    // While it is open: seen on the next read of the view and by the search.
    shell.insertForeign(QStringLiteral("Álvaro"));
    shell.exec(QStringLiteral("UPDATE Contatos SET Nome = 'Beatriz' WHERE Nome = 'Débora'"));
    EXPECT_TRUE(find(*table, QStringLiteral("alv")));
    EXPECT_EQ(currentName(*table), QStringLiteral("Álvaro"));
    EXPECT_TRUE(find(*table, QStringLiteral("BEA")));
    // Débora has become Beatriz, so a hit here would mean that the search still answered from the
    // key of the old name.
    EXPECT_FALSE(find(*table, QStringLiteral("Deb")));
    table->MoveFirst();
    EXPECT_EQ(viewNames(*table), (QStringList{"Álvaro", "Ângela", "Beatriz", "Carla", "Úrsula", "zé"}));
    EXPECT_EQ(table->fieldByName(QStringLiteral("telefone")).text(), QString());
    // The second contact is Ângela, whose phone was given at the insert; Álvaro before her had
    // none. The fields must follow the row and not keep the values of the last one.
    table->MoveBy(1);
    EXPECT_EQ(table->fieldByName(QStringLiteral("telefone")).text(), QStringLiteral("111"));
}

// Thousands of rows without a key while another program holds the file for
// writing, so that they cannot be repaired: placed all the same, and what
// that program commits next is placed at the next move; once it lets go,
// the next move repairs them.
TEST(ForeignRows, ThousandsArePlacedWhileAnotherProgramHoldsTheFile)
{
    PhoneBook book;
    book.add({QStringLiteral("Bruno"), QStringLiteral("Carla")});
    RawDb script(book.path());
    // One transaction around the 6000 inserts spares a commit for each of them.
    script.exec(QStringLiteral("BEGIN"));
    for (const QString& nome : shuffledNames(6000))
        script.insertForeign(nome);
    // The commit makes the rows visible, and BEGIN IMMEDIATE takes the write lock at once, where a
    // plain BEGIN would wait for the first write. The table opened next can read the rows but
    // cannot store their keys.
    script.exec(QStringLiteral("COMMIT; BEGIN IMMEDIATE"));
    auto table = book.open(4);
    EXPECT_EQ(viewNames(*table), (QStringList{"Bruno", "Carla", "Registro 0000", "Registro 0001"}));
    // The names run from 0000 to 5999, so the prefix covers 3000 to 3099 and the first of these is
    // expected.
    EXPECT_TRUE(find(*table, QStringLiteral("registro 30")));
    EXPECT_EQ(currentName(*table), QStringLiteral("Registro 3000"));

    script.insertForeign(QStringLiteral("Álvaro"));
    script.rename(QStringLiteral("Registro 5999"), QStringLiteral("Bianca"));
    // Commits the two changes and takes the lock back before the table is used again, so it has no
    // chance to repair anything in between.
    script.exec(QStringLiteral("COMMIT; BEGIN IMMEDIATE"));
    table->MoveFirst();
    EXPECT_EQ(viewNames(*table), (QStringList{"Álvaro", "Bianca", "Bruno", "Carla"}));
    EXPECT_TRUE(find(*table, QStringLiteral("alv")));
    table->MoveLast();
    // 5998 is last because 5999 now sorts among the names in B.
    EXPECT_EQ(currentName(*table), QStringLiteral("Registro 5998"));
    // The 6000 imported rows and Álvaro make 6001 without a key, so not one has been repaired so
    // far.
    EXPECT_GT(script.count(QStringLiteral("NomeChave IS NULL")), 6000);

    script.exec(QStringLiteral("COMMIT"));
    table->MoveFirst();
    // A single move after the commit has repaired all of them, and the order shown is the same as
    // while they were unrepaired.
    EXPECT_EQ(script.count(QStringLiteral("NomeChave IS NULL")), 0);
    EXPECT_EQ(viewNames(*table), (QStringList{"Álvaro", "Bianca", "Bruno", "Carla"}));
}

// Another program renames thousands of contacts in a row while it holds the
// file: the index still has them at their old names, where they are passed
// over (or, beyond a thousand, every contact is placed), and a change of
// letter case alone leaves a contact where it is. An export lists them in
// the same order.
TEST(ForeignRows, ThousandsRenamedInARowArePassedOverWhereTheyWere)
{
    for (const int renamed : {800, 6000}) {
        SCOPED_TRACE(renamed);
        // A thousand contacts keep the name Mara in both rounds; the number renamed lies once
        // below and once above the limit at which the way of placing them changes.
        const int total = renamed + 1000;
        PhoneBook book;
        book.add({QStringLiteral("Carla")});
        RawDb script(book.path());
        // The rows go in with correct keys, and both updates then leave the keys behind. substr
        // from the sixth character keeps the digits, so "Mara 0007" becomes "Ana 0007". Comparing
        // names as text picks the right rows because the numbers are padded to four digits.
        script.exec(QStringLiteral("BEGIN;"
                                   "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ")
                    + QString::number(total)
                    + QStringLiteral(") INSERT INTO Contatos (Nome, NomeChave) "
                                     "SELECT printf('Mara %04d', i), printf('mara %04d', i) FROM n;"
                                     "UPDATE Contatos SET Nome = 'Ana ' || substr(Nome, 6) "
                                     "WHERE Nome LIKE 'Mara %' AND Nome < printf('Mara %04d', ")
                    + QString::number(renamed)
                    + QStringLiteral(");"
                                     "UPDATE Contatos SET Nome = upper(Nome) WHERE Nome LIKE 'Mara %';"
                                     "COMMIT; BEGIN IMMEDIATE"));
        QStringList expected;
        for (int n = 0; n < total; ++n)
            expected << QString::fromLatin1(n < renamed ? "Ana %1" : "MARA %1").arg(n, 4, 10, QChar(u'0'));
        // Carla sorts after every Ana and before every MARA, so she belongs at the index equal to
        // the number renamed.
        expected.insert(renamed, QStringLiteral("Carla"));
        auto table = book.open(3);
        EXPECT_EQ(viewNames(*table), (QStringList{"Ana 0000", "Ana 0001", "Ana 0002"}));
        const QString last = expected.last();
        // With 800 renamed, the searches expect "MARA 0800", the first that kept its name, then
        // "Ana 0799", the last renamed, then Carla and the very last contact, "MARA 1799".
        const std::pair<QString, QString> searches[] = {{QStringLiteral("mara"), expected[renamed + 1]},
                                                        {expected[renamed - 1].toLower(), expected[renamed - 1]},
                                                        {QStringLiteral("car"), QStringLiteral("Carla")},
                                                        {last.toLower(), last}};
        for (const auto& [typed, found] : searches) {
            EXPECT_TRUE(find(*table, typed)) << typed.toStdString();
            EXPECT_EQ(currentName(*table), found) << typed.toStdString();
        }
        EXPECT_FALSE(find(*table, QStringLiteral("mara 0000")));  // its old name
        EXPECT_EQ(allNames(*table), expected);
        EXPECT_EQ(exportedNames(book), expected);
        table->MoveLast();
        // Exactly a thousand MARA rows follow Carla, so this one step passes over all of them and
        // must land on her.
        table->MoveBy(-1000);
        EXPECT_EQ(currentName(*table), QStringLiteral("Carla"));
        // Each generated row is listed once, those changed in letter case alone included: 1800 in
        // the first round and 7000 in the second. Carla was not touched.
        EXPECT_EQ(script.scalar(QStringLiteral("SELECT count(*) FROM ContatosReindexar")), QString::number(total));  // none repaired
        script.exec(QStringLiteral("COMMIT"));
    }
}

TEST(ForeignRows, CaseOnlyRenameByTheStoreKeepsItsKey)
{
    PhoneBook book;
    book.add({QStringLiteral("ana"), QStringLiteral("Bia")});
    auto table = book.open();
    table->StartEdit();
    table->field(1).setText(QStringLiteral("Ana"));
    table->WritePending();
    RawDb shell(book.path());
    // "ana" and "Ana" fold to the same key, so the stored key must be unchanged by the save.
    EXPECT_EQ(shell.scalar(QStringLiteral("SELECT NomeChave FROM Contatos WHERE Nome = 'Ana'")), QStringLiteral("ana"));
    EXPECT_EQ(shell.scalar(QStringLiteral("SELECT count(*) FROM ContatosReindexar")), QStringLiteral("0"));  // no repair left for later
    table->MoveFirst();
    // Checked again after a move, since moving is what sets off repairs elsewhere in these tests;
    // it must not have added an entry either.
    EXPECT_EQ(shell.scalar(QStringLiteral("SELECT count(*) FROM ContatosReindexar")), QStringLiteral("0"));
}
