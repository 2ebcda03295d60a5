#include "Importer.h"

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

#include <QFileInfo>

#include <sqlite3.h>

#include <memory>

namespace ardelo::io {

namespace {

constexpr int kBusyTimeoutMs = 2500;
constexpr int kProgressEvery = 4096;

constexpr const char* kInsert =
    "INSERT INTO Contatos (ID, Nome, Telefone, TelefoneComercial, Celular, Email, NomeChave) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// An empty book that never gave out a number: a Paradox table's own numbers
// may be kept there without reusing any.
constexpr const char* kNeverUsed =
    "SELECT NOT EXISTS (SELECT 1 FROM Contatos) "
    "AND NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'Contatos' AND seq > 0)";

std::unique_ptr<ContactReader> openReader(FileKind kind, const QString& path, const QString& label,
                                          const QString& helper)
{
    switch (kind) {
    case FileKind::VCard: return std::make_unique<VCardReader>(path, label);
    case FileKind::Csv: return std::make_unique<CsvReader>(path, label);
    case FileKind::Paradox: return std::make_unique<ParadoxReader>(path, label, helper);
    case FileKind::PhoneBook:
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

ImportSummary Importer::run(const QStringList& files, const Progress& progress)
{
    if (!QFileInfo(m_book).isFile())
        throw EngineError(QStringLiteral("Cannot open file \"%1\": No such file or directory").arg(m_bookLabel), SQLITE_CANTOPEN);
    sqlite::Connection connection(m_book, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, m_bookLabel);
    sqlite3_busy_timeout(connection.handle(), kBusyTimeoutMs);
    connection.execute("PRAGMA synchronous=FULL");
    // A bounded page cache: memory stays the same whatever the import's size.
    connection.execute("PRAGMA cache_size=-8192");
    schema::verify(connection, QStringLiteral("Table1"));

    ImportSummary summary;
    sqlite::Transaction transaction(connection);
    SourceContact source;
    Fitted fitted;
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
        qint64 sinceProgress = 0;
        while (reader->next(source)) {
            if (progress && ++sinceProgress == kProgressEvery) {
                sinceProgress = 0;
                if (!progress((double(index) + reader->progress()) / double(files.size())))
                    throw ImportCancelled();
            }
            if (!fit(source, fitted)) {
                ++summary.skipped;
                continue;
            }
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
                    throw DatabaseError(QStringLiteral("Table1: No more contact numbers are available"));
                throw;
            }
            ++summary.imported;
            summary.cut += fitted.cut ? 1 : 0;
            summary.overflowing += fitted.overflowing ? 1 : 0;
        }
    }
    if (progress && !progress(1.0))
        throw ImportCancelled();
    transaction.commit();
    return summary;
}

} // namespace ardelo::io
