#include "Importer.h"

#include "BookAccess.h"
#include "ContactStore.h"
#include "CsvReader.h"
#include "Field.h"
#include "FileKind.h"
#include "ImportError.h"
#include "ParadoxReader.h"
#include "PhoneBookFormat.h"
#include "Schema.h"
#include "Sqlite.h"
#include "VCardReader.h"
#include "pg/Pq.h"
#include "UserText.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <vector>

namespace ardelo::io {

namespace {

constexpr int kBusyTimeoutMs = 2500;
constexpr int kProgressEvery = 4096;

constexpr const char* kInsert =
    "INSERT INTO Contatos (ID, Nome, Telefone, TelefoneComercial, Celular, Email, NomeChave) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// An empty book that never gave out a number: a Paradox table's own numbers
// may be kept there without reusing any. On a server, the same for a phone
// book file's numbers (restoring a backup), where the role may also set the
// identity past them.
constexpr const char* kNeverUsed =
    "SELECT NOT EXISTS (SELECT 1 FROM Contatos) "
    "AND NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'Contatos' AND seq > 0)";
constexpr const char* kServerNeverUsed =
    "SELECT CASE WHEN has_sequence_privilege(s, 'SELECT') AND has_sequence_privilege(s, 'UPDATE') "
    "THEN pg_sequence_last_value(s) IS NULL AND NOT EXISTS (SELECT 1 FROM \"Contatos\") ELSE false END "
    "FROM (SELECT pg_get_serial_sequence('\"Contatos\"', 'ID')::regclass AS s) AS identity_sequence";
constexpr const char* kServerSetIdentity = "SELECT setval(pg_get_serial_sequence('\"Contatos\"', 'ID'), $1)";

// The contacts of a phone book file, in ID order, read a thousand at a
// time: what moves a file's phone book to a server.
class PhoneBookReader final : public ContactReader {
public:
    PhoneBookReader(const QString& path, const QString& label)
        : m_connection(openBookForReading(path, label))
    {
        sqlite::Query count = m_connection->query("SELECT count(*) FROM Contatos");
        m_total = count.step() ? count.integer(0) : 0;
    }

    // The highest number the file gave out, its contacts' or deleted ones'.
    qint64 lastNumber()
    {
        sqlite::Query counter = m_connection->query(
            "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'Contatos'), 0), "
            "coalesce((SELECT max(ID) FROM Contatos), 0))");
        return counter.step() ? counter.integer(0) : 0;
    }

    bool next(SourceContact& contact) override
    {
        if (m_next == m_rows.size()) {
            m_rows.clear();
            m_next = 0;
            sqlite::Query query = m_connection->query(
                "SELECT ID, Nome, Telefone, TelefoneComercial, Celular, Email FROM Contatos WHERE ID > ?1 ORDER BY ID LIMIT 1000");
            query.bind(1, m_lastId);
            while (query.step()) {
                SourceContact row;
                row.id = query.integer(0);
                row.name = query.text(1);
                const auto add = [&](QStringList& to, int column) {
                    if (!query.text(column).isEmpty())
                        to << query.text(column);
                };
                add(row.homePhones, 2);
                add(row.workPhones, 3);
                add(row.cellPhones, 4);
                add(row.emails, 5);
                m_rows.push_back(std::move(row));
            }
            if (m_rows.empty())
                return false;
            m_lastId = *m_rows.back().id;
        }
        contact = std::move(m_rows[m_next++]);
        contact.line = ++m_read;
        return true;
    }

    double progress() const override { return m_total > 0 ? double(m_read) / double(m_total) : 1.0; }

private:
    std::unique_ptr<sqlite::Connection> m_connection;
    std::vector<SourceContact> m_rows;
    std::size_t m_next = 0;
    qint64 m_lastId = 0;
    qint64 m_read = 0;
    qint64 m_total = 0;
};

std::unique_ptr<ContactReader> openReader(FileKind kind, const QString& path, const QString& label,
                                          const QString& helper, bool intoServer = false)
{
    switch (kind) {
    case FileKind::VCard: return std::make_unique<VCardReader>(path, label);
    case FileKind::Csv: return std::make_unique<CsvReader>(path, label);
    case FileKind::Paradox: return std::make_unique<ParadoxReader>(path, label, helper);
    case FileKind::PhoneBook:
        if (intoServer)
            return std::make_unique<PhoneBookReader>(path, label);
        throw ImportError(label, QStringLiteral("o arquivo já é uma agenda do Ardelo; abra-o no Ardelo ou faça uma cópia com o comando backup"));
    }
    throw ImportError(label, QStringLiteral("tipo de arquivo desconhecido"));
}

QString firstOf(const QStringList& list)
{
    return list.isEmpty() ? QString() : list.front();
}

// The contact's six fields, or nothing when it has nothing to be named by.
struct Fitted {
    ContactValues values;
    bool cut = false;
    bool overflowing = false;
};

bool fit(const SourceContact& source, Fitted& fitted)
{
    QString name = source.name;
    for (const QString& fallback : {source.composedName, source.organization, firstOf(source.emails),
                                    firstOf(source.cellPhones), firstOf(source.homePhones),
                                    firstOf(source.workPhones)}) {
        if (!name.trimmed().isEmpty())
            break;
        name = fallback.trimmed();
    }
    if (name.trimmed().isEmpty())
        return false;
    const QString raw[kContactFieldCount] = {QString(), name, firstOf(source.homePhones),
                                             firstOf(source.workPhones), firstOf(source.cellPhones),
                                             firstOf(source.emails)};
    fitted.cut = false;
    for (int field = 1; field < kContactFieldCount; ++field) {
        // The boxes hold one line.
        QString value = raw[field];
        value.replace(QLatin1String("\r\n"), QLatin1String(" "));
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));
        value.replace(QLatin1Char('\r'), QLatin1Char(' '));
        fitted.values[field] = cutToCodePoints(value, contactFieldDef(field).size);
        fitted.cut = fitted.cut || fitted.values[field].size() != value.size();
    }
    fitted.overflowing = source.homePhones.size() > 1 || source.workPhones.size() > 1
        || source.cellPhones.size() > 1 || source.emails.size() > 1;
    return true;
}

