#pragma once

// The bare SQLite side of the benchmarks: a connection and statements through
// the C API with nothing of the store around them, the yardstick the store's
// figures are divided by.

#include <sqlite3.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ardelo::bench {

class BareStatement {
public:
    BareStatement(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr) != SQLITE_OK)
            fail();
    }
    ~BareStatement() { sqlite3_finalize(m_statement); }
    BareStatement(const BareStatement&) = delete;
    BareStatement& operator=(const BareStatement&) = delete;

    void bind(int index, sqlite3_int64 value) { sqlite3_bind_int64(m_statement, index, value); }
    // Bound as TEXT, never BLOB: key comparisons must stay among texts.
    void bind(int index, const QByteArray& utf8)
    {
        sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    bool step()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    void reset() { sqlite3_reset(m_statement); }
    // Steps through every row, touching each column as a reader would, and
    // resets; returns the number of rows.
    int readAll()
    {
        int rows = 0;
        while (step()) {
            touchRow();
            ++rows;
        }
        reset();
        return rows;
    }
    // Reads every column of the current row as text.
    void touchRow()
    {
        const int columns = sqlite3_column_count(m_statement);
        for (int c = 0; c < columns; ++c) {
            const unsigned char* text = sqlite3_column_text(m_statement, c);
            benchmarkSink = benchmarkSink + (text ? text[0] : 0);
        }
    }
    sqlite3_int64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    QByteArray text(int column) const
    {
        return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    }

    static inline volatile unsigned benchmarkSink = 0;

private:
    [[noreturn]] void fail() const { throw std::runtime_error(sqlite3_errmsg(m_db)); }

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// A connection set up as the store sets up its own: read-write, WAL (kept in
// the file), synchronous=FULL, reads through a memory map.
class BareConnection {
public:
    explicit BareConnection(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(m_db);
            sqlite3_close(m_db);
            throw std::runtime_error(message);
        }
        execute("PRAGMA synchronous=FULL");
        execute("PRAGMA mmap_size=1073741824");
    }
    ~BareConnection() { sqlite3_close_v2(m_db); }
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;

    sqlite3* handle() const { return m_db; }
    void execute(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }

private:
    sqlite3* m_db = nullptr;
};

// The first text after every text that begins with `prefix` (its UTF-8 with
// the last byte raised; UTF-8 never contains 0xFF, so there is no carry).
inline QByteArray prefixUpperBound(QByteArray prefix)
{
    prefix[prefix.size() - 1] = char(static_cast<unsigned char>(prefix.back()) + 1);
    return prefix;
}

} // namespace ardelo::bench

namespace ardelo::bench {

// Keyset reads in (NomeChave, ID) order done as SQLite does them best: the
// rest of the current key's run by ID, then the keys beyond it, each one
// exact index seek. (A row-value comparison `(NomeChave, ID) > (?, ?)`
// seeks on NomeChave alone and then steps over every earlier row of the
// same name, so its cost grows with the number of equal names.)
class BareKeyset {
public:
    BareKeyset(sqlite3* db, const char* columns)
        : m_sameAfter(db, (std::string("SELECT ") + columns
                           + " FROM Contatos WHERE NomeChave = ?1 AND ID > ?2 ORDER BY ID LIMIT ?3").c_str()),
          m_after(db, (std::string("SELECT ") + columns
                       + " FROM Contatos WHERE NomeChave > ?1 ORDER BY NomeChave, ID LIMIT ?2").c_str()),
          m_sameBefore(db, (std::string("SELECT ") + columns
                            + " FROM Contatos WHERE NomeChave = ?1 AND ID < ?2 ORDER BY ID DESC LIMIT ?3").c_str()),
          m_before(db, (std::string("SELECT ") + columns
                        + " FROM Contatos WHERE NomeChave < ?1 ORDER BY NomeChave DESC, ID DESC LIMIT ?2").c_str())
    {
    }

    // Reads up to `count` rows after (forward) or before the position
    // (key, id), touching every column; `last` gets the position of the last
    // row read, and `names` (when given) column 1 of every row, in the order
    // read. The statements' column 0 must be ID and `keyColumn` NomeChave.
    int read(bool forward, const QByteArray& key, sqlite3_int64 id, int count, int keyColumn,
             std::pair<QByteArray, sqlite3_int64>* last = nullptr, std::vector<QString>* names = nullptr)
    {
        BareStatement& same = forward ? m_sameAfter : m_sameBefore;
        BareStatement& beyond = forward ? m_after : m_before;
        same.bind(1, key);
        same.bind(2, id);
        same.bind(3, count);
        int rows = drain(same, keyColumn, last, names);
        if (rows < count) {
            beyond.bind(1, key);
            beyond.bind(2, count - rows);
            rows += drain(beyond, keyColumn, last, names);
        }
        return rows;
    }

private:
    static int drain(BareStatement& statement, int keyColumn, std::pair<QByteArray, sqlite3_int64>* last,
                     std::vector<QString>* names)
    {
        int rows = 0;
        while (statement.step()) {
            statement.touchRow();
            if (names)
                names->push_back(QString::fromUtf8(statement.text(1)));
            if (last)
                *last = {statement.text(keyColumn), statement.integer(0)};
            ++rows;
        }
        statement.reset();
        return rows;
    }

    BareStatement m_sameAfter;
    BareStatement m_after;
    BareStatement m_sameBefore;
    BareStatement m_before;
};

} // namespace ardelo::bench
