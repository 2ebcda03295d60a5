// The store's operations on a PostgreSQL server over its Unix socket, each
// beside the bare libpq statements it cannot do without. Names are
// "Server<operation>/<store|bare>/<N>"; scripts/bench joins the two sides.
//
//   bench_server --data=FOLDER --conninfo=CONNINFO [--sizes=1000,100000,1000000] [benchmark flags]
//
// FOLDER/pg/<N>/banco.db (and run/banco.db) are links to the databases
// ardelo_<N> (ardelo_<N>_run) that ardelo-bench-pg-load filled. The writes
// time the store and the bare statement in the same iterations.

#include "ContactGenerator.h"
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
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

void bareOpen(benchmark::State& state, std::string conninfo)
{
    for (auto _ : state) {
        PGconn* conn = PQconnectdb(conninfo.c_str());
        const char* rows[] = {kRows.c_str()};
        PGresult* first = PQexecParams(conn, "SELECT " VIEW_COLUMNS " FROM \"Contatos\" ORDER BY \"NomeChave\", \"ID\" LIMIT $1",
                                       1, nullptr, rows, nullptr, nullptr, 0);
        const std::string id = PQntuples(first) > 0 ? PQgetvalue(first, 0, 0) : "0";
        PQclear(first);
        const char* ids[] = {id.c_str()};
        PQclear(PQexecParams(conn, "SELECT " CONTACT_COLUMNS " FROM \"Contatos\" WHERE \"ID\" = $1", 1, nullptr, ids,
                             nullptr, nullptr, 0));
        PQfinish(conn);
    }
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

// One row: the next contact read whole. A page: the next window of view
// rows and the new current contact.
void bareMoveBy(benchmark::State& state, std::string conninfo, int rows, WalkStart start, long long length)
{
    Bare bare(conninfo);
    const Position origin = bareWalkStart(bare, start);
    Position at = origin;
    long long steps = 0;
    const std::string count = std::to_string(std::abs(rows));
    for (auto _ : state) {
        if (++steps == length) {
            at = origin;
            steps = 0;
        }
        if (rows == 1 || rows == -1) {
            bare.run(rows > 0 ? "next" : "previous", {at.key, at.id}, &at);
        } else {
            bare.run(rows > 0 ? "after" : "before", {at.key, at.id, count}, &at);
            bare.run("contact", {at.id});
        }
    }
}

void bareMoveEnd(benchmark::State& state, std::string conninfo, bool toLast)
{
    Bare bare(conninfo);
    for (auto _ : state) {
        Position at;
        bare.run(toLast ? "last" : "first", {kRows}, &at);
        bare.run("contact", {at.id});
    }
}

void bareFind(benchmark::State& state, std::string conninfo, QStringList prefixes)
{
    Bare bare(conninfo);
    std::vector<std::pair<std::string, std::string>> ranges;
    for (const QString& prefix : prefixes) {
        const QByteArray key = ardelo::schema::foldedKey(prefix).toUtf8();
        ranges.emplace_back(key.toStdString(), ardelo::prefixUpperBound(key)->toStdString());
    }
    std::size_t turn = 0;
    const std::string before = std::to_string((kViewRows - 1) / 2);
    const std::string after = std::to_string(kViewRows - 1 - (kViewRows - 1) / 2);
    for (auto _ : state) {
        const auto& [low, high] = ranges[turn++ % ranges.size()];
        Position at;
        if (bare.run("prefix", {low, high}, &at) == 0)
            continue;
        bare.run("before", {at.key, at.id, before});
        bare.run("after", {at.key, at.id, after});
        bare.run("contact", {at.id});
    }
}

Position middle(Bare& bare)
{
    Position at;
    bare.run("prefix", {"m", "n"}, &at);
    return at;
}

// StartEdit locks and reads the contact again; DiscardPending unlocks and
// reads it once more.
void bareStartEdit(benchmark::State& state, std::string conninfo)
{
    Bare bare(conninfo);
    const Position at = middle(bare);
    for (auto _ : state) {
        bare.run("lock", {at.id});
        bare.run("contact", {at.id});
        bare.run("unlock", {at.id});
        bare.run("contact", {at.id});
    }
}

// --- writes ----------------------------------------------------------------
// A commit waits for the disk: each iteration does the store's write and
// the bare one side by side, the median of several of each.

enum class WriteOp { Change, Append, Delete };

template <class Operation>
double secondsOf(Operation&& operation)
{
    const auto start = std::chrono::steady_clock::now();
    operation();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

constexpr int kPairedWrites = 9;
constexpr int kWriteSamples = 60;

void pairedWrite(benchmark::State& state, QString path, std::string conninfo, WriteOp op)
{
    const auto table = openTable(path);
    table->FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("m"));
    Bare bare(conninfo);
    const Position at = middle(bare);
    const std::string name = "Zé Novo da Silva";
    const std::string key = ardelo::schema::foldedKey(QString::fromStdString(name)).toUtf8().toStdString();
    const QString phones[2] = {QStringLiteral("(11) 3333-4444"), QStringLiteral("(11) 3333-5555")};
    int turn = 0;
    auto writeBoth = [&]() -> std::pair<double, double> {
        const QString& phone = phones[turn++ & 1];
        switch (op) {
        case WriteOp::Change: {
            const double store = secondsOf([&] {
                table->StartEdit();
                table->field(kTelefoneField).setText(phone);
                table->WritePending();
            });
            return {store, secondsOf([&] { bare.run("update", {phone.toStdString(), at.id}); })};
        }
        case WriteOp::Append: {
            const double store = secondsOf([&] { appendOne(*table); });
            table->DeleteCurrent();
            Position added;
            const double bareSeconds = secondsOf([&] { bare.run("insert", {name, key}, &added); });
            bare.run("delete", {added.id});
            return {store, bareSeconds};
        }
        case WriteOp::Delete: {
            appendOne(*table);
            const double store = secondsOf([&] { table->DeleteCurrent(); });
            Position added;
            bare.run("insert", {name, key}, &added);
            return {store, secondsOf([&] { bare.run("delete", {added.id}); })};
        }
        }
        return {};
    };
    std::vector<double> storeTimes(kPairedWrites);
    std::vector<double> bareTimes(kPairedWrites);
    double bareSeconds = 0;
    for (auto _ : state) {
        for (int write = 0; write < kPairedWrites; ++write)
            std::tie(storeTimes[write], bareTimes[write]) = writeBoth();
        state.SetIterationTime(median(storeTimes));
        bareSeconds += median(bareTimes);
    }
    state.counters["bare_us"] = benchmark::Counter(bareSeconds * 1e6, benchmark::Counter::kAvgIterations);
}

// --- registration ----------------------------------------------------------

using Runner = std::function<void(benchmark::State&)>;

void add(const std::string& operation, const char* side, long long count, Runner runner, bool manualTime = false)
{
    const std::string name = "Server" + operation + "/" + side + "/" + std::to_string(count);
    benchmark::internal::Benchmark* benchmark = benchmark::RegisterBenchmark(name.c_str(), [runner](benchmark::State& state) {
        try {
            runner(state);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
        }
    });
    benchmark->Unit(benchmark::kMicrosecond);
    if (manualTime)
        benchmark->UseManualTime()->Iterations(kWriteSamples);
    else
        benchmark->UseRealTime();
}

void registerAll(const Setup& setup)
{
    using std::placeholders::_1;
    for (const long long n : setup.counts) {
        const QString path = linkPath(setup, n);
        const QString run = linkPath(setup, n, true);
        const std::string db = database(setup, n);
        const std::string runDb = database(setup, n, true);
        for (const QString& file : {path, run})
            if (!QFile::exists(file)) {
                std::fprintf(stderr, "missing %s (run ardelo-bench-pg-load)\n", qPrintable(file));
                std::exit(2);
            }
        const long long rowWalk = walkLength(n, 1);
        const long long pageWalk = walkLength(n, kViewRows);
        add("Open", "store", n, std::bind(storeOpen, _1, path));
        add("Open", "bare", n, std::bind(bareOpen, _1, db));
        add("MoveBy+1", "store", n, std::bind(storeMoveBy, _1, path, +1, WalkStart::First, rowWalk));
        add("MoveBy+1", "bare", n, std::bind(bareMoveBy, _1, db, +1, WalkStart::First, rowWalk));
        add("MoveBy-1", "store", n, std::bind(storeMoveBy, _1, path, -1, WalkStart::Last, rowWalk));
        add("MoveBy-1", "bare", n, std::bind(bareMoveBy, _1, db, -1, WalkStart::Last, rowWalk));
        add("EqualNames+1", "store", n, std::bind(storeMoveBy, _1, run, +1, WalkStart::CommonName, kEqualNamesWalk));
        add("EqualNames+1", "bare", n, std::bind(bareMoveBy, _1, runDb, +1, WalkStart::CommonName, kEqualNamesWalk));
        add("PageDown", "store", n, std::bind(storeMoveBy, _1, path, kViewRows, WalkStart::First, pageWalk));
        add("PageDown", "bare", n, std::bind(bareMoveBy, _1, db, kViewRows, WalkStart::First, pageWalk));
        add("MoveFirst", "store", n, std::bind(storeMoveEnd, _1, path, false));
        add("MoveFirst", "bare", n, std::bind(bareMoveEnd, _1, db, false));
        add("MoveLast", "store", n, std::bind(storeMoveEnd, _1, path, true));
        add("MoveLast", "bare", n, std::bind(bareMoveEnd, _1, db, true));
        add("FindOneLetter", "store", n, std::bind(storeFind, _1, path, kOneLetter));
        add("FindOneLetter", "bare", n, std::bind(bareFind, _1, db, kOneLetter));
        add("FindThreeLetters", "store", n, std::bind(storeFind, _1, path, kThreeLetters));
        add("FindThreeLetters", "bare", n, std::bind(bareFind, _1, db, kThreeLetters));
        add("FindNoMatch", "store", n, std::bind(storeFind, _1, path, kNoMatch));
        add("FindNoMatch", "bare", n, std::bind(bareFind, _1, db, kNoMatch));
        add("StartEdit", "store", n, std::bind(storeStartEdit, _1, path));
        add("StartEdit", "bare", n, std::bind(bareStartEdit, _1, db));
        add("WriteChanged", "store", n, std::bind(pairedWrite, _1, path, db, WriteOp::Change), true);
        add("AppendWrite", "store", n, std::bind(pairedWrite, _1, path, db, WriteOp::Append), true);
        add("Delete", "store", n, std::bind(pairedWrite, _1, path, db, WriteOp::Delete), true);
    }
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
