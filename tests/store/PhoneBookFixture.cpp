#include "PhoneBookFixture.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <stdexcept>

namespace ardelo::test {

RawDb::RawDb(const QString& path)
{
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the test database");
    sqlite3_busy_timeout(m_db, 5000);
}

RawDb::~RawDb()
{
    sqlite3_close_v2(m_db);
}

void RawDb::exec(const QString& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : "error";
        sqlite3_free(message);
        throw std::runtime_error(text + " in: " + sql.toStdString());
    }
}

QString RawDb::scalar(const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in: " + sql.toStdString());
    QString value;
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return value;
}

qint64 RawDb::count(const QString& where)
{
    return scalar(QStringLiteral("SELECT count(*) FROM Contatos ") + (where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where))
        .toLongLong();
}

qint64 RawDb::insertForeign(const QString& nome, const QString& telefone)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(m_db, "INSERT INTO Contatos (Nome, Telefone) VALUES (?1, ?2)", -1, &statement, nullptr);
    const QByteArray name = nome.toUtf8();
    const QByteArray phone = telefone.toUtf8();
    sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    if (telefone.isEmpty())
        sqlite3_bind_null(statement, 2);
    else
        sqlite3_bind_text(statement, 2, phone.constData(), int(phone.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    return sqlite3_last_insert_rowid(m_db);
}

PhoneBook::PhoneBook()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    schema::createPhoneBook(path());
}

std::unique_ptr<ContactTable> PhoneBook::open(int viewRows) const
{
    return openTable(path(), viewRows);
}

void PhoneBook::add(const QStringList& names) const
{
    auto table = open();
    for (const QString& name : names)
        addContact(*table, name);
}

qint64 PhoneBook::count() const
{
    RawDb db(path());
    return db.count();
}

std::unique_ptr<ContactTable> openTable(const QString& path, int viewRows)
{
    auto table = std::make_unique<ContactTable>();
    table->setTableName(path);
    table->setViewRows(viewRows);
    table->open();
    return table;
}

qint64 addContact(ContactTable& table, const QString& nome, const QString& telefone)
{
    table.AppendBlank();
    table.fieldByName(QStringLiteral("Nome")).setText(nome);
    if (!telefone.isEmpty())
        table.fieldByName(QStringLiteral("Telefone")).setText(telefone);
    table.WritePending();
    return table.field(0).text().toLongLong();
}

QStringList viewNames(const ContactTable& table)
{
    QStringList names;
    for (int row = 0; row < table.rowCount(); ++row)
        names << table.row(row).nome;
    return names;
}

QStringList allNames(ContactTable& table)
{
    QStringList names;
    table.MoveFirst();
    if (table.HasNoRecords())
        return names;
    names << table.field(1).text();
    while (!table.atLast()) {
        table.MoveBy(1);
        names << table.field(1).text();
    }
    return names;
}

QByteArray fileBytes(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return QByteArray();  // a folder or a FIFO: nothing to read (and a FIFO would block)
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    return QString();
}

RecordingLink::RecordingLink(ContactTable& table)
{
    source.setDataSet(&table);
    source.attach(this);
}

RecordingLink::~RecordingLink()
{
    source.detach(this);
}

void RecordingLink::dataEvent(DataEvent event, const Field* field)
{
    events.emplace_back(event, field);
    if (event == DataEvent::UpdateRecord && onUpdateRecord)
        onUpdateRecord();
}

int RecordingLink::countOf(DataEvent event) const
{
    int count = 0;
    for (const auto& [seen, field] : events)
        count += seen == event ? 1 : 0;
    return count;
}

} // namespace ardelo::test
