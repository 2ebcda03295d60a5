#include "TableWalks.h"

#include "ContactGenerator.h"
#include "table/Field.h"

#include <algorithm>

namespace ardelo::bench {

const QStringList kOneLetter = {QStringLiteral("m"), QStringLiteral("j")};
const QStringList kThreeLetters = {QStringLiteral("mar"), QStringLiteral("fer")};
const QStringList kNoMatch = {QStringLiteral("qqz"), QStringLiteral("xwy")};

long long walkLength(long long count, int step)
{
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

void storeOpen(benchmark::State& state, QString path)
{
    for (auto _ : state) {
        ContactTable table;
        table.setObjectName(QStringLiteral("Table1"));
        table.setFilePath(path);
        table.open();
        table.setViewRows(kViewRows);
        benchmark::DoNotOptimize(table.row(0).id);
    }
}

void storeMoveBy(benchmark::State& state, QString path, int rows, WalkStart start, long long length)
{
    const auto table = openTable(path);
    restartWalk(*table, start);
    long long steps = 0;
    for (auto _ : state) {
        if (++steps == length) {
            state.PauseTiming();
            restartWalk(*table, start);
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

void storeStartEdit(benchmark::State& state, QString path)
{
    const auto table = openTable(path);
    goToMiddle(*table);
    for (auto _ : state) {
        table->StartEdit();
        table->DiscardPending();
    }
}

} // namespace ardelo::bench
