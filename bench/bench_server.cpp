// The store's operations on a PostgreSQL server over its Unix socket, each
// beside the bare libpq statements it cannot do without. Names are
// "Server<operation>/sizes", each side's time on each book a counter;
// scripts/bench joins them into ratios.
//
//   bench_server --data=FOLDER --conninfo=CONNINFO [--sizes=1000,100000,1000000] [benchmark flags]
//
// FOLDER/pg/<N>/banco.db (and run/banco.db) are links to the databases
// ardelo_<N> (ardelo_<N>_run) that ardelo-bench-pg-load filled. Every
// operation ("Server<operation>/sizes") times the store and the bare
// statements on the books of every size in the same iterations.

#include "ContactGenerator.h"
#include "SizeRounds.h"
#include "table/ContactTable.h"
#include "TableWalks.h"
#include "table/Field.h"
#include "engine/KeyRange.h"
#include "sqlite/Schema.h"

#include <benchmark/benchmark.h>

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using ardelo::ContactTable;
using namespace ardelo::bench;

namespace {

struct Setup {
    QString folder;
    QString conninfo;
    std::vector<long long> counts{1000, 100000, 1000000};
};

QString linkPath(const Setup& setup, long long count, bool run = false)
{
    return QDir(setup.folder).filePath(QStringLiteral("pg/%1/%2banco.db").arg(count).arg(run ? QStringLiteral("run/") : QString()));
}

std::string database(const Setup& setup, long long count, bool run = false)
{
    return (setup.conninfo + QStringLiteral(" dbname=ardelo_%1%2").arg(count).arg(run ? QStringLiteral("_run") : QString()))
        .toStdString();
}

// The store's side is in TableWalks.

// --- bare side -------------------------------------------------------------
// Prepared statements over one connection, in text format, as the store
// sends them: the rows of the view (ID, Nome and the key) and the current
// contact read whole.

#define VIEW_COLUMNS "\"ID\", \"Nome\", \"NomeChave\""
#define CONTACT_COLUMNS VIEW_COLUMNS ", \"Telefone\", \"TelefoneComercial\", \"Celular\", \"Email\""

struct Position {
    std::string key;
    std::string id;
};

class Bare {
public:
    explicit Bare(const std::string& conninfo)
        : m_conn(PQconnectdb(conninfo.c_str()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(m_conn));
        // The store's session: every prepared statement on its generic plan.
        PQclear(PQexec(m_conn, "SET plan_cache_mode TO force_generic_plan"));
        prepare("first", "SELECT " VIEW_COLUMNS " FROM \"Contatos\" ORDER BY \"NomeChave\", \"ID\" LIMIT $1");
        prepare("last", "SELECT " VIEW_COLUMNS " FROM \"Contatos\" ORDER BY \"NomeChave\" DESC, \"ID\" DESC LIMIT $1");
        prepare("after", "SELECT " VIEW_COLUMNS " FROM \"Contatos\" WHERE (\"NomeChave\", \"ID\") > ($1, $2) "
                         "ORDER BY \"NomeChave\", \"ID\" LIMIT $3");
        prepare("before", "SELECT " VIEW_COLUMNS " FROM \"Contatos\" WHERE (\"NomeChave\", \"ID\") < ($1, $2) "
                          "ORDER BY \"NomeChave\" DESC, \"ID\" DESC LIMIT $3");
        prepare("next", "SELECT " CONTACT_COLUMNS " FROM \"Contatos\" WHERE (\"NomeChave\", \"ID\") > ($1, $2) "
                        "ORDER BY \"NomeChave\", \"ID\" LIMIT 1");
        prepare("previous", "SELECT " CONTACT_COLUMNS " FROM \"Contatos\" WHERE (\"NomeChave\", \"ID\") < ($1, $2) "
                            "ORDER BY \"NomeChave\" DESC, \"ID\" DESC LIMIT 1");
        prepare("contact", "SELECT " CONTACT_COLUMNS " FROM \"Contatos\" WHERE \"ID\" = $1");
        prepare("prefix", "SELECT " VIEW_COLUMNS " FROM \"Contatos\" WHERE \"NomeChave\" >= $1 AND \"NomeChave\" < $2 "
                          "ORDER BY \"NomeChave\", \"ID\" LIMIT 1");
        prepare("lock", "SELECT pg_try_advisory_lock(1098015845, $1::integer)");
        prepare("unlock", "SELECT pg_advisory_unlock(1098015845, $1::integer)");
        prepare("update", "UPDATE \"Contatos\" SET \"Telefone\" = $1 WHERE \"ID\" = $2");
        prepare("insert", "INSERT INTO \"Contatos\" (\"Nome\", \"NomeChave\") VALUES ($1, $2) RETURNING \"ID\"");
        prepare("delete", "DELETE FROM \"Contatos\" WHERE \"ID\" = $1");
    }
    ~Bare() { PQfinish(m_conn); }
    Bare(const Bare&) = delete;
    Bare& operator=(const Bare&) = delete;

