// Import, export, backup and check, written once against the engine, on
// both engines: what goes in comes out in name order, a failed import
// leaves the book as it was, a backup is a phone book file with the same
// contacts and numbers that goes on numbering past them, and the check
// finds what another client broke. A new book carries its format version
// on either engine.
#include "PhoneBookFixture.h"
#include "StoreHelpers.h"
#include "transfer/Exporter.h"
#include "transfer/ImportError.h"
#include "transfer/Importer.h"
#include "transfer/Maintenance.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <sqlite3.h>

using namespace ardelo;
using namespace ardelo::test;

namespace {

class BulkJobs : public EngineTest {
protected:
    QString write(const QString& name, const QByteArray& content) const
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    static QByteArray exported(const PhoneBook& book, io::ExportFormat format)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        io::exportContacts(book.path(), book.path(), format, buffer);
        return buffer.data();
    }

    QTemporaryDir m_files;
};

ON_BOTH_ENGINES(BulkJobs);

const QByteArray kCards = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Érica Ângela\r\nTEL;TYPE=HOME:011 5555-0101\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:ana\r\nEMAIL:ana@example.com\r\nEND:VCARD\r\n";
const QByteArray kCsv = "\xEF\xBB\xBFID;Nome;Telefone;TelefoneComercial;Celular;Email\r\n;Bruno;;3333-4444;;\r\n";

TEST_P(BulkJobs, WhatIsImportedIsExportedInNameOrder)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Zé")});
    io::Importer importer(book.path(), book.path(), QString());
    const io::ImportSummary summary = importer.run({write(QStringLiteral("c.vcf"), kCards), write(QStringLiteral("c.csv"), kCsv)});
    EXPECT_EQ(summary.imported, 3);
    EXPECT_EQ(book.count(), 4);

    const QList<QByteArray> lines = exported(book, io::ExportFormat::Csv).split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], "\xEF\xBB\xBFID;Nome;Telefone;TelefoneComercial;Celular;Email\r");
    QStringList names;
    for (qsizetype line = 1; line < lines.size(); ++line)
        if (!lines[line].isEmpty())
            names << QString::fromUtf8(lines[line].split(';').value(1));
    EXPECT_EQ(names, (QStringList{QStringLiteral("ana"), QStringLiteral("Bruno"), QStringLiteral("Érica Ângela"), QStringLiteral("Zé")}));
    EXPECT_TRUE(lines[3].contains(";011 5555-0101;")) << lines[3].toStdString();

    const QByteArray cards = exported(book, io::ExportFormat::VCard);
    EXPECT_EQ(cards.count("BEGIN:VCARD\r\n"), 4);
    EXPECT_TRUE(cards.contains("TEL;TYPE=WORK,VOICE:3333-4444\r\n"));
}

TEST_P(BulkJobs, AFailedOrCancelledImportLeavesTheBookAsItWas)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana")});
    const QString cards = write(QStringLiteral("c.vcf"), kCards);
    io::Importer importer(book.path(), book.path(), QString());
    // A second file that is not there: the first one's contacts go too.
    EXPECT_THROW(importer.run({cards, m_files.filePath(QStringLiteral("falta.vcf"))}), io::ImportError);
    EXPECT_EQ(book.count(), 1);
    EXPECT_THROW(importer.run({cards}, [](double) { return false; }), io::ImportCancelled);
    EXPECT_EQ(book.count(), 1);
}

TEST_P(BulkJobs, ABackupIsAFileWithTheSameContactsAndNumbersThatNumbersOnPastThem)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla")});
    {
        auto table = book.open();
        table->MoveLast();
        ASSERT_EQ(table->field(1).text(), QStringLiteral("Carla"));
        table->DeleteCurrent();
    }
    const QString copy = m_files.filePath(QStringLiteral("copia.db"));
    io::backupPhoneBook(book.path(), book.path(), copy);
    EXPECT_THROW(io::backupPhoneBook(book.path(), book.path(), copy), EngineError);

    ContactTable table;
    table.setObjectName(QStringLiteral("Table1"));
    table.setTableName(copy);
    table.open();
    ASSERT_FALSE(table.isReadOnly());
    QStringList seen;
    table.MoveFirst();
    for (;;) {
        seen << table.field(0).text() + QLatin1Char(' ') + table.field(1).text();
        if (table.atLast())
            break;
        table.MoveBy(1);
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1 Ana"), QStringLiteral("2 Bruno")}));
    // Carla's number was given out: the copy never gives it again.
    table.AppendBlank();
    table.field(1).setText(QStringLiteral("Davi"));
    table.WritePending();
    EXPECT_EQ(table.field(0).text(), QStringLiteral("4"));
}

