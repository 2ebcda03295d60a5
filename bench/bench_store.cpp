// The store's operations at each table size, each beside the bare SQLite
// statements it cannot do without. Every operation goes through the books
// of every size in turn inside each iteration ("<operation>/sizes", see
// SizeRounds.h); scripts/bench joins the two sides into ratios.
//
//   bench_store --data=FOLDER [--sizes=1000,100000,1000000] [benchmark flags]
//
// Where ardelo-bench-generate made FOLDER/<N>/import/banco.db (N contacts
// added through the six columns), also the repair of their keys.
//
// FOLDER/<N>/banco.db and their twins FOLDER/<N>/twin/banco.db come from
// ardelo-bench-generate. The writing benchmarks
// put every file back to N contacts; all figures are with the file in the
// page cache (warm), in wall-clock time (a commit waits for the disk).

#include "BareSqlite.h"
#include "ContactGenerator.h"
#include "SizeRounds.h"
#include "table/ContactTable.h"
#include "TableWalks.h"
#include "table/Field.h"
#include "sqlite/Schema.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using ardelo::ContactTable;
using namespace ardelo::bench;
using ardelo::bench::BareConnection;
using ardelo::bench::BareKeyset;
using ardelo::bench::BareStatement;
using ardelo::bench::prefixUpperBound;

namespace {

// Columns of a whole contact.
#define CONTACT_COLUMNS "ID, Nome, Telefone, TelefoneComercial, Celular, Email, NomeChave"


struct Sizes {
    QString folder;
    std::vector<long long> counts{1000, 100000, 1000000};
};

QString bookPath(const Sizes& sizes, long long count)
{
    return QDir(QDir(sizes.folder).filePath(QString::number(count))).filePath(QStringLiteral("banco.db"));
}

QString twinPath(const Sizes& sizes, long long count)
{
    return QDir(QDir(sizes.folder).filePath(QString::number(count))).filePath(QStringLiteral("twin/banco.db"));
}

// The same number of contacts with a run of 300 equal names among them.
QString runPath(const Sizes& sizes, long long count)
{
    return QDir(QDir(sizes.folder).filePath(QString::number(count))).filePath(QStringLiteral("run/banco.db"));
}

// The store's side is in TableWalks.

// --- bare side -------------------------------------------------------------
// What the store cannot do without: the rows of the view (ID, Nome and the
// key), and the current contact read whole by its ID.

#define VIEW_COLUMNS "ID, Nome, NomeChave"
constexpr int kViewKeyColumn = 2;
constexpr int kContactKeyColumn = 6;

using Position = std::pair<QByteArray, sqlite3_int64>;  // (NomeChave, ID)

class BareReader {
public:
    explicit BareReader(BareConnection& db)
        : m_at(db.handle(), "SELECT " CONTACT_COLUMNS " FROM Contatos WHERE NomeChave = ?1 AND ID >= ?2 "
                            "ORDER BY ID LIMIT 1"),
          m_first(db.handle(), "SELECT " VIEW_COLUMNS " FROM Contatos ORDER BY NomeChave, ID LIMIT ?"),
          m_last(db.handle(), "SELECT " VIEW_COLUMNS " FROM Contatos ORDER BY NomeChave DESC, ID DESC LIMIT ?"),
          m_prefix(db.handle(), "SELECT " VIEW_COLUMNS " FROM Contatos WHERE NomeChave >= ? AND NomeChave < ? "
                                "ORDER BY NomeChave, ID LIMIT 1"),
          m_view(db.handle(), VIEW_COLUMNS),
          m_contacts(db.handle(), CONTACT_COLUMNS)
    {
    }

