// Ardelo started where banco.db is the earlier release's Paradox table: the
// offer to convert it, answered through the message box seam, on real
// tables written with pxlib.
#include "Application.h"
#include "FatMount.h"
#include "IoHelpers.h"
#include "MessageBoxRecorder.h"
#include "ParadoxOffer.h"
#include "ParadoxTable.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using ardelo::Application;
using ardelo::test::MessageBoxRecorder;
using Answer = ardelo::MessageBox::Answer;
using namespace ardelo::test;

namespace {

// IDs 7 and 3 are neither consecutive nor ascending, so a conversion that numbered the contacts
// afresh from 1 would not match the dumps below. The empty cells and the accented name go through
// the conversion too.
const QList<QStringList> kRows = {
    {"7", "Zélia Gonçalves", "1133334444", "", "11987654321", "zelia@example.com"},
    {"3", "Ana", "", "(11) 4000-1000", "", ""},
};

class ParadoxOffer : public ::testing::Test {
protected:
    // An ASSERT inside writeParadoxTable would only return from that helper, hence the
    // HasFatalFailure check: without it the setup would go on with a half-written table. The bytes
    // are read before any offer runs, as the reference for "unchanged".
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        writeParadoxTable(table, ParadoxTableLayout(), kRows);
        ASSERT_FALSE(HasFatalFailure());
        original = readAll(table);
    }

    // True covers a declined offer, a finished conversion and a book with nothing to convert;
    // false means the conversion failed. Passing another helper program lets a test make the
    // conversion fail.
    bool offer(const QString& helper = QStringLiteral(ARDELO_PARADOX))
    {
        return ardelo::offerParadoxConversion(*Application::instance(), table, helper);
    }

    // Sorted by name, so the expected lists must follow that order: '-' sorts before '.', which
    // puts banco-paradox-2.db ahead of banco-paradox.db, and both ahead of banco.db.
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir folder;
    // Built from folder, so it must stay declared after it. Not const, because the FAT test points
    // it at another drive.
    QString table = folder.filePath(QStringLiteral("banco.db"));
    QByteArray original;
    MessageBoxRecorder boxes;
};

TEST_F(ParadoxOffer, DeclinedLeavesTheTableAsItWas)
{
    boxes.answerWith(Answer::No);
    EXPECT_TRUE(offer());
    // Stops the test here if no box was shown, since the next lines index into the calls.
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].text.startsWith(
        QStringLiteral("\"banco.db\" is a Paradox table from an earlier release of Ardelo. Convert it into a phone book now?")));
    EXPECT_EQ(boxes.calls()[0].flags, ardelo::MessageBox::YesNo | ardelo::MessageBox::Question);
    EXPECT_EQ(readAll(table), original);
    EXPECT_EQ(files(), QStringList{"banco.db"});
}

// The contacts keep their numbers in the new book, the table keeps its bytes
// under a name no earlier conversion holds.
TEST_F(ParadoxOffer, AcceptedConvertsAndKeepsTheTableBesideTheNewBook)
{
    const QByteArray earlier = "an earlier conversion's table";
    // Occupies the first name the conversion would choose, so the table has to go to
    // banco-paradox-2.db and this file must survive with its own bytes.
    QFile kept(folder.filePath(QStringLiteral("banco-paradox.db")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly) && kept.write(earlier) == earlier.size());
    kept.close();

    boxes.answerWith(Answer::Yes);
    EXPECT_TRUE(offer());
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(boxes.calls()[1].text, QStringLiteral("Contacts imported: 2.\nContacts that kept their number (ID) from the Paradox table: 2.\n"
                                                    "The Paradox table was kept as \"banco-paradox-2.db\"."));
    EXPECT_EQ(boxes.calls()[1].flags, ardelo::MessageBox::Information);
    EXPECT_EQ(files(), (QStringList{"banco-paradox-2.db", "banco-paradox.db", "banco.db"}));
    EXPECT_EQ(readAll(folder.filePath(QStringLiteral("banco-paradox-2.db"))), original);
    EXPECT_EQ(readAll(folder.filePath(QStringLiteral("banco-paradox.db"))), earlier);
    const QString dump = dumpBook(table);
    // The expected text ends at the bar before NomeChave, so the key itself is not compared. In
    // the line for ID 3, the three closing bars enclose the empty Celular and Email.
    EXPECT_TRUE(dump.contains(QStringLiteral("7|Zélia Gonçalves|1133334444||11987654321|zelia@example.com|"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("3|Ana||(11) 4000-1000|||"))) << dump.toStdString();

    // Started again on the converted book: nothing more to offer.
    boxes.clear();
    EXPECT_TRUE(offer());
    EXPECT_TRUE(boxes.calls().empty());
}

// On a FAT drive (a USB stick from the old computer), which has no hard
// links, the table is moved aside instead, never over another file.
TEST_F(ParadoxOffer, OnADriveWithoutHardLinksTheTableIsMovedAsideWhole)
{
    FatMount fat;
    if (!fat.skipReason().empty())
        GTEST_SKIP() << fat.skipReason();
    // From here offer() works on the FAT copy. The source below is spelled out again from folder
    // because table no longer names it; the copy has the same bytes, so original still serves for
    // comparison.
    table = fat.path() + QStringLiteral("/banco.db");
    ASSERT_TRUE(QFile::copy(folder.filePath(QStringLiteral("banco.db")), table));

    boxes.answerWith(Answer::Yes);
    EXPECT_TRUE(offer());
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(boxes.calls()[1].flags, ardelo::MessageBox::Information) << boxes.calls()[1].text.toStdString();
    EXPECT_EQ(QDir(fat.path()).entryList(QDir::Files, QDir::Name), (QStringList{"banco-paradox.db", "banco.db"}));
    EXPECT_EQ(readAll(fat.path() + QStringLiteral("/banco-paradox.db")), original);
    EXPECT_TRUE(dumpBook(table).contains(QStringLiteral("3|Ana||(11) 4000-1000|||"))) << dumpBook(table).toStdString();
}

TEST_F(ParadoxOffer, AFailedConversionSaysWhyAndLeavesTheTableAsItWas)
{
    const QString crashing = folder.filePath(QStringLiteral("leitor-que-cai"));
    QFile script(crashing);
    // The shell sends SIGSEGV to its own process, so the helper dies by a signal instead of
    // returning an exit code.
    ASSERT_TRUE(script.open(QIODevice::WriteOnly) && script.write("#!/bin/sh\nkill -SEGV $$\n") > 0);
    script.close();
    // Running the script takes both rights: execute to start it, read so that the shell can load
    // its text.
    QFile::setPermissions(crashing, QFile::ReadOwner | QFile::ExeOwner);

    boxes.answerWith(Answer::Yes);
    EXPECT_FALSE(offer(crashing));
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_TRUE(boxes.calls()[1].text.startsWith(table + QStringLiteral(": the Paradox table is damaged")))
        << boxes.calls()[1].text.toStdString();
    EXPECT_EQ(boxes.calls()[1].flags, ardelo::MessageBox::Critical);
    EXPECT_EQ(readAll(table), original);
    // Besides the table only the script itself may remain: no partly built book and no kept copy.
    EXPECT_EQ(files(), (QStringList{"banco.db", "leitor-que-cai"}));
}

} // namespace