    // Runs a prepared statement; the position of its last row (columns 2
    // and 0) goes to `at` when there is one. Returns the rows read.
    int run(const char* name, std::initializer_list<std::string> values, Position* at = nullptr)
    {
        std::vector<const char*> pointers;
        for (const std::string& value : values)
            pointers.push_back(value.c_str());
        PGresult* result = PQexecPrepared(m_conn, name, int(pointers.size()), pointers.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            PQclear(result);
            throw std::runtime_error(PQerrorMessage(m_conn));
        }
        const int rows = PQntuples(result);
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < PQnfields(result); ++column)
                benchmark::DoNotOptimize(PQgetvalue(result, row, column));
        if (at != nullptr && rows > 0 && PQnfields(result) >= 3)
            *at = Position{PQgetvalue(result, rows - 1, 2), PQgetvalue(result, rows - 1, 0)};
        else if (at != nullptr && rows > 0)
            at->id = PQgetvalue(result, rows - 1, 0);
        PQclear(result);
        return rows;
    }

private:
    void prepare(const char* name, const char* sql)
    {
        PGresult* result = PQprepare(m_conn, name, sql, 0, nullptr);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!ok)
            throw std::runtime_error(PQerrorMessage(m_conn));
    }

    PGconn* m_conn;
};

const std::string kRows = std::to_string(kViewRows);

// --- one round on one book -------------------------------------------------
// Every operation is measured on the books of every size in turn
// (SizeRounds.h): a round times the store's operation on one book and then
// its bare statements on the same database.

struct Book {
    long long count;   // contacts
    QString link;      // the store's link to the database
    QString runLink;   // and to its twin with a run of equal names
    std::string conninfo;
    std::string runConninfo;
};

using Round = std::function<RoundTimes()>;
using RoundMaker = std::function<Round(const Book&)>;

Round openRound(const Book& book)
{
    return [book, store = storeOpen(book.link)] {
        const double bare = secondsOf([&] {
            PGconn* conn = PQconnectdb(book.conninfo.c_str());
            const char* rows[] = {kRows.c_str()};
            PGresult* first = PQexecParams(conn, "SELECT " VIEW_COLUMNS " FROM \"Contatos\" ORDER BY \"NomeChave\", \"ID\" LIMIT $1",
                                           1, nullptr, rows, nullptr, nullptr, 0);
            const std::string id = PQntuples(first) > 0 ? PQgetvalue(first, 0, 0) : "0";
            PQclear(first);
            const char* ids[] = {id.c_str()};
            PQclear(PQexecParams(conn, "SELECT " CONTACT_COLUMNS " FROM \"Contatos\" WHERE \"ID\" = $1", 1, nullptr, ids,
                                 nullptr, nullptr, 0));
            PQfinish(conn);
        });
        return RoundTimes{store(), bare};
    };
}