    // A contact read whole at its place in name order (from the order index).
    void contact(const Position& at)
    {
        m_at.bind(1, at.first);
        m_at.bind(2, at.second);
        benchmark::DoNotOptimize(m_at.readAll());
    }
    // The first or last window of the table and its current contact.
    void end(bool last)
    {
        BareStatement& statement = last ? m_last : m_first;
        statement.bind(1, kViewRows);
        Position current;
        while (statement.step()) {
            statement.touchRow();
            if (last || current.second == 0)
                current = {statement.text(kViewKeyColumn), statement.integer(0)};
        }
        statement.reset();
        contact(current);
    }
    // The first contact of the prefix's key range, or nothing.
    bool prefix(const QByteArray& low, const QByteArray& high, Position& at)
    {
        m_prefix.bind(1, low);
        m_prefix.bind(2, high);
        const bool found = m_prefix.step();
        if (found)
            at = {m_prefix.text(kViewKeyColumn), m_prefix.integer(0)};
        m_prefix.reset();
        return found;
    }
    BareKeyset& view() { return m_view; }
    BareKeyset& contacts() { return m_contacts; }

private:
    BareStatement m_at;
    BareStatement m_first;
    BareStatement m_last;
    BareStatement m_prefix;
    BareKeyset m_view;
    BareKeyset m_contacts;
};

// A bare connection and its statements, one for each benchmark and book.
struct BareSide {
    explicit BareSide(const QString& path) : db(path), reader(db) {}
    BareConnection db;
    BareReader reader;
};

using BareStep = std::function<double()>;   // seconds of one timed bare operation

BareStep bareOpen(QString path)
{
    return [path] {
        return secondsOf([&] {
            BareConnection db(path);
            BareReader reader(db);
            reader.end(false);
        });
    };
}

Position bareWalkStart(BareReader& reader, WalkStart start)
{
    switch (start) {
    case WalkStart::First:
        return {QByteArray(""), 0};
    case WalkStart::Last:
        return {QByteArray("\xf4\x8f\xbf\xbf"), INT32_MAX};   // after every key
    case WalkStart::CommonName: {
        const QByteArray key = ardelo::schema::foldedKey(QString::fromUtf16(ardelo::bench::kCommonName)).toUtf8();
        Position at;
        reader.prefix(key, prefixUpperBound(key), at);
        return at;
    }
    }
    return {};
}

// One row: the next contact read whole. A page: the next window of view
// rows and the new current contact. After `length` steps the walk starts
// again from its end.
BareStep bareMoveBy(QString path, int rows, WalkStart start, long long length)
{
    auto bare = std::make_shared<BareSide>(path);
    const Position origin = bareWalkStart(bare->reader, start);
    return [bare, rows, length, origin, at = origin, steps = 0LL]() mutable {
        if (++steps == length) {
            at = origin;
            steps = 0;
        }
        const bool forward = rows > 0;
        const int count = std::abs(rows);
        return secondsOf([&] {
            if (count == 1) {
                bare->reader.contacts().read(forward, at.first, at.second, 1, kContactKeyColumn, &at);
            } else {
                bare->reader.view().read(forward, at.first, at.second, count, kViewKeyColumn, &at);
                bare->reader.contact(at);
            }
        });
    };
}

BareStep bareMoveEnd(QString path, bool toLast)
{
    auto bare = std::make_shared<BareSide>(path);
    return [bare, toLast] { return secondsOf([&] { bare->reader.end(toLast); }); };
}

// The first key in the prefix's range, then the window about it (the rows
// before it and after it) and the found contact whole.
BareStep bareFind(QString path, QStringList prefixes)
{
    auto bare = std::make_shared<BareSide>(path);
    std::vector<std::pair<QByteArray, QByteArray>> ranges;
    for (const QString& prefix : prefixes) {
        const QByteArray key = ardelo::schema::foldedKey(prefix).toUtf8();
        ranges.emplace_back(key, prefixUpperBound(key));
    }
    return [bare, ranges, turn = std::size_t(0)]() mutable {
        const auto& [low, high] = ranges[turn++ % ranges.size()];
        BareReader& reader = bare->reader;
        return secondsOf([&] {
            Position at;
            if (!reader.prefix(low, high, at))
                return;
            const int before = reader.view().read(false, at.first, at.second, (kViewRows - 1) / 2, kViewKeyColumn);
            reader.view().read(true, at.first, at.second, kViewRows - 1 - before, kViewKeyColumn);
            reader.contact(at);
        });
    };
}

// A contact in the middle of key order, for the one-record statements.
Position middleContact(BareConnection& db)
{
    BareStatement lookup(db.handle(), "SELECT ID, NomeChave FROM Contatos WHERE NomeChave >= 'm' "
                                      "ORDER BY NomeChave, ID LIMIT 1");
    lookup.step();
    return {lookup.text(1), lookup.integer(0)};
}

// StartEdit reads the record again; DiscardPending reads it once more.
BareStep bareStartEdit(QString path)
{
    auto bare = std::make_shared<BareSide>(path);
    const Position middle = middleContact(bare->db);
    return [bare, middle] {
        return secondsOf([&] {
            bare->reader.contact(middle);
            bare->reader.contact(middle);
        });
    };
}

// --- writes ----------------------------------------------------------------
// A commit waits for the disk, whose speed drifts over seconds. So each
// round does the store's write and the bare one side by side, on the books
// of every size in turn (SizeRounds.h): every side and size meets the same
// disk.

enum class WriteOp { Change, Append, Delete };

// The bare writes: one-row IMMEDIATE transactions, committed durably.
// An append or a delete also reads, inside its transaction, what a list of
// contacts must show after it and cannot know beforehand: the rows above
// the new contact, which takes the list's bottom row; after a delete, the
// contact that takes the deleted one's row (its list row, and the contact
// whole for the form). A change in place reads nothing after it: the form
// holds what was written.
class BareContactWriter {
public:
    explicit BareContactWriter(BareConnection& db)
        : m_db(db),
          m_update(db.handle(), "UPDATE Contatos SET Telefone = ? WHERE ID = ?"),
          m_insert(db.handle(), "INSERT INTO Contatos (Nome, NomeChave) VALUES (?, ?)"),
          m_delete(db.handle(), "DELETE FROM Contatos WHERE ID = ?"),
          m_view(db.handle(), VIEW_COLUMNS),
          m_contactAt(db.handle(), "SELECT " CONTACT_COLUMNS " FROM Contatos WHERE NomeChave = ?1 AND ID >= ?2 "
                                   "ORDER BY ID LIMIT 1")
    {
    }
    // An edit starts from the contact read again, as the reads' StartEdit
    // does on its bare side (another program may have changed it since it
    // was shown); the form then holds what is written.
    void update(const Position& at, const QByteArray& phone)
    {
        m_contactAt.bind(1, at.first);
        m_contactAt.bind(2, at.second);
        benchmark::DoNotOptimize(m_contactAt.readAll());
        m_db.execute("BEGIN IMMEDIATE");
        m_update.bind(1, phone);
        m_update.bind(2, at.second);
        m_update.step();
        m_update.reset();
        m_db.execute("COMMIT");
    }
    sqlite3_int64 insert()
    {
        m_db.execute("BEGIN IMMEDIATE");
        const QByteArray key = ardelo::schema::foldedKey(QStringLiteral("Zé Novo da Silva")).toUtf8();
        m_insert.bind(1, QByteArray("Zé Novo da Silva"));
        m_insert.bind(2, key);
        m_insert.step();
        m_insert.reset();
        const sqlite3_int64 id = sqlite3_last_insert_rowid(m_db.handle());
        m_view.read(false, key, id, kViewRows - 1, kViewKeyColumn);
        m_db.execute("COMMIT");
        return id;
    }
    // `id` is one that insert() added.
    void remove(sqlite3_int64 id)
    {
        m_db.execute("BEGIN IMMEDIATE");
        m_delete.bind(1, id);
        m_delete.step();
        m_delete.reset();
        Position next;
        if (m_view.read(true, m_key, id, 1, kViewKeyColumn, &next) == 1) {
            m_contactAt.bind(1, next.first);
            m_contactAt.bind(2, next.second);
            benchmark::DoNotOptimize(m_contactAt.readAll());
        }
        m_db.execute("COMMIT");
    }

private:
    BareConnection& m_db;
    BareStatement m_update;
    BareStatement m_insert;
    BareStatement m_delete;
    BareKeyset m_view;
    BareStatement m_contactAt;
    const QByteArray m_key = ardelo::schema::foldedKey(QStringLiteral("Zé Novo da Silva")).toUtf8();
};

// Each iteration makes kPairedWrites rounds on every book and counts the
// median of each side's: a commit now and then waits milliseconds for the
// disk, and such a wait would otherwise weigh on whichever side it fell.
constexpr int kPairedWrites = 9;
constexpr int kWriteSamples = 150;  // iterations of a write benchmark

// One book's writes: the store's on the file, the bare ones on its twin
// (one connection's commit would empty the other's page cache, which a
// single writer never meets). Every write keeps the table at its size: what
// one side appends it deletes again, untimed, and the other way round.
class PairedWriter {
public:
    PairedWriter(const QString& path, const QString& twinPath, WriteOp op)
        : m_table(openTable(path)), m_db(twinPath), m_writer(m_db), m_bareAt(middleContact(m_db)), m_op(op)
    {
        goToMiddle(*m_table);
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
            return {store, secondsOf([&] { m_writer.update(m_bareAt, phone.toUtf8()); })};
        }
        case WriteOp::Append: {
            const double store = secondsOf([&] { appendOne(*m_table); });
            m_table->DeleteCurrent();
            sqlite3_int64 id = 0;
            const double bare = secondsOf([&] { id = m_writer.insert(); });
            m_writer.remove(id);
            return {store, bare};
        }
        case WriteOp::Delete: {
            appendOne(*m_table);
            const double store = secondsOf([&] { m_table->DeleteCurrent(); });
            const sqlite3_int64 id = m_writer.insert();
            return {store, secondsOf([&] { m_writer.remove(id); })};
        }
        }
        return {};
    }