// Hands every contact of `reader`, the file `index` of `fileCount`, to
// `store` fitted to the fields; counts what is skipped, stored, cut or holds
// more than the fields, and asks `progress` now and then whether to go on.
template <class Store>
void readInto(ContactReader& reader, qsizetype index, qsizetype fileCount, const Importer::Progress& progress,
              ImportSummary& summary, Store&& store)
{
    SourceContact source;
    Fitted fitted;
    qint64 sinceProgress = 0;
    while (reader.next(source)) {
        if (progress && ++sinceProgress == kProgressEvery) {
            sinceProgress = 0;
            if (!progress((double(index) + reader.progress()) / double(fileCount)))
                throw ImportCancelled();
        }
        if (!fit(source, fitted)) {
            ++summary.skipped;
            continue;
        }
        store(source, fitted);
        ++summary.imported;
        summary.cut += fitted.cut ? 1 : 0;
        summary.overflowing += fitted.overflowing ? 1 : 0;
    }
}

} // namespace

ImportCancelled::ImportCancelled()
    : Error(QStringLiteral("Importação cancelada; a agenda ficou como estava."))
{
}

QString ImportSummary::text() const
{
    QStringList lines;
    lines.append(imported == 1 ? QStringLiteral("1 contato importado.")
                               : QStringLiteral("%1 contatos importados.").arg(imported));
    if (idsKept > 0)
        lines.append(QStringLiteral("%1 mantiveram o número (ID) da tabela Paradox.").arg(idsKept));
    if (idsRestored > 0)
        lines.append(QStringLiteral("%1 mantiveram o número (ID) da agenda de origem.").arg(idsRestored));
    if (cut > 0)
        lines.append(QStringLiteral("%1 com valores cortados ao tamanho do campo.").arg(cut));
    if (overflowing > 0)
        lines.append(QStringLiteral("%1 com mais telefones ou e-mails do que os campos comportam (só o primeiro de cada foi importado).").arg(overflowing));
    if (skipped > 0)
        lines.append(QStringLiteral("%1 sem nome, e-mail nem telefone, ignorados.").arg(skipped));
    return lines.join(QLatin1Char('\n'));
}

Importer::Importer(QString book, QString bookLabel, QString paradoxHelper)
    : m_book(std::move(book))
    , m_bookLabel(std::move(bookLabel))
    , m_paradoxHelper(std::move(paradoxHelper))
{
}

