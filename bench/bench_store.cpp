// The store's operations at each table size, each beside the bare SQLite
// statements it cannot do without. Names are "<operation>/<store|bare>/<N>";
// scripts/bench joins the two sides into ratios.
//
//   bench_store --data=FOLDER [--sizes=1000,100000,1000000] [benchmark flags]
//
// FOLDER/<N>/banco.db come from ardelo-bench-generate. The writing benchmarks
// put every file back to N contacts; all figures are with the file in the
// page cache (warm), in wall-clock time (a commit waits for the disk).

#include "BareSqlite.h"
#include "ContactTable.h"
#include "Field.h"
#include "Schema.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using ardelo::ContactTable;
using ardelo::bench::BareConnection;
using ardelo::bench::BareStatement;
using ardelo::bench::prefixUpperBound;

namespace {

constexpr int kViewRows = 20;
constexpr int kNomeField = 1;
constexpr int kTelefoneField = 2;

// Columns of a full contact as the store reads it.
#define CONTACT_COLUMNS "ID, Nome, Telefone, TelefoneComercial, Celular, Email, NomeChave"

// Two prefixes of each kind, taken in turn so that every search really moves.
const QStringList kOneLetter = {QStringLiteral("m"), QStringLiteral("j")};
const QStringList kThreeLetters = {QStringLiteral("mar"), QStringLiteral("fer")};
const QStringList kNoMatch = {QStringLiteral("qqz"), QStringLiteral("xwy")};

struct Sizes {
    QString folder;
    std::vector<long long> counts{1000, 100000, 1000000};
};

QString bookPath(const Sizes& sizes, long long count)
{
    return QDir(QDir(sizes.folder).filePath(QString::number(count))).filePath(QStringLiteral("banco.db"));
}

// Walks of one row or one page stay far from the end of the table: after
// this many steps the walk starts again from its end of the table.
long long walkLength(long long count, int step)
{
    return std::max<long long>(1, std::min<long long>(count / 2, 20000) / step);
}

std::unique_ptr<ContactTable> openTable(const QString& path)
{
    auto table = std::make_unique<ContactTable>();
    table->setObjectName(QStringLiteral("Table1"));
    table->setTableName(path);
    table->open();
    table->setViewRows(kViewRows);
    return table;
}

// --- store side ----------------------------------------------------------

void storeOpen(benchmark::State& state, QString path)
{
    for (auto _ : state) {
        ContactTable table;
        table.setObjectName(QStringLiteral("Table1"));
        table.setTableName(path);
        table.open();
        table.setViewRows(kViewRows);
        benchmark::DoNotOptimize(table.row(0).id);
    }
}

void storeMoveBy(benchmark::State& state, QString path, int rows, long long count)
{
    const auto table = openTable(path);
    const long long length = walkLength(count, std::abs(rows));
    const auto restart = [&] { rows > 0 ? table->MoveFirst() : table->MoveLast(); };
    restart();
    long long steps = 0;
    for (auto _ : state) {
        if (++steps == length) {
            state.PauseTiming();
            restart();
            steps = 0;
            state.ResumeTiming();
        }
        table->MoveBy(rows);
        benchmark::DoNotOptimize(table->currentRow());
    }
}

void storeMoveEnd(benchmark::State& state, QString path, bool toLast)
{
    const auto table = openTable(path);
    for (auto _ : state) {
        state.PauseTiming();
        toLast ? table->MoveFirst() : table->MoveLast();
        state.ResumeTiming();
        toLast ? table->MoveLast() : table->MoveFirst();
        benchmark::DoNotOptimize(table->currentRow());
    }
}

void storeFind(benchmark::State& state, QString path, QStringList prefixes)
{
    const auto table = openTable(path);
    const QString nome = QStringLiteral("Nome");
    qsizetype turn = 0;
    for (auto _ : state) {
        const bool found = table->FindNamePrefix(nome, prefixes[turn++ % prefixes.size()]);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(table->currentRow());
    }
}

// A contact in the middle of the table, for the operations on one record.
void goToMiddle(ContactTable& table)
{
    table.FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("m"));
}

void storeStartEdit(benchmark::State& state, QString path)
{
    const auto table = openTable(path);
    goToMiddle(*table);
    for (auto _ : state) {
        table->StartEdit();
        table->DiscardPending();
    }
}

