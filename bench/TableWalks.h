#pragma once

// The store's side of the benchmarks, the same whether the table opens a
// phone book file or a link to a server: opening, walks through the order,
// searches and the edit lock, each timed through the table's operations,
// one at a time, beside the bare side's (SizeRounds.h).

#include "table/ContactTable.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ardelo::bench {

inline constexpr int kViewRows = 20;
inline constexpr int kNomeField = 1;
inline constexpr int kTelefoneField = 2;

// Steps of the walk through the run of the most common name, which holds at
// least 300 contacts in the run files of every size.
inline constexpr long long kEqualNamesWalk = 250;

// Two prefixes of each kind, taken in turn so that every search really moves.
extern const QStringList kOneLetter;
extern const QStringList kThreeLetters;
extern const QStringList kNoMatch;

// Walks of one row or one page stay far from the end of the table: after
// this many steps the walk starts again from its end of the table.
long long walkLength(long long count, int step);

std::unique_ptr<ContactTable> openTable(const QString& path);

// Where a walk starts: the first or the last contact, or the first of the
// most common name, whose run of equal names is long in a large table.
enum class WalkStart { First, Last, CommonName };
void restartWalk(ContactTable& table, WalkStart start);

// A contact in the middle of the table, for the operations on one record.
void goToMiddle(ContactTable& table);

// A new contact appended and written.
void appendOne(ContactTable& table);

// The store's side of one round: each call does one operation and returns
// its seconds; what prepares it (going back to the start of a walk, to the
// other end of the table) is untimed.
using StoreStep = std::function<double()>;

StoreStep storeOpen(QString path);
StoreStep storeMoveBy(QString path, int rows, WalkStart start, long long length);
StoreStep storeMoveEnd(QString path, bool toLast);
StoreStep storeFind(QString path, QStringList prefixes);
StoreStep storeStartEdit(QString path);

} // namespace ardelo::bench
