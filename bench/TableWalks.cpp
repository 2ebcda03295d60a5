/*
 * Makes the timed steps for the table's side of the benchmarks. Apart from storeOpen, each factory
 * opens one table up front and returns a closure that shares it, so the table's position carries
 * over from call to call. A call does any positioning it needs untimed, then returns the seconds
 * of the operation alone.
 */
#include "TableWalks.h"

#include "ContactGenerator.h"
#include "SizeRounds.h"
#include "table/Field.h"

#include <algorithm>

namespace ardelo::bench {

const QStringList kOneLetter = {QStringLiteral("m"), QStringLiteral("j")};
const QStringList kThreeLetters = {QStringLiteral("mar"), QStringLiteral("fer")};
const QStringList kNoMatch = {QStringLiteral("qqz"), QStringLiteral("xwy")};

long long walkLength(long long count, int step)
{
    // Keeps the walk within half the table and 20000 rows: 1000 contacts by 20 give 500 / 20 = 25
    // steps. A table too small for one step still gets 1.
    return std::max<long long>(1, std::min<long long>(count / 2, 20000) / step);
}

std::unique_ptr<ContactTable> openTable(const QString& path)
{
    auto table = std::make_unique<ContactTable>();
    table->setObjectName(QStringLiteral("Table1"));
    table->setFilePath(path);
    table->open();
    table->setViewRows(kViewRows);
    return table;
}

void restartWalk(ContactTable& table, WalkStart start)
{
    switch (start) {
    case WalkStart::First:
        table.MoveFirst();
        return;
    case WalkStart::Last:
        table.MoveLast();
        return;
    case WalkStart::CommonName:
        table.FindNamePrefix(QStringLiteral("Nome"), QString::fromUtf16(kCommonName));
        return;
    }
}

void goToMiddle(ContactTable& table)
{
    table.FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("m"));
}

void appendOne(ContactTable& table)
{
    table.AppendBlank();
    table.field(kNomeField).setText(QStringLiteral("Zé Novo da Silva"));
    table.WritePending();
}

StoreStep storeOpen(QString path)
{
    return [path] {
        return secondsOf([&] {
            // Destroyed inside the timed call, so closing the table counts along with opening it
            // and reading row 0.
            ContactTable table;
            table.setObjectName(QStringLiteral("Table1"));
            table.setFilePath(path);
            table.open();
            table.setViewRows(kViewRows);
            benchmark::DoNotOptimize(table.row(0).id);
        });
    };
}

StoreStep storeMoveBy(QString path, int rows, WalkStart start, long long length)
{
    std::shared_ptr<ContactTable> table = openTable(path);
    restartWalk(*table, start);
    return [table, rows, start, length, steps = 0LL]() mutable {
        // With length 3, calls 3, 6 and 9 go back to the start before their timed move; with
        // length 1 every call does.
        if (++steps == length) {
            restartWalk(*table, start);
            steps = 0;
        }
        return secondsOf([&] {
            table->MoveBy(rows);
            benchmark::DoNotOptimize(table->currentRow());
        });
    };
}

StoreStep storeMoveEnd(QString path, bool toLast)
{
    std::shared_ptr<ContactTable> table = openTable(path);
    return [table, toLast] {
        // Goes to the opposite end untimed, so that the timed move has the table to cross.
        toLast ? table->MoveFirst() : table->MoveLast();
        return secondsOf([&] {
            toLast ? table->MoveLast() : table->MoveFirst();
            benchmark::DoNotOptimize(table->currentRow());
        });
    };
}

StoreStep storeFind(QString path, QStringList prefixes)
{
    std::shared_ptr<ContactTable> table = openTable(path);
    return [table, prefixes, turn = qsizetype(0)]() mutable {
        // turn persists between calls and goes round the list; prefixes must not be empty, since
        // its size is the divisor.
        const QString& prefix = prefixes[turn++ % prefixes.size()];
        return secondsOf([&] {
            benchmark::DoNotOptimize(table->FindNamePrefix(QStringLiteral("Nome"), prefix));
            benchmark::DoNotOptimize(table->currentRow());
        });
    };
}

StoreStep storeStartEdit(QString path)
{
    std::shared_ptr<ContactTable> table = openTable(path);
    goToMiddle(*table);
    // Both calls are timed, so the figure is for starting an edit and giving it up.
    return [table] {
        return secondsOf([&] {
            table->StartEdit();
            table->DiscardPending();
        });
    };
}

} // namespace ardelo::bench