private:
    std::unique_ptr<ContactTable> m_table;
    BareConnection m_db;
    BareContactWriter m_writer;
    Position m_bareAt;
    WriteOp m_op;
    const QString m_phones[2] = {QStringLiteral("(11) 3333-4444"), QStringLiteral("(11) 3333-5555")};
    int m_turn = 0;
};

// The write on the books of every size, in turn.
void pairedWrites(benchmark::State& state, Sizes sizes, WriteOp op)
{
    std::vector<std::unique_ptr<PairedWriter>> writers;
    std::vector<SizedRound> books;
    for (const long long n : sizes.counts) {
        writers.push_back(std::make_unique<PairedWriter>(bookPath(sizes, n), twinPath(sizes, n), op));
        books.push_back({n, [writer = writers.back().get()] { return writer->round(); }});
    }
    roundsAcrossSizes(state, books, kPairedWrites);
}

// --- key repair ------------------------------------------------------------
// A phone book whose N contacts another program added through the six
// columns: the store's opening repairs every key; the bare side drops the
// order index, sets the keys and builds the index again in one
// transaction. Each iteration starts from a fresh copy of the file
// (untimed); closing is untimed too.

QString importPath(const Sizes& sizes, long long count)
{
    return QDir(QDir(sizes.folder).filePath(QString::number(count))).filePath(QStringLiteral("import/banco.db"));
}