void storeWriteChanged(benchmark::State& state, QString path)
{
    const auto table = openTable(path);
    goToMiddle(*table);
    const QString phones[2] = {QStringLiteral("(11) 3333-4444"), QStringLiteral("(11) 3333-5555")};
    int turn = 0;
    for (auto _ : state) {
        table->StartEdit();
        table->field(kTelefoneField).setText(phones[turn++ & 1]);
        table->WritePending();
    }
}

void appendOne(ContactTable& table)
{
    table.AppendBlank();
    table.field(kNomeField).setText(QStringLiteral("Zé Novo da Silva"));
    table.WritePending();
}

void storeAppend(benchmark::State& state, QString path)
{
    const auto table = openTable(path);
    for (auto _ : state) {
        appendOne(*table);
        state.PauseTiming();
        table->DeleteCurrent();
        state.ResumeTiming();
    }
}

void storeDelete(benchmark::State& state, QString path)
{
    const auto table = openTable(path);
    for (auto _ : state) {
        state.PauseTiming();
        appendOne(*table);
        state.ResumeTiming();
        table->DeleteCurrent();
    }
}

// --- bare side -------------------------------------------------------------

// Open, read the first window of rows in key order, close.
void bareOpen(benchmark::State& state, QString path)
{
    for (auto _ : state) {
        BareConnection db(path);
        BareStatement first(db.handle(), "SELECT " CONTACT_COLUMNS " FROM Contatos ORDER BY NomeChave, ID LIMIT ?");
        first.bind(1, kViewRows);
        benchmark::DoNotOptimize(first.readAll());
    }
}

// Keyset step of `rows` rows from the last row read: the next window part.
void bareMoveBy(benchmark::State& state, QString path, int rows, long long count)
{
    BareConnection db(path);
    BareStatement forward(db.handle(), "SELECT " CONTACT_COLUMNS " FROM Contatos WHERE (NomeChave, ID) > (?, ?) "
                                       "ORDER BY NomeChave, ID LIMIT ?");
    BareStatement backward(db.handle(), "SELECT " CONTACT_COLUMNS " FROM Contatos WHERE (NomeChave, ID) < (?, ?) "
                                        "ORDER BY NomeChave DESC, ID DESC LIMIT ?");
    BareStatement& step = rows > 0 ? forward : backward;
    const QByteArray startKey = rows > 0 ? QByteArray("") : QByteArray("\xf4\x8f\xbf\xbf");
    const long long length = walkLength(count, std::abs(rows));
    QByteArray key = startKey;
    sqlite3_int64 id = rows > 0 ? 0 : INT32_MAX;
    long long steps = 0;
    for (auto _ : state) {
        if (++steps == length) {
            key = startKey;
            id = rows > 0 ? 0 : INT32_MAX;
            steps = 0;
        }
        step.bind(1, key);
        step.bind(2, id);
        step.bind(3, std::abs(rows));
        while (step.step()) {
            step.touchRow();
            id = step.integer(0);
            key = step.text(6);
        }
        step.reset();
    }
}

void bareMoveEnd(benchmark::State& state, QString path, bool toLast)
{
    BareConnection db(path);
    BareStatement statement(db.handle(), toLast ? "SELECT " CONTACT_COLUMNS " FROM Contatos "
                                                  "ORDER BY NomeChave DESC, ID DESC LIMIT ?"
                                                : "SELECT " CONTACT_COLUMNS " FROM Contatos "
                                                  "ORDER BY NomeChave, ID LIMIT ?");
    statement.bind(1, kViewRows);
    for (auto _ : state)
        benchmark::DoNotOptimize(statement.readAll());
}