// The names of the phone book's contacts at `path`, in name order.
QStringList namesIn(const QString& path)
{
    auto table = openTable(path);
    QStringList names;
    if (table->rowCount() == 0)
        return names;
    table->MoveFirst();
    for (;;) {
        names << table->field(1).text();
        if (table->atLast())
            return names;
        table->MoveBy(1);
    }
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An earlier copy, its last contact still in a log that nobody emptied
// into it (its program was killed): whatever of it is left beside the new
// copy would be read as part of it.
void makeEarlierCopy(const QString& path)
{
    schema::createPhoneBook(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; INSERT INTO Contatos (Nome, NomeChave) VALUES ('Velho', 'velho')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
}

// A copy over an earlier one replaces it only when asked, and whole: the
// earlier copy's log goes with it, nothing is left under a hidden name.
TEST_P(BulkJobs, ABackupReplacesAnEarlierCopyOnlyWhenAskedAndWhole)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana"), QStringLiteral("Bruno")});
    const QString copy = m_files.filePath(QStringLiteral("copia.db"));
    makeEarlierCopy(copy);
    const QByteArray earlier = fileBytes(copy);
    EXPECT_THROW(io::backupPhoneBook(book.path(), book.path(), copy), EngineError);
    EXPECT_EQ(fileBytes(copy), earlier);
    ASSERT_TRUE(QFile::exists(copy + QStringLiteral("-wal")));

    io::backupPhoneBook(book.path(), book.path(), copy, io::ExistingCopy::Replaced);
    EXPECT_EQ(namesIn(copy), (QStringList{QStringLiteral("Ana"), QStringLiteral("Bruno")}));
    EXPECT_EQ(QDir(m_files.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("copia.db")});
}

// What is never replaced, and says why: the phone book being copied (by
// any name), a copy another program has open (an Ardelo holding it, the
// mark of a shared drive), what is not a file. It stays as it was.
TEST(BackupOverAFile, RefusesTheBookItselfAndACopyInUse)
{
    PhoneBook book;
    book.add({QStringLiteral("Ana")});
    QTemporaryDir files;
    const QString copy = files.filePath(QStringLiteral("copia.db"));
    makeEarlierCopy(copy);
    const QByteArray earlier = fileBytes(copy);
    const QString link = files.filePath(QStringLiteral("atalho.db"));
    ASSERT_TRUE(QFile::link(book.path(), link));
    const auto refusal = [&](const QString& target) {
        try {
            io::backupPhoneBook(book.path(), book.path(), target, io::ExistingCopy::Replaced);
        } catch (const EngineError& error) {
            EXPECT_EQ(error.fault(), EngineFault::Refused) << error.message().toStdString();
            return error.message();
        }
        return QString();
    };
    EXPECT_TRUE(refusal(book.path()).contains(QStringLiteral("it is the phone book being copied")));
    EXPECT_TRUE(refusal(link).contains(QStringLiteral("it is the phone book being copied")));
    EXPECT_TRUE(refusal(files.path()).contains(QStringLiteral("is not a regular file")));
    EXPECT_EQ(namesIn(book.path()), QStringList{QStringLiteral("Ana")});

    const QString inUse = QStringLiteral("another program has it open");
    {
        QFile mark(copy + QStringLiteral("-em-uso"));
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.close();
        EXPECT_TRUE(refusal(copy).contains(inUse));
        mark.remove();
    }
    {
        // Another Ardelo with the copy open, editing its contact.
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), copy, QStringLiteral("Velho")});
        ASSERT_TRUE(holder.waitForReadyRead(30000));
        ASSERT_EQ(holder.readLine().trimmed(), "locked");
        EXPECT_TRUE(refusal(copy).contains(inUse));
        holder.kill();
        holder.waitForFinished();
    }
    EXPECT_EQ(fileBytes(copy), earlier);
    EXPECT_EQ(QDir(files.path()).entryList({QStringLiteral(".*.db.*")}, QDir::Files | QDir::Hidden), QStringList());
    // Once it is closed (here: killed, its log left behind), it is replaced.
    io::backupPhoneBook(book.path(), book.path(), copy, io::ExistingCopy::Replaced);
    EXPECT_EQ(namesIn(copy), QStringList{QStringLiteral("Ana")});
}

TEST_P(BulkJobs, TheCheckCountsASoundBookAndFindsAKeyAnotherClientBroke)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana"), QStringLiteral("Bruno")});
    const CheckReport sound = io::checkPhoneBook(book.path(), book.path());
    EXPECT_TRUE(sound.sound()) << sound.problems.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(sound.contacts, 2);

    book.otherClient()->exec(QStringLiteral("UPDATE \"Contatos\" SET \"NomeChave\" = 'zzz' WHERE \"Nome\" = 'Ana'"));
    const CheckReport broken = io::checkPhoneBook(book.path(), book.path());
    EXPECT_FALSE(broken.sound());
    EXPECT_TRUE(broken.problems.join(QStringLiteral("; ")).contains(QStringLiteral("contacts with a wrong name key (NomeChave): 1")))
        << broken.problems.join(QStringLiteral("; ")).toStdString();
}

} // namespace

namespace {

using FormatVersion = EngineTest;
ON_BOTH_ENGINES(FormatVersion);

TEST_P(FormatVersion, ANewBookCarriesIt)
{
    PhoneBook book(engine());
    const QString version = book.otherClient()->scalar(engine() == Engine::File
                                                           ? QStringLiteral("PRAGMA user_version")
                                                           : QStringLiteral("SELECT \"Versao\" FROM \"ContatosFormato\""));
    EXPECT_EQ(version, QStringLiteral("1"));
}

} // namespace