void freshCopy(const QString& from, const QString& to)
{
    for (const char* suffix : {"", "-wal", "-shm", "-lock"})
        QFile::remove(to + QLatin1String(suffix));
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy " + from.toStdString());
}

double storeRepair(const QString& imported, const QString& scratch)
{
    freshCopy(imported, scratch);
    ContactTable table;
    table.setObjectName(QStringLiteral("Table1"));
    table.setFilePath(scratch);
    table.setRepairProgress([](qint64 done, qint64 total) { benchmark::DoNotOptimize(done + total); });
    return secondsOf([&] {
        table.open();
        table.setViewRows(kViewRows);
    });
}

double bareRepair(const QString& imported, const QString& scratch)
{
    freshCopy(imported, scratch);
    BareConnection db(scratch);
    return secondsOf([&] {
        db.execute("BEGIN IMMEDIATE");
        db.execute("DROP INDEX ContatosOrdem");
        {
            BareStatement stale(db.handle(), "SELECT r.ID, c.Nome FROM ContatosReindexar r "
                                             "JOIN Contatos c ON c.ID = r.ID ORDER BY r.ID");
            BareStatement update(db.handle(), "UPDATE Contatos SET NomeChave = ?1 WHERE ID = ?2");
            while (stale.step()) {
                update.bind(1, ardelo::schema::foldedKey(QString::fromUtf8(stale.text(1))).toUtf8());
                update.bind(2, stale.integer(0));
                update.step();
                update.reset();
            }
        }
        db.execute("DELETE FROM ContatosReindexar");
        db.execute("CREATE INDEX ContatosOrdem ON Contatos "
                   "(NomeChave, ID, Nome, Telefone, TelefoneComercial, Celular, Email)");
        db.execute("COMMIT");
    });
}

