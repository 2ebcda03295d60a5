#include "Schema.h"

#include "table/ContactFields.h"
#include "FormatVersion.h"

#include "engine/Error.h"
#include "engine/FieldSql.h"
#include "FileSystem.h"
#include "PhoneBookFormat.h"
#include "Sqlite.h"
#include "engine/UserText.h"

#include <QFile>
#include <QList>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ardelo::schema {

namespace {

// A field's column in the file.
std::string columnDefinition(const FieldDef& field)
{
    // The number is the table's row id, given out once and kept within 32 bits.
    if (field.kind == FieldKind::AutoInc)
        return std::string(field.name) + " INTEGER PRIMARY KEY AUTOINCREMENT CHECK (" + field.name
            + " BETWEEN 1 AND 2147483647)";
    return std::string(field.name) + " TEXT";
}

// The rest of the structure: the list of rows waiting for their keys, and
// the triggers that fill it.
constexpr const char* kKeyTriggersSql = R"sql(;
CREATE TABLE ContatosReindexar (ID INTEGER PRIMARY KEY);
CREATE TRIGGER ContatosNovo AFTER INSERT ON Contatos
  WHEN NEW.NomeChave IS NULL
BEGIN
  INSERT OR IGNORE INTO ContatosReindexar (ID) VALUES (NEW.ID);
END;
CREATE TRIGGER ContatosRenomeado AFTER UPDATE OF Nome ON Contatos
  WHEN NEW.NomeChave IS OLD.NomeChave AND NEW.Nome IS NOT OLD.Nome
BEGIN
  INSERT OR IGNORE INTO ContatosReindexar (ID) VALUES (NEW.ID);
END;
)sql";

// The whole structure of a phone book. Contatos holds the six fields the
// user sees plus NomeChave, the folded name that orders and finds contacts.
// Only this program computes NomeChave (no custom SQL function may appear in
// the file, or the sqlite3 shell could no longer write it): the triggers,
// plain SQL, note the rows another client inserted or renamed, and the
// program recomputes their keys (repairKeys). The order index holds every
// field after (NomeChave, ID), so reading in name order (the list's rows,
// the contact a step lands on) never needs a lookup in the table, whose rows
// lie in ID order, scattered across the file for any run of names. (Files
// made with a shorter order index on (NomeChave, ID ...) work the same,
// reading the other fields from the table.)
//
// The statements' text is kept in the file (sqlite_schema), where older
// releases and the check read it: it must come out the same, byte for byte.
std::string createSql()
{
    return "\nCREATE TABLE Contatos (\n"
        + fieldsql::eachField(kIdField, kContactFieldCount,
                              [](const FieldDef& field) { return "  " + columnDefinition(field); }, ",\n")
        + ",\n  NomeChave TEXT\n);\n" + orderIndexSql() + kKeyTriggersSql;
}

enum class Affinity { Integer, Text, Blob, Real, Numeric };

// SQLite's rules for the affinity of a declared column type.
Affinity affinityOf(const QString& declared)
{
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) || type.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
        return Affinity::Blob;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

QString kindName(Affinity affinity)
{
    switch (affinity) {
    case Affinity::Integer: return QStringLiteral("Integer");
    case Affinity::Text: return QStringLiteral("String");
    case Affinity::Blob: return QStringLiteral("Blob");
    case Affinity::Real: return QStringLiteral("Float");
    case Affinity::Numeric: return QStringLiteral("Numeric");
    }
    return QString();
}

struct Column {
    QString name;
    QString declaredType;
    bool primaryKey = false;
};

// What a field's column must hold, and how a mismatch names the field's kind.
Affinity acceptedAffinity(FieldKind kind)
{
    return kind == FieldKind::AutoInc ? Affinity::Integer : Affinity::Text;
}

const char* kindText(FieldKind kind)
{
    return kind == FieldKind::AutoInc ? "AutoInc" : "String";
}

[[noreturn]] void notAPhoneBook(const sqlite::Connection& connection, const QString& what)
{
    throw EngineError(UserText::cannotOpen(connection.fileLabel(), what), EngineFault::Damaged);
}

const Column* findColumn(const QList<Column>& columns, const QString& name)
{
    for (const Column& column : columns)
        if (column.name.compare(name, Qt::CaseInsensitive) == 0)
            return &column;
    return nullptr;
}

} // namespace

Journal journalAt(const QString& path)
{
    return files::isOnSharedDrive(QFile::encodeName(path)) ? Journal::Rollback : Journal::WriteAheadLog;
}

const char* orderIndexSql()
{
    static const std::string sql = "CREATE INDEX ContatosOrdem ON Contatos (NomeChave, " + fieldsql::columns() + ")";
    return sql.c_str();
}

CreatedPhoneBook createPhoneBook(const QString& path)
{
    struct stat existing {};
    if (::lstat(QFile::encodeName(path).constData(), &existing) == 0)
        throw EngineError(UserText::nameTaken(path, S_ISDIR(existing.st_mode)), EngineFault::Refused, EEXIST);
    files::FileInTheMaking making(path);
    const CreatedPhoneBook created = createPhoneBookIn(making.temporaryPath(), path);
    making.putInPlace();
    return created;
}