// The first key in the prefix's range, then the window about it: the rows
// before it (newest first) and it with the rows after it.
void bareFind(benchmark::State& state, QString path, QStringList prefixes)
{
    BareConnection db(path);
    BareStatement lookup(db.handle(), "SELECT " CONTACT_COLUMNS " FROM Contatos WHERE NomeChave >= ? AND NomeChave < ? "
                                      "ORDER BY NomeChave, ID LIMIT 1");
    BareStatement before(db.handle(), "SELECT ID, Nome, NomeChave FROM Contatos WHERE (NomeChave, ID) < (?, ?) "
                                      "ORDER BY NomeChave DESC, ID DESC LIMIT ?");
    BareStatement after(db.handle(), "SELECT ID, Nome, NomeChave FROM Contatos WHERE (NomeChave, ID) >= (?, ?) "
                                     "ORDER BY NomeChave, ID LIMIT ?");
    std::vector<std::pair<QByteArray, QByteArray>> ranges;
    for (const QString& prefix : prefixes) {
        const QByteArray key = ardelo::schema::foldedKey(prefix).toUtf8();
        ranges.emplace_back(key, prefixUpperBound(key));
    }
    std::size_t turn = 0;
    for (auto _ : state) {
        const auto& [low, high] = ranges[turn++ % ranges.size()];
        lookup.bind(1, low);
        lookup.bind(2, high);
        if (lookup.step()) {
            const sqlite3_int64 id = lookup.integer(0);
            const QByteArray key = lookup.text(6);
            lookup.reset();
            before.bind(1, key);
            before.bind(2, id);
            before.bind(3, (kViewRows - 1) / 2);
            const int rowsBefore = before.readAll();
            after.bind(1, key);
            after.bind(2, id);
            after.bind(3, kViewRows - rowsBefore);
            benchmark::DoNotOptimize(after.readAll());
        } else {
            lookup.reset();
        }
    }
}

// A contact in the middle of key order, for the one-record statements.
sqlite3_int64 middleId(BareConnection& db)
{
    BareStatement lookup(db.handle(), "SELECT ID FROM Contatos WHERE NomeChave >= 'm' ORDER BY NomeChave, ID LIMIT 1");
    lookup.step();
    return lookup.integer(0);
}

// StartEdit reads the record again; DiscardPending reads it once more.
void bareStartEdit(benchmark::State& state, QString path)
{
    BareConnection db(path);
    BareStatement byId(db.handle(), "SELECT " CONTACT_COLUMNS " FROM Contatos WHERE ID = ?");
    byId.bind(1, middleId(db));
    for (auto _ : state) {
        benchmark::DoNotOptimize(byId.readAll());
        benchmark::DoNotOptimize(byId.readAll());
    }
}

// One durable one-row commit of an update.
void bareWriteChanged(benchmark::State& state, QString path)
{
    BareConnection db(path);
    BareStatement update(db.handle(), "UPDATE Contatos SET Telefone = ? WHERE ID = ?");
    update.bind(2, middleId(db));
    const QByteArray phones[2] = {"(11) 3333-4444", "(11) 3333-5555"};
    int turn = 0;
    for (auto _ : state) {
        db.execute("BEGIN IMMEDIATE");
        update.bind(1, phones[turn++ & 1]);
        update.step();
        update.reset();
        db.execute("COMMIT");
    }
}

class BareContactWriter {
public:
    explicit BareContactWriter(BareConnection& db)
        : m_db(db),
          m_insert(db.handle(), "INSERT INTO Contatos (Nome, NomeChave) VALUES (?, ?)"),
          m_delete(db.handle(), "DELETE FROM Contatos WHERE ID = ?")
    {
    }
    sqlite3_int64 insert()
    {
        m_db.execute("BEGIN IMMEDIATE");
        m_insert.bind(1, QByteArray("Zé Novo da Silva"));
        m_insert.bind(2, ardelo::schema::foldedKey(QStringLiteral("Zé Novo da Silva")).toUtf8());
        m_insert.step();
        m_insert.reset();
        m_db.execute("COMMIT");
        return sqlite3_last_insert_rowid(m_db.handle());
    }
    void remove(sqlite3_int64 id)
    {
        m_db.execute("BEGIN IMMEDIATE");
        m_delete.bind(1, id);
        m_delete.step();
        m_delete.reset();
        m_db.execute("COMMIT");
    }

private:
    BareConnection& m_db;
    BareStatement m_insert;
    BareStatement m_delete;
};

void bareAppend(benchmark::State& state, QString path)
{
    BareConnection db(path);
    BareContactWriter writer(db);
    for (auto _ : state) {
        const sqlite3_int64 id = writer.insert();
        state.PauseTiming();
        writer.remove(id);
        state.ResumeTiming();
    }
}