// Into a phone book on a server: every file in one COPY inside one durable
// transaction, so that a failure or a cancel leaves the server's table as
// it was. The server gives every contact its number (a Paradox table's own
// are not kept there), and a phone book file is a source like the others;
// but one phone book file alone into a table that never gave out a number
// (restoring a backup into a new table) keeps its numbers, and the
// table's identity is set past the file's last one.
ImportSummary Importer::runOnServer(const QString& server, const QStringList& files, const Progress& progress)
{
    pg::Connection connection(server, server);
    connection.execute("SET synchronous_commit TO on");
    pg::Transaction transaction(connection);
    ImportSummary summary;
    bool keepIds = false;
    if (files.size() == 1 && QFileInfo(files.front()).isFile() && detectFileKind(files.front()) == FileKind::PhoneBook
        && connection.exec(kServerNeverUsed).boolean(0, 0)) {
        // No other client inserts until this commits: the numbers kept and
        // the ones the server gives cannot meet.
        connection.execute("LOCK TABLE \"Contatos\" IN SHARE ROW EXCLUSIVE MODE");
        keepIds = connection.exec(kServerNeverUsed).boolean(0, 0);
    }
    connection.beginCopy(keepIds ? "COPY \"Contatos\" (\"ID\", \"Nome\", \"Telefone\", \"TelefoneComercial\", \"Celular\", "
                                   "\"Email\", \"NomeChave\") FROM STDIN"
                                 : "COPY \"Contatos\" (\"Nome\", \"Telefone\", \"TelefoneComercial\", \"Celular\", \"Email\", "
                                   "\"NomeChave\") FROM STDIN");
    qint64 lastNumber = 0;
    try {
        std::vector<QByteArray> row;
        for (qsizetype index = 0; index < files.size(); ++index) {
            const QString& path = files.at(index);
            if (!QFileInfo(path).isFile())
                throw ImportError(path, QStringLiteral("o arquivo não existe ou não é um arquivo comum"));
            std::unique_ptr<ContactReader> reader;
            if (keepIds) {
                auto book = std::make_unique<PhoneBookReader>(path, path);
                lastNumber = book->lastNumber();
                reader = std::move(book);
            } else {
                reader = openReader(detectFileKind(path), path, path, m_paradoxHelper, true);
            }
            readInto(*reader, index, files.size(), progress, summary,
                     [&](const SourceContact& source, const Fitted& fitted) {
                         row.clear();
                         if (keepIds)
                             row.push_back(QByteArray::number(*source.id));
                         for (int field = 1; field < kContactFieldCount; ++field)
                             row.push_back(pg::copyField(fitted.values[field]));
                         // A name of marks alone folds to an empty key, which
                         // the server holds as empty text, never as NULL.
                         row.push_back(pg::copyField(schema::foldedKey(fitted.values[1]), false));
                         connection.copyRow(row);
                         summary.idsRestored += keepIds ? 1 : 0;
                     });
        }
        if (progress && !progress(1.0))
            throw ImportCancelled();
    } catch (...) {
        connection.abortCopy();
        throw;
    }
    connection.endCopy();
    if (keepIds && lastNumber > 0)
        connection.exec(kServerSetIdentity, pg::Params().integer(lastNumber));
    transaction.commit();
    return summary;
}

ImportSummary Importer::run(const QStringList& files, const Progress& progress)
{
    if (const std::optional<QString> server = serverNamedBy(m_book))
        return runOnServer(*server, files, progress);
    if (!QFileInfo(m_book).isFile())
        throw EngineError(UserText::noSuchFile(m_bookLabel), SQLITE_CANTOPEN);
    sqlite::Connection connection(m_book, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, m_bookLabel);
    sqlite3_busy_timeout(connection.handle(), kBusyTimeoutMs);
    connection.execute("PRAGMA synchronous=FULL");
    // A bounded page cache: memory stays the same whatever the import's size.
    connection.execute("PRAGMA cache_size=-8192");
    schema::verify(connection, QStringLiteral("Table1"));

    ImportSummary summary;
    sqlite::Transaction transaction(connection);
    for (qsizetype index = 0; index < files.size(); ++index) {
        const QString& path = files.at(index);
        const QString& label = path;
        if (!QFileInfo(path).isFile())
            throw ImportError(label, QStringLiteral("o arquivo não existe ou não é um arquivo comum"));
        const FileKind kind = detectFileKind(path);
        const std::unique_ptr<ContactReader> reader = openReader(kind, path, label, m_paradoxHelper);
        bool keepIds = false;
        if (kind == FileKind::Paradox) {
            sqlite::Query query = connection.query(kNeverUsed);
            keepIds = query.step() && query.integer(0) != 0;
        }
        readInto(*reader, index, files.size(), progress, summary, [&](const SourceContact& source, const Fitted& fitted) {
            const bool withId = keepIds && source.id && *source.id >= 1;
            auto insert = [&](bool ownId) {
                sqlite::Query query = connection.query(kInsert);
                if (ownId)
                    query.bind(1, *source.id);
                for (int field = 1; field < kContactFieldCount; ++field)
                    query.bind(field + 1, fitted.values[field]);
                query.bindText(7, schema::foldedKey(fitted.values[1]).toUtf8());
                query.run();
            };
            try {
                try {
                    insert(withId);
                    summary.idsKept += withId ? 1 : 0;
                } catch (const EngineError& error) {
                    // A number the table repeats, or one given out already:
                    // this contact takes the next free one.
                    if (!withId || error.engineCode() != SQLITE_CONSTRAINT_PRIMARYKEY)
                        throw;
                    insert(false);
                }
            } catch (const EngineError& error) {
                if (error.engineCode() == SQLITE_CONSTRAINT_CHECK)
                    throw DatabaseError(QStringLiteral("Table1: %1").arg(UserText::noMoreContactNumbers()));
                throw;
            }
        });
    }
    if (progress && !progress(1.0))
        throw ImportCancelled();
    transaction.commit();
    return summary;
}

} // namespace ardelo::io