Position bareWalkStart(Bare& bare, WalkStart start)
{
    switch (start) {
    case WalkStart::First:
        return {"", "0"};
    case WalkStart::Last:
        return {"\xf4\x8f\xbf\xbf", "2147483647"};
    case WalkStart::CommonName: {
        const QByteArray key = ardelo::schema::foldedKey(QString::fromUtf16(ardelo::bench::kCommonName)).toUtf8();
        Position at;
        bare.run("prefix", {key.toStdString(), ardelo::prefixUpperBound(key)->toStdString()}, &at);
        return at;
    }
    }
    return {};
}

// The bare side of a walk of one row or one page: the next contact read
// whole, or the next window of view rows and the new current contact. It
// starts again from its end (untimed) after `length` steps.
class BareWalk {
public:
    BareWalk(const std::string& conninfo, int rows, WalkStart start, long long length)
        : m_bare(conninfo), m_rows(rows), m_length(length), m_count(std::to_string(std::abs(rows)))
    {
        m_origin = bareWalkStart(m_bare, start);
        m_at = m_origin;
    }

    double step()
    {
        if (++m_steps == m_length) {
            m_at = m_origin;
            m_steps = 0;
        }
        return secondsOf([&] {
            if (m_rows == 1 || m_rows == -1) {
                m_bare.run(m_rows > 0 ? "next" : "previous", {m_at.key, m_at.id}, &m_at);
            } else {
                m_bare.run(m_rows > 0 ? "after" : "before", {m_at.key, m_at.id, m_count}, &m_at);
                m_bare.run("contact", {m_at.id});
            }
        });
    }

private:
    Bare m_bare;
    int m_rows;
    long long m_length;
    std::string m_count;
    Position m_origin;
    Position m_at;
    long long m_steps = 0;
};

// A walk of `rows` from `start`; through the run of equal names a walk of
// the same length at every size, else one that grows with the book but
// stays far from its other end.
RoundMaker walkRound(int rows, WalkStart start)
{
    return [rows, start](const Book& book) -> Round {
        const long long length = start == WalkStart::CommonName ? kEqualNamesWalk : walkLength(book.count, std::abs(rows));
        const bool run = start == WalkStart::CommonName;
        auto bare = std::make_shared<BareWalk>(run ? book.runConninfo : book.conninfo, rows, start, length);
        return [store = storeMoveBy(run ? book.runLink : book.link, rows, start, length), bare] {
            return RoundTimes{store(), bare->step()};
        };
    };
}

// To the first or the last contact; the store goes to the other end first,
// untimed, so that every move is a real one.
Round endRound(const Book& book, bool toLast)
{
    auto bare = std::make_shared<Bare>(book.conninfo);
    return [store = storeMoveEnd(book.link, toLast), bare, toLast] {
        const double storeSeconds = store();
        const double bareSeconds = secondsOf([&] {
            Position at;
            bare->run(toLast ? "last" : "first", {kRows}, &at);
            bare->run("contact", {at.id});
        });
        return RoundTimes{storeSeconds, bareSeconds};
    };
}

// The prefixes in turn. The bare side: the first key in the prefix's range,
// the window about it and the found contact whole.
Round findRound(const Book& book, const QStringList& prefixes)
{
    auto bare = std::make_shared<Bare>(book.conninfo);
    std::vector<std::pair<std::string, std::string>> ranges;
    for (const QString& prefix : prefixes) {
        const QByteArray key = ardelo::schema::foldedKey(prefix).toUtf8();
        ranges.emplace_back(key.toStdString(), ardelo::prefixUpperBound(key)->toStdString());
    }
    return [store = storeFind(book.link, prefixes), bare, ranges, turn = std::size_t(0)]() mutable {
        const double storeSeconds = store();
        const std::string before = std::to_string((kViewRows - 1) / 2);
        const std::string after = std::to_string(kViewRows - 1 - (kViewRows - 1) / 2);
        const auto& [low, high] = ranges[turn++ % ranges.size()];
        const double bareSeconds = secondsOf([&] {
            Position at;
            if (bare->run("prefix", {low, high}, &at) == 0)
                return;
            bare->run("before", {at.key, at.id, before});
            bare->run("after", {at.key, at.id, after});
            bare->run("contact", {at.id});
        });
        return RoundTimes{storeSeconds, bareSeconds};
    };
}

