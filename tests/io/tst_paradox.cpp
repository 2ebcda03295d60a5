// The earlier release's banco.db: Paradox tables written with pxlib here,
// read through the ardelo-paradox process.
#include "IoHelpers.h"
#include "ParadoxTable.h"

#include "table/ContactTable.h"
#include "engine/Error.h"
#include "transfer/FileKind.h"
#include "transfer/ImportError.h"
#include "transfer/Importer.h"

#include <QDir>
#include <QFile>

extern "C" {
#include <paradox.h>
}

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ardelo;
using namespace ardelo::test;

namespace {

const QList<QStringList> kRows = {
    {"7", "Zélia Gonçalves", "1133334444", "", "11987654321", "zelia@example.com"},
    {"3", "Ana", "", "(11) 4000-1000", "", ""},
    {"12", "João D'Ávila", "", "", "", ""},
};

io::ImportSummary importInto(const QString& book, const QStringList& files)
{
    return io::Importer(book, QStringLiteral("banco.db"), QStringLiteral(ARDELO_PARADOX)).run(files);
}

struct TableCase {
    const char* name;
    int version;
    int codePage;
    bool keyed;
    QByteArray password;
};

class ParadoxTables : public ::testing::TestWithParam<TableCase> {};

// Every kind of table keeps its IDs in an empty book and decodes its code
// page; the user's files (the table and its .PX) keep their bytes and mode,
// even read-only ones.
TEST_P(ParadoxTables, ImportWithTheirIdsAndLeaveTheTableAsItWas)
{
    const TableCase& c = GetParam();
    Workspace workspace;
    const QString table = workspace.path(QStringLiteral("BANCO.DB"));
    ParadoxTableLayout layout;
    layout.version = c.version;
    layout.codePage = c.codePage;
    layout.keyed = c.keyed;
    layout.password = c.password;
    writeParadoxTable(table, layout, kRows);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_EQ(io::detectFileKind(table), io::FileKind::Paradox);
    const QString index = workspace.path(QStringLiteral("BANCO.PX"));
    ASSERT_EQ(QFile::exists(index), c.keyed);
    QFile::setPermissions(table, QFile::ReadOwner | QFile::ReadGroup);
    struct stat before {};
    ::stat(QFile::encodeName(table).constData(), &before);
    const QByteArray bytes = readAll(table);
    const QByteArray indexBytes = c.keyed ? readAll(index) : QByteArray();

    const QString book = workspace.book();
    const io::ImportSummary summary = importInto(book, {table});
    EXPECT_EQ(summary.imported, 3);
    EXPECT_EQ(summary.idsKept, 3);
    const QString dump = dumpBook(book);
    EXPECT_TRUE(dump.contains(QStringLiteral("7|Zélia Gonçalves|1133334444||11987654321|zelia@example.com|zelia goncalves"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("3|Ana||(11) 4000-1000|||ana"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("12|João D'Ávila|"))) << dump.toStdString();
    EXPECT_TRUE(dump.endsWith(QStringLiteral("sequence: Contatos=12"))) << dump.toStdString();

    struct stat after {};
    ::stat(QFile::encodeName(table).constData(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(readAll(table), bytes);
    if (c.keyed) {
        EXPECT_EQ(readAll(index), indexBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Import, ParadoxTables,
                         ::testing::Values(TableCase{"version7_cp1252", 70, 1252, false, {}},
                                           TableCase{"version5_cp850", 50, 850, false, {}},
                                           TableCase{"keyed_with_px", 70, 850, true, {}},
                                           TableCase{"encrypted", 70, 1252, false, "segredo"},
                                           TableCase{"portuguese_dos_cp860", 50, 860, false, {}}),
                         [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// Into a book that has (or had) contacts, the table's contacts get new IDs;
// numbers the table repeats or leaves empty are given the next free ones;
// the next contact continues after the table's highest ID.
TEST(ParadoxIds, NewIdsUnlessTheBookNeverHadAny)
{
    Workspace workspace;
    const QString table = workspace.path(QStringLiteral("banco-antigo.db"));
    writeParadoxTable(table, ParadoxTableLayout(), {{"5", "Um"}, {"5", "Repetido"}, {"", "Sem Número"}, {"9", "Nove"}});
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    const QString empty = workspace.book(QStringLiteral("vazio.db"));
    EXPECT_EQ(importInto(empty, {table}).idsKept, 2);
    EXPECT_EQ(dumpBook(empty).split(QLatin1Char('\n')),
              QStringList({"5|Um|||||um", "6|Repetido|||||repetido", "7|Sem Número|||||sem numero", "9|Nove|||||nove",
                           "sequence: Contatos=9"}));

    const QString used = workspace.book(QStringLiteral("usado.db"));
    addRaw(used, {"Apagado"});
    execSql(used, QStringLiteral("DELETE FROM Contatos"));
    EXPECT_EQ(importInto(used, {table}).idsKept, 0);
    EXPECT_EQ(dumpBook(used).split(QLatin1Char('\n')).first(), QStringLiteral("2|Um|||||um"));
}

// Columns are bound by name ignoring case, in any order, among others; a
// table that lacks one, or has one of another kind, is not a phone book.
TEST(ParadoxBinding, ByNameIgnoringCaseWithClearErrors)
{
    Workspace workspace;
    ParadoxTableLayout shuffled;
    shuffled.fields = {{"EMAIL", pxfAlpha, 40}, {"Obs", pxfAlpha, 20},      {"nome", pxfAlpha, 30},
                       {"CELULAR", pxfAlpha, 15}, {"id", pxfLong, 4},       {"telefonecomercial", pxfAlpha, 15},
                       {"Telefone", pxfAlpha, 15}};
    const QString table = workspace.path(QStringLiteral("outra.db"));
    writeParadoxTable(table, shuffled, {{"e@example.com", "x", "Eva", "119", "42", "113", "112"}});
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const QString book = workspace.book();
    importInto(book, {table});
    EXPECT_EQ(dumpBook(book).split(QLatin1Char('\n')).first(), QStringLiteral("42|Eva|112|113|119|e@example.com|eva"));

    struct Broken {
        QList<ParadoxField> fields;
        QString error;
    };
    QList<ParadoxField> noPhone = ParadoxTableLayout::phoneBookFields();
    noPhone.removeAt(2);
    QList<ParadoxField> numericName = ParadoxTableLayout::phoneBookFields();
    numericName[1] = {"Nome", pxfLong, 4};
    const QList<Broken> broken = {
        {noPhone, QStringLiteral("not a phone book: the field 'Telefone' is missing")},
        {{{"Codigo", pxfAutoInc, 4}, {"Produto", pxfAlpha, 30}}, QStringLiteral("not a phone book: the field 'ID' is missing")},
        {numericName, QStringLiteral("not a phone book: the field 'Nome' is of type Long")},
    };
    for (const Broken& b : broken) {
        ParadoxTableLayout layout;
        layout.fields = b.fields;
        const QString path = workspace.path(QStringLiteral("estoque.db"));
        QFile::remove(path);
        writeParadoxTable(path, layout, {});
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        try {
            importInto(book, {path});
            ADD_FAILURE() << "no error for " << b.error.toStdString();
        } catch (const io::ImportError& error) {
            EXPECT_EQ(error.message(), path + QStringLiteral(": ") + b.error);
        }
    }
}

// A table that makes the reading process die (a crash, an abort) ends in an
// error here, never in a crash of the importing program, and changes nothing.
TEST(ParadoxSafety, AReaderThatDiesIsAnErrorNotACrash)
{
    Workspace workspace;
    const QString table = workspace.path(QStringLiteral("banco.db"));
    writeParadoxTable(table, ParadoxTableLayout(), kRows);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const QString book = workspace.book(QStringLiteral("novo.db"));
    addRaw(book, {"Já Estava"});
    const QString before = dumpBook(book);

    const QString crashing = workspace.write(QStringLiteral("crashing-reader"), "#!/bin/sh\nkill -SEGV $$\n");
    QFile::setPermissions(crashing, QFile::ReadOwner | QFile::ExeOwner);
    try {
        io::Importer(book, QStringLiteral("novo.db"), crashing).run({table});
        FAIL() << "no error";
    } catch (const io::ImportError& error) {
        EXPECT_TRUE(error.message().startsWith(table + QStringLiteral(": the Paradox table is damaged: its reader ended with signal 11")))
            << error.what();
    }
    EXPECT_EQ(dumpBook(book), before);

    // Damaged for real: the header says a size its blocks do not have.
    QByteArray damaged = readAll(table);
    for (int at = 0x58; at < 0x200; ++at)
        damaged[at] = char(0xA5);
    const QString bad = workspace.write(QStringLiteral("danificado.db"), damaged);
    try {
        importInto(book, {bad});
    } catch (const io::ImportError& error) {
        EXPECT_TRUE(error.message().startsWith(bad + QStringLiteral(": "))) << error.what();
    }
    EXPECT_EQ(dumpBook(book), before);
}

// A header whose count of records was lost (0) or overwritten (all ones)
// while the blocks still hold the records: they are read by the blocks,
// never "No contacts imported."
TEST(ParadoxSafety, ADamagedRecordCountIsReadByTheBlocks)
{
    struct Damage {
        const char* name;
        quint32 count;
        bool keyed;
        QByteArray password;
    };
    const Damage damages[] = {
        {"zero", 0, false, {}},
        {"all ones", 0xFFFFFFFF, false, {}},
        {"zero, keyed", 0, true, {}},
        {"all ones, encrypted", 0xFFFFFFFF, false, "segredo"},
    };
    // Enough records for many blocks.
    QList<QStringList> rows;
    for (int i = 1; i <= 300; ++i)
        rows.append({QString::number(i), QStringLiteral("Contato %1").arg(i), QString::number(1100000000 + i)});
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        Workspace workspace;
        const QString table = workspace.path(QStringLiteral("BANCO.DB"));
        ParadoxTableLayout layout;
        layout.keyed = damage.keyed;
        layout.password = damage.password;
        writeParadoxTable(table, layout, rows);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        QByteArray bytes = readAll(table);
        // The count of records: four bytes, little-endian, at 6.
        for (int i = 0; i < 4; ++i)
            bytes[6 + i] = char((damage.count >> (8 * i)) & 0xFF);
        workspace.write(QStringLiteral("BANCO.DB"), bytes);
        const QString book = workspace.book();
        io::ImportSummary summary;
        try {
            summary = importInto(book, {table});
        } catch (const Error& error) {
            FAIL() << error.what();
        }
        EXPECT_EQ(summary.imported, 300);
        const QList<Contact> contacts = contactsOf(book);
        ASSERT_EQ(contacts.size(), 300);
        EXPECT_TRUE(contacts.contains(Contact({"Contato 300", "1100000300", "", "", ""})));
    }
}

} // namespace

namespace {

// Ardelo started on the earlier release's banco.db says what the file is
// and how to convert it, and leaves it alone.
TEST(ParadoxAtStartUp, OpeningSaysHowToConvert)
{
    Workspace workspace;
    const QString table = workspace.path(QStringLiteral("banco.db"));
    writeParadoxTable(table, ParadoxTableLayout(), kRows);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const QByteArray bytes = readAll(table);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(workspace.path(QString()));
    ContactTable contacts;
    try {
        contacts.open();
        ADD_FAILURE() << "opened";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Cannot open file \"banco.db\": it is a Paradox table from an earlier release of Ardelo. "
                                                  "Convert it into a new phone book with \"ardelo-banco import banco.db --into novo.db\" "
                                                  "and put novo.db in its place."));
    }
    QDir::setCurrent(previous);
    EXPECT_FALSE(contacts.isOpen());
    EXPECT_EQ(readAll(table), bytes);
    EXPECT_EQ(QDir(workspace.path(QString())).entryList(QDir::Files), QStringList{"banco.db"});
}

} // namespace