// The store's repair and the bare one side by side in each round, each on a
// fresh copy of its own: a repair writes the whole index and waits for the
// disk, whose speed drifts over the seconds it takes, so the two sides
// measured in separate benchmarks a minute apart met different disks
// (×0.97 to ×1.41 from one run to the next at 100,000 contacts).
class PairedRepair {
public:
    explicit PairedRepair(QString imported) : m_imported(std::move(imported)) {}
    ~PairedRepair()
    {
        for (const QString& scratch : {storeScratch(), bareScratch()})
            for (const char* suffix : {"", "-wal", "-shm", "-lock"})
                QFile::remove(scratch + QLatin1String(suffix));
    }
    PairedRepair(const PairedRepair&) = delete;
    PairedRepair& operator=(const PairedRepair&) = delete;

    RoundTimes round() const
    {
        const double store = storeRepair(m_imported, storeScratch());
        return {store, bareRepair(m_imported, bareScratch())};
    }

private:
    QString storeScratch() const { return m_imported + QStringLiteral(".repair"); }
    QString bareScratch() const { return m_imported + QStringLiteral(".bare"); }

    QString m_imported;
};

// Seconds each: fewer than the other figures. Each repetition takes the
// median of kRepairRounds rounds on every book.
constexpr int kRepairRepetitions = 3;
constexpr int kRepairRounds = 3;

// "RepairKeys/sizes": the books another program filled, every one in turn,
// reported through the counters store_us_<N> and bare_us_<N>.
void addRepairs(const Sizes& sizes)
{
    std::vector<long long> filled;
    for (const long long n : sizes.counts)
        if (QFile::exists(importPath(sizes, n)))
            filled.push_back(n);
    if (filled.empty())
        return;
    benchmark::RegisterBenchmark("RepairKeys/sizes", [sizes, filled](benchmark::State& state) {
        try {
            std::vector<std::unique_ptr<PairedRepair>> repairs;
            std::vector<SizedRound> books;
            for (const long long n : filled) {
                repairs.push_back(std::make_unique<PairedRepair>(importPath(sizes, n)));
                books.push_back({n, [repair = repairs.back().get()] { return repair->round(); }});
            }
            roundsAcrossSizes(state, books, kRepairRounds);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
        }
    })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(kRepairRepetitions);
}

// --- registration ----------------------------------------------------------

using Runner = std::function<void(benchmark::State&)>;

// "<operation>/sizes": the store and its bare statements on every book in
// turn, reported through the counters store_us_<N> and bare_us_<N>.
void registerSized(const std::string& operation, Runner runner, bool write)
{
    benchmark::internal::Benchmark* benchmark =
        benchmark::RegisterBenchmark((operation + "/sizes").c_str(), [runner](benchmark::State& state) {
            try {
                runner(state);
            } catch (const std::exception& error) {
                state.SkipWithError(error.what());
            }
        });
    benchmark->Unit(benchmark::kMicrosecond)->UseManualTime();
    // An iteration of a write makes 4 * kPairedWrites durable commits on
    // every book: a fixed number of them, or the run would go on until the
    // counted time alone reached Google Benchmark's minimum. Reads go on as
    // long as that minimum asks.
    if (write)
        benchmark->Iterations(kWriteSamples);
}