Position middle(Bare& bare)
{
    Position at;
    bare.run("prefix", {"m", "n"}, &at);
    return at;
}

// StartEdit locks and reads the contact again; DiscardPending unlocks and
// reads it once more.
Round startEditRound(const Book& book)
{
    auto bare = std::make_shared<Bare>(book.conninfo);
    const Position at = middle(*bare);
    return [store = storeStartEdit(book.link), bare, at] {
        const double storeSeconds = store();
        const double bareSeconds = secondsOf([&] {
            bare->run("lock", {at.id});
            bare->run("contact", {at.id});
            bare->run("unlock", {at.id});
            bare->run("contact", {at.id});
        });
        return RoundTimes{storeSeconds, bareSeconds};
    };
}

// --- writes ----------------------------------------------------------------
// A commit waits for the disk: each iteration makes several rounds on every
// book and counts the median of each side's. Every write keeps the table
// at its size: what one side appends it deletes again, untimed.

enum class WriteOp { Change, Append, Delete };

constexpr int kPairedWrites = 9;
constexpr int kWriteSamples = 60;
// Reads too: the median of nine rounds per iteration, so that a statement
// that waited for the server's process weighs on none.
constexpr int kReadRounds = 9;

class PairedWriter {
public:
    PairedWriter(const Book& book, WriteOp op)
        : m_table(openTable(book.link)), m_bare(book.conninfo), m_op(op)
    {
        m_table->FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("m"));
        m_at = middle(m_bare);
    }

    RoundTimes round()
    {
        const QString& phone = m_phones[m_turn++ & 1];
        switch (m_op) {
        case WriteOp::Change: {
            const double store = secondsOf([&] {
                m_table->StartEdit();
                m_table->field(kTelefoneField).setText(phone);
                m_table->WritePending();
            });
            return {store, secondsOf([&] { m_bare.run("update", {phone.toStdString(), m_at.id}); })};
        }
        // An append or a delete also reads what a list of contacts must
        // show after it and cannot know beforehand: the rows above the new
        // contact, which takes the list's bottom row; after a delete, the
        // contact that takes the deleted one's row (its list row, and the
        // contact whole for the form).
        case WriteOp::Append: {
            const double store = secondsOf([&] { appendOne(*m_table); });
            m_table->DeleteCurrent();
            Position added;
            const double bare = secondsOf([&] {
                m_bare.run("insert", {m_name, m_key}, &added);
                m_bare.run("before", {m_key, added.id, m_rowsAbove});
            });
            m_bare.run("delete", {added.id});
            return {store, bare};
        }
        case WriteOp::Delete: {
            appendOne(*m_table);
            const double store = secondsOf([&] { m_table->DeleteCurrent(); });
            Position added;
            m_bare.run("insert", {m_name, m_key}, &added);
            return {store, secondsOf([&] {
                        m_bare.run("delete", {added.id});
                        Position next;
                        if (m_bare.run("after", {m_key, added.id, "1"}, &next) == 1)
                            m_bare.run("contact", {next.id});
                    })};
        }
        }
        return {};
    }

private:
    std::unique_ptr<ContactTable> m_table;
    Bare m_bare;
    WriteOp m_op;
    Position m_at;
    const std::string m_name = "Zé Novo da Silva";
    const std::string m_key = ardelo::schema::foldedKey(QString::fromStdString(m_name)).toUtf8().toStdString();
    const QString m_phones[2] = {QStringLiteral("(11) 3333-4444"), QStringLiteral("(11) 3333-5555")};
    const std::string m_rowsAbove = std::to_string(kViewRows - 1);
    int m_turn = 0;
};

