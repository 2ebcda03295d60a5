/*
 * Copies a phone book into a new file and checks one for faults; a book that names a server is
 * passed to the server's own versions of both. backupPhoneBook uses SQLite's online backup, then
 * verifies the copy and syncs it to disk, removing it if the copying or verifying fails.
 * checkPhoneBook collects its findings in a CheckReport, with RowFaults counting faulty rows until
 * they are turned into sentences, so that one report can name several problems.
 */
#include "Maintenance.h"

#include "BookAccess.h"
#include "Error.h"
#include "FileSystem.h"
#include "PhoneBookFormat.h"
#include "Schema.h"
#include "ServerMaintenance.h"
#include "Sqlite.h"
#include "UserText.h"

#include <QFile>
#include <QThread>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ardelo::io {

namespace {

} // namespace

void backupPhoneBook(const QString& book, const QString& bookLabel, const QString& copy)
{
    const QByteArray native = QFile::encodeName(copy);
    struct stat existing {};
    // lstat does not follow links, so even a dangling symbolic link counts as existing. Standing
    // before the server branch, the test covers both kinds of book.
    if (::lstat(native.constData(), &existing) == 0)
        throw EngineError(UserText::alreadyExists(copy), EEXIST);
    // A link's own file holds only the server's address: what is worth a
    // copy is the phone book it opens.
    if (const std::optional<QString> server = serverNamedBy(book))
        return backupServerPhoneBook(*server, copy);
    // Opened before the copy is created, so a book that cannot be opened leaves no empty file
    // behind.
    const auto source = openBookForReading(book, bookLabel);
    // O_EXCL: a file that appeared meanwhile is not ours to overwrite.
    ::close(files::createNewFile(copy, 0600));
    try {
        sqlite::Connection target(copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, copy);
        sqlite3_backup* backup = sqlite3_backup_init(target.handle(), "main", source->handle(), "main");
        // A failed init leaves its error on the destination connection, so it is read from there.
        if (backup == nullptr)
            target.raise(sqlite3_errcode(target.handle()));
        int rc;
        // All pages in one step: one read transaction on the source, so the
        // copy is one moment of it. A writer holding the lock makes it wait.
        for (int attempt = 0;; ++attempt) {
            rc = sqlite3_backup_step(backup, -1);
            // Gives up after 100 pauses of 50 ms, about five seconds besides the time spent in the
            // steps; the busy code is then raised below.
            if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || attempt >= 100)
                break;
            QThread::msleep(50);
        }
        // Finished before either result is judged, since both raises throw and would leave the
        // backup open. A failed step is reported against the source, a failed finish against the
        // copy.
        const int finished = sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            sqlite::raise(source->handle(), rc, bookLabel);
        if (finished != SQLITE_OK)
            target.raise(finished);
        {
            sqlite::Query journal = target.query("PRAGMA journal_mode=WAL");
            journal.step();
        }
        target.execute("PRAGMA synchronous=FULL");
        schema::verify(target, QStringLiteral("Table1"));
        // Durable before we say it is done.
        {
            // Moves the log's pages into the main file and empties the log, so that syncing the
            // main file afterwards covers the whole copy.
            sqlite::Query checkpoint = target.query("PRAGMA wal_checkpoint(TRUNCATE)");
            checkpoint.step();
        }
    } catch (...) {
        // `target` belongs to the try block, so its connection is already closed when the files
        // are removed.
        files::removeWithJournals(copy);
        throw;
    }
    files::syncToDisk(copy);
}

QString CheckReport::text(const QString& bookLabel) const
{
    if (sound()) {
        QString verdict = QStringLiteral("%1: íntegro, %2 contatos.").arg(bookLabel).arg(contacts);
        if (awaitingKeys > 0)
            verdict += QStringLiteral(" %1 gravados por outro programa terão a chave de busca refeita pelo Ardelo.").arg(awaitingKeys);
        return verdict;
    }
    return QStringLiteral("%1: com problemas: %2").arg(bookLabel, problems.join(QStringLiteral("; ")));
}

// A count of zero adds no sentence, so rows without faults leave the list as it was.
void RowFaults::appendTo(QStringList& problems) const
{
    if (idsOutOfRange > 0)
        problems.append(QStringLiteral("%1 contatos com número (ID) fora da faixa").arg(idsOutOfRange));
    if (idsRepeated > 0)
        problems.append(QStringLiteral("%1 contatos com número (ID) repetido").arg(idsRepeated));
    if (withoutName > 0)
        problems.append(QStringLiteral("%1 contatos sem nome").arg(withoutName));
    if (wrongKeys > 0)
        problems.append(QStringLiteral("%1 contatos com a chave de busca (NomeChave) errada").arg(wrongKeys));
}

CheckReport checkPhoneBook(const QString& book, const QString& bookLabel)
{
    if (const std::optional<QString> server = serverNamedBy(book))
        return checkServerPhoneBook(*server);
    CheckReport report;
    std::unique_ptr<sqlite::Connection> connection;
    try {
        connection = openBookForReading(book, bookLabel);
    } catch (const DatabaseError& error) {
        report.problems.append(error.message());
        return report;
    } catch (const EngineError& error) {
        // The low byte of an extended code is its primary code: 526, SQLITE_CANTOPEN_ISDIR,
        // becomes 14, SQLITE_CANTOPEN. A file that cannot be opened is the caller's error; other
        // failures are findings about the book.
        if ((error.engineCode() & 0xff) == SQLITE_CANTOPEN)
            throw;
        report.problems.append(error.message());
        return report;
    }
    sqlite::ReadTransaction snapshot(*connection);
    try {
        // Stops after 20 faults; a file without any answers with the single row "ok".
        sqlite::Query integrity = connection->query("PRAGMA integrity_check(20)");
        while (integrity.step()) {
            const QString line = integrity.text(0);
            if (line != QLatin1String("ok"))
                report.problems.append(line);
        }
        // Rows read from a damaged file would prove little, so the contacts stay uncounted.
        if (!report.problems.isEmpty())
            return report;
        {
            sqlite::Query awaiting = connection->query("SELECT count(*) FROM ContatosReindexar");
            report.awaitingKeys = awaiting.step() ? awaiting.integer(0) : 0;
        }
        RowFaults faults;
        // The left join keeps contacts that are not in ContatosReindexar; the fourth column is 1
        // for those that are.
        sqlite::Query rows = connection->query(
            "SELECT c.ID, c.Nome, c.NomeChave, r.ID IS NOT NULL FROM Contatos c "
            "LEFT JOIN ContatosReindexar r ON r.ID = c.ID");
        while (rows.step()) {
            ++report.contacts;
            const qint64 id = rows.integer(0);
            if (id < 1 || id > 2147483647)
                ++faults.idsOutOfRange;
            const QString nome = rows.text(1);
            if (nome.isEmpty())
                ++faults.withoutName;
            const bool awaiting = rows.integer(3) != 0;
            // A contact waiting for its key to be rebuilt may hold an outdated one, so only the
            // others are compared. A NULL key counts as wrong.
            if (!awaiting && (rows.isNull(2) || rows.utf8(2) != schema::foldedKey(nome).toUtf8()))
                ++faults.wrongKeys;
        }
        // Reached only when every row was read. An error midway is reported by itself, without the
        // faults counted until then.
        faults.appendTo(report.problems);
    } catch (const EngineError& error) {
        report.problems.append(error.message());
    }
    return report;
}

} // namespace ardelo::io