// Reads take microseconds: each round does one operation on every book in
// turn, the store's and then its bare statements'.
constexpr int kReadRounds = 9;

SizedRound paired(long long count, StoreStep store, BareStep bare)
{
    return {count, [store, bare] {
                const double storeSeconds = store();
                return RoundTimes{storeSeconds, bare()};
            }};
}

void addReads(const std::string& operation, const Sizes& sizes, std::function<SizedRound(long long count)> book)
{
    registerSized(operation, [sizes, book](benchmark::State& state) {
        std::vector<SizedRound> books;
        for (const long long n : sizes.counts)
            books.push_back(book(n));
        roundsAcrossSizes(state, books, kReadRounds);
    }, false);
}

void addWrites(const std::string& operation, const Sizes& sizes, WriteOp op)
{
    using std::placeholders::_1;
    registerSized(operation, std::bind(pairedWrites, _1, sizes, op), true);
}

struct WalkCase {
    const char* operation;
    int rows;
    WalkStart start;
};

void registerAll(const Sizes& sizes)
{
    for (const long long n : sizes.counts) {
        const QString path = bookPath(sizes, n);
        const QString run = runPath(sizes, n);
        for (const QString& file : {path, twinPath(sizes, n), run})
            if (!QFile::exists(file)) {
                std::fprintf(stderr, "missing %s (run ardelo-bench-generate)\n", qPrintable(file));
                std::exit(2);
            }
    }
    addRepairs(sizes);
    addReads("Open", sizes, [sizes](long long n) {
        const QString path = bookPath(sizes, n);
        return paired(n, storeOpen(path), bareOpen(path));
    });
    // Through the run of equal names a walk of the same length at every
    // size, else one that grows with the book but stays far from its end.
    for (const WalkCase& walk : {WalkCase{"MoveBy+1", +1, WalkStart::First},
                                 WalkCase{"MoveBy-1", -1, WalkStart::Last},
                                 WalkCase{"EqualNames+1", +1, WalkStart::CommonName},
                                 WalkCase{"PageDown", kViewRows, WalkStart::First}})
        addReads(walk.operation, sizes, [sizes, walk](long long n) {
            const bool equalNames = walk.start == WalkStart::CommonName;
            const QString path = equalNames ? runPath(sizes, n) : bookPath(sizes, n);
            const long long length = equalNames ? kEqualNamesWalk : walkLength(n, std::abs(walk.rows));
            return paired(n, storeMoveBy(path, walk.rows, walk.start, length), bareMoveBy(path, walk.rows, walk.start, length));
        });
    for (const auto& [operation, toLast] : {std::pair<const char*, bool>{"MoveFirst", false}, {"MoveLast", true}})
        addReads(operation, sizes, [sizes, toLast](long long n) {
            const QString path = bookPath(sizes, n);
            return paired(n, storeMoveEnd(path, toLast), bareMoveEnd(path, toLast));
        });
    for (const auto& [operation, prefixes] : {std::pair<const char*, QStringList>{"FindOneLetter", kOneLetter},
                                              {"FindThreeLetters", kThreeLetters},
                                              {"FindNoMatch", kNoMatch}})
        addReads(operation, sizes, [sizes, prefixes](long long n) {
            const QString path = bookPath(sizes, n);
            return paired(n, storeFind(path, prefixes), bareFind(path, prefixes));
        });
    addReads("StartEdit", sizes, [sizes](long long n) {
        const QString path = bookPath(sizes, n);
        return paired(n, storeStartEdit(path), bareStartEdit(path));
    });
    addWrites("WriteChanged", sizes, WriteOp::Change);
    addWrites("AppendWrite", sizes, WriteOp::Append);
    addWrites("Delete", sizes, WriteOp::Delete);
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