// --- registration ----------------------------------------------------------

Book bookOf(const Setup& setup, long long count)
{
    return {count, linkPath(setup, count), linkPath(setup, count, true), database(setup, count), database(setup, count, true)};
}

// "Server<operation>/sizes": the store and the bare side on every book in
// turn, reported through the counters store_us_<N> and bare_us_<N>. Writes
// run a fixed number of iterations (each one is many durable commits),
// reads as long as Google Benchmark's minimum time asks.
void add(const std::string& operation, const Setup& setup, RoundMaker maker, bool write = false)
{
    const std::string name = "Server" + operation + "/sizes";
    benchmark::internal::Benchmark* benchmark =
        benchmark::RegisterBenchmark(name.c_str(), [setup, maker, write](benchmark::State& state) {
            try {
                std::vector<SizedRound> books;
                for (const long long n : setup.counts)
                    books.push_back({n, maker(bookOf(setup, n))});
                roundsAcrossSizes(state, books, write ? kPairedWrites : kReadRounds);
            } catch (const std::exception& error) {
                state.SkipWithError(error.what());
            }
        });
    benchmark->Unit(benchmark::kMicrosecond)->UseManualTime();
    if (write)
        benchmark->Iterations(kWriteSamples);
}

void registerAll(const Setup& setup)
{
    for (const long long n : setup.counts)
        for (const QString& file : {linkPath(setup, n), linkPath(setup, n, true)})
            if (!QFile::exists(file)) {
                std::fprintf(stderr, "missing %s (run ardelo-bench-pg-load)\n", qPrintable(file));
                std::exit(2);
            }
    using std::placeholders::_1;
    add("Open", setup, openRound);
    add("MoveBy+1", setup, walkRound(+1, WalkStart::First));
    add("MoveBy-1", setup, walkRound(-1, WalkStart::Last));
    add("EqualNames+1", setup, walkRound(+1, WalkStart::CommonName));
    add("PageDown", setup, walkRound(kViewRows, WalkStart::First));
    add("MoveFirst", setup, std::bind(endRound, _1, false));
    add("MoveLast", setup, std::bind(endRound, _1, true));
    add("FindOneLetter", setup, std::bind(findRound, _1, kOneLetter));
    add("FindThreeLetters", setup, std::bind(findRound, _1, kThreeLetters));
    add("FindNoMatch", setup, std::bind(findRound, _1, kNoMatch));
    add("StartEdit", setup, startEditRound);
    for (const auto& [operation, op] : {std::pair<const char*, WriteOp>{"WriteChanged", WriteOp::Change},
                                        {"AppendWrite", WriteOp::Append},
                                        {"Delete", WriteOp::Delete}})
        add(operation, setup, [op](const Book& book) -> Round {
            auto writer = std::make_shared<PairedWriter>(book, op);
            return [writer] { return writer->round(); };
        }, true);
}

Setup parseOwnFlags(int argc, char** argv)
{
    Setup setup;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--data="))) {
            setup.folder = arg.mid(7);
        } else if (arg.startsWith(QLatin1String("--conninfo="))) {
            setup.conninfo = arg.mid(11);
        } else if (arg.startsWith(QLatin1String("--sizes="))) {
            setup.counts.clear();
            for (const QString& n : arg.mid(8).split(u',', Qt::SkipEmptyParts))
                setup.counts.push_back(n.toLongLong());
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            std::exit(2);
        }
    }
    if (setup.folder.isEmpty() || setup.conninfo.isEmpty()) {
        std::fprintf(stderr, "usage: %s --data=FOLDER --conninfo=CONNINFO [--sizes=N,N...] [benchmark flags]\n", argv[0]);
        std::exit(2);
    }
    return setup;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);  // the store hears the server through socket notifiers
    benchmark::Initialize(&argc, argv);
    registerAll(parseOwnFlags(argc, argv));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