void bareDelete(benchmark::State& state, QString path)
{
    BareConnection db(path);
    BareContactWriter writer(db);
    for (auto _ : state) {
        state.PauseTiming();
        const sqlite3_int64 id = writer.insert();
        state.ResumeTiming();
        writer.remove(id);
    }
}

// --- registration ----------------------------------------------------------

using Runner = std::function<void(benchmark::State&)>;

void add(const std::string& operation, const char* side, long long count, Runner runner)
{
    const std::string name = operation + "/" + side + "/" + std::to_string(count);
    benchmark::RegisterBenchmark(name.c_str(), [runner](benchmark::State& state) {
        try {
            runner(state);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
        }
    })->UseRealTime()->Unit(benchmark::kMicrosecond);
}

void registerAll(const Sizes& sizes)
{
    for (const long long n : sizes.counts) {
        const QString path = bookPath(sizes, n);
        if (!QFile::exists(path)) {
            std::fprintf(stderr, "missing %s (run ardelo-bench-generate)\n", qPrintable(path));
            std::exit(2);
        }
        using std::placeholders::_1;
        add("Open", "store", n, std::bind(storeOpen, _1, path));
        add("Open", "bare", n, std::bind(bareOpen, _1, path));
        add("MoveBy+1", "store", n, std::bind(storeMoveBy, _1, path, +1, n));
        add("MoveBy+1", "bare", n, std::bind(bareMoveBy, _1, path, +1, n));
        add("MoveBy-1", "store", n, std::bind(storeMoveBy, _1, path, -1, n));
        add("MoveBy-1", "bare", n, std::bind(bareMoveBy, _1, path, -1, n));
        add("PageDown", "store", n, std::bind(storeMoveBy, _1, path, kViewRows, n));
        add("PageDown", "bare", n, std::bind(bareMoveBy, _1, path, kViewRows, n));
        add("MoveFirst", "store", n, std::bind(storeMoveEnd, _1, path, false));
        add("MoveFirst", "bare", n, std::bind(bareMoveEnd, _1, path, false));
        add("MoveLast", "store", n, std::bind(storeMoveEnd, _1, path, true));
        add("MoveLast", "bare", n, std::bind(bareMoveEnd, _1, path, true));
        add("FindOneLetter", "store", n, std::bind(storeFind, _1, path, kOneLetter));
        add("FindOneLetter", "bare", n, std::bind(bareFind, _1, path, kOneLetter));
        add("FindThreeLetters", "store", n, std::bind(storeFind, _1, path, kThreeLetters));
        add("FindThreeLetters", "bare", n, std::bind(bareFind, _1, path, kThreeLetters));
        add("FindNoMatch", "store", n, std::bind(storeFind, _1, path, kNoMatch));
        add("FindNoMatch", "bare", n, std::bind(bareFind, _1, path, kNoMatch));
        add("StartEdit", "store", n, std::bind(storeStartEdit, _1, path));
        add("StartEdit", "bare", n, std::bind(bareStartEdit, _1, path));
        add("WriteChanged", "store", n, std::bind(storeWriteChanged, _1, path));
        add("WriteChanged", "bare", n, std::bind(bareWriteChanged, _1, path));
        add("AppendWrite", "store", n, std::bind(storeAppend, _1, path));
        add("AppendWrite", "bare", n, std::bind(bareAppend, _1, path));
        add("Delete", "store", n, std::bind(storeDelete, _1, path));
        add("Delete", "bare", n, std::bind(bareDelete, _1, path));
    }
}

Sizes parseOwnFlags(int argc, char** argv)
{
    Sizes sizes;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--data="))) {
            sizes.folder = arg.mid(7);
        } else if (arg.startsWith(QLatin1String("--sizes="))) {
            sizes.counts.clear();
            for (const QString& n : arg.mid(8).split(u',', Qt::SkipEmptyParts))
                sizes.counts.push_back(n.toLongLong());
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            std::exit(2);
        }
    }
    if (sizes.folder.isEmpty()) {
        std::fprintf(stderr, "usage: %s --data=FOLDER [--sizes=N,N...] [benchmark flags]\n", argv[0]);
        std::exit(2);
    }
    return sizes;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    registerAll(parseOwnFlags(argc, argv));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