CreatedPhoneBook createPhoneBookIn(const QString& emptyFile, const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat existing {};
    if (::lstat(native.constData(), &existing) == 0)
        throw EngineError(UserText::nameTaken(path, S_ISDIR(existing.st_mode)), EngineFault::Refused, EEXIST);

    // Made whole under another name (FileInTheMaking) and put in place
    // after: a program killed meanwhile leaves no file under `path` that
    // is not a phone book. An empty file is an empty SQLite database;
    // SQLite gives its -wal/-shm files the same mode.
    const int fd = ::open(QFile::encodeName(emptyFile).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw EngineError(UserText::cannotCreate(path, QString::fromLocal8Bit(std::strerror(error))),
                          EngineFault::Unreachable, error);
    }
    // A file system without modes (FAT) refuses to set them: the file is
    // made all the same, and the caller told.
    const bool modeSet = ::fchmod(fd, 0600) == 0;
    const int modeError = modeSet ? 0 : errno;
    ::close(fd);
    const bool keepsNoModes = modeError == EPERM || modeError == ENOSYS || modeError == EOPNOTSUPP;
    if (!modeSet && !keepsNoModes)
        throw EngineError(UserText::tr("Cannot create \"%1\": cannot set its mode (%2)")
                              .arg(path, QString::fromLocal8Bit(std::strerror(modeError))), EngineFault::Other, modeError);
    sqlite::Connection connection(emptyFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, path);
    // WAL is a property of the file: set once here, every later
    // connection uses it. Not on a shared drive, where the table uses
    // the rollback journal.
    if (journalAt(emptyFile) == Journal::WriteAheadLog) {
        sqlite::Query journal = connection.query("PRAGMA journal_mode=WAL");
        if (!journal.step() || journal.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            throw EngineError(UserText::tr("Cannot create \"%1\": write-ahead logging is not available there").arg(path), EngineFault::Other);
    }
    connection.execute("PRAGMA synchronous=FULL");
    sqlite::Transaction transaction(connection);
    connection.execute(createSql().c_str());
    const QByteArray stamp = "PRAGMA user_version = " + QByteArray::number(kFormatVersion);
    connection.execute(stamp.constData());
    transaction.commit();
    return CreatedPhoneBook{modeSet};
}

void verify(sqlite::Connection& connection, const QString& tableObject)
{
    auto hasObject = [&](const char* type, const char* name) {
        sqlite::Query query = connection.query(
            "SELECT 1 FROM sqlite_schema WHERE type = ?1 AND name = ?2 COLLATE NOCASE");
        query.bindText(1, type).bindText(2, name);
        return query.step();
    };
    if (!hasObject("table", kContactTable))
        notAPhoneBook(connection, UserText::noContactTable(kContactTable));

    QList<Column> columns;
    {
        sqlite::Query query = connection.query("SELECT name, type, pk FROM pragma_table_info('Contatos')");
        while (query.step())
            columns.append(Column{query.text(0), query.text(1), query.integer(2) != 0});
    }
    for (const FieldDef& field : kContactFields) {
        const QString name = QLatin1String(field.name);
        const Column* column = findColumn(columns, name);
        if (column == nullptr)
            throw DatabaseError(QStringLiteral("%1: %2").arg(tableObject, UserText::fieldNotFound(name)));
        const Affinity actual = affinityOf(column->declaredType);
        if (actual != acceptedAffinity(field.kind))
            throw DatabaseError(QStringLiteral("%1: %2").arg(tableObject,
                UserText::tr("Type mismatch for field '%1', expecting: %2 actual: %3")
                    .arg(name, QLatin1String(kindText(field.kind)), kindName(actual))));
    }

    // The store's own parts. ID must be the row id (the key of every lookup).
    const Column* id = findColumn(columns, QStringLiteral("ID"));
    if (!id->primaryKey || id->declaredType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) != 0)
        notAPhoneBook(connection, UserText::tr("field 'ID' is not the table's INTEGER PRIMARY KEY"));
    const Column* key = findColumn(columns, QStringLiteral("NomeChave"));
    if (key == nullptr || affinityOf(key->declaredType) != Affinity::Text)
        notAPhoneBook(connection, UserText::tr("its name key column NomeChave is missing"));
    // The order index is derived data: a repair of many keys drops it and
    // builds it again with its last batch, and one interrupted (or by an
    // earlier release, between its last batch and the index) leaves it
    // missing; it is read without it, and the next writer builds it.
    const bool hasRepairList = hasObject("table", "ContatosReindexar");
    if (!hasRepairList || !hasObject("trigger", "ContatosNovo") || !hasObject("trigger", "ContatosRenomeado"))
        notAPhoneBook(connection, UserText::tr("its name key triggers are missing"));
}

} // namespace ardelo::schema
