// ardelo-bench-report FILE.json...: joins the Google Benchmark JSON of the
// store, keystroke and start-up benchmarks into one Markdown table: every
// figure with its bare SQLite yardstick and ratio, the growth from the
// smallest to the largest table, and whether each budget holds.
// Exit code 0 when every budget holds, 1 when one fails, 2 on bad input.

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// Median of each benchmark, in microseconds (or MB for memory), by name.
using Figures = QMap<QString, double>;

// Brings a Google Benchmark time to microseconds, so that figures of benchmarks with different
// units can be divided by each other: 2.5 ms becomes 2500. A unit not listed leaves the value as
// it is.
double toMicroseconds(double value, const QString& unit)
{
    if (unit == QLatin1String("ns"))
        return value / 1000.0;
    if (unit == QLatin1String("ms"))
        return value * 1000.0;
    if (unit == QLatin1String("s"))
        return value * 1e6;
    return value;   // "us", and "MB" for memory
}

// Adds the figures of one JSON file to those already read, under names such as
// "MoveFirst/store/1000" that the tables look up. False means the file could not be opened.
// Content without a "benchmarks" array adds nothing.
bool readFile(const QString& path, Figures& figures)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonArray benchmarks = QJsonDocument::fromJson(file.readAll()).object().value(u"benchmarks").toArray();
    for (const QJsonValue& value : benchmarks) {
        const QJsonObject b = value.toObject();
        // A benchmark that reported an error leaves no figure at all, so the tables treat it as
        // missing and not as a time of zero.
        if (b.value(u"error_occurred").toBool())
            continue;
        QString name = b.value(u"name").toString();
        // With repetitions Google Benchmark writes several aggregates for each name (mean, median,
        // standard deviation and so on). Only the median is kept.
        const bool aggregate = b.value(u"run_type").toString() == QLatin1String("aggregate");
        if (aggregate) {
            if (b.value(u"aggregate_name").toString() != QLatin1String("median"))
                continue;
            // run_name is the name without the aggregate's ending. Where it is missing, the last
            // part after an underscore is cut: "Open/store/1000_median" gives "Open/store/1000". A
            // name with no underscore would come out empty, hence the fallback to the full name
            // below.
            name = b.value(u"run_name").toString(name.section(u'_', 0, -2));
            if (name.isEmpty())
                name = b.value(u"name").toString();
        } else if (figures.contains(name)) {
            continue;   // a median already read wins over single runs
        }
        // UseRealTime(), UseManualTime() and Iterations() add their own
        // words to the names.
        for (const char* suffix : {"/real_time", "/manual_time"})
            if (name.endsWith(QLatin1String(suffix)))
                name.chop(int(std::strlen(suffix)));
        // "Delete/store/1000/iterations:50/real_time" has lost its last word above and becomes
        // "Delete/store/1000" here. The size must end the name, because the tables convert
        // everything after the second slash to a number, and trailing words would turn it into 0.
        name.remove(QRegularExpression(QStringLiteral("/(iterations|repeats):[0-9]+")));
        // Stored whether or not the name is there already. A median thus replaces single runs read
        // before it, and when two files hold the same median the one read later stands.
        figures[name] = toMicroseconds(b.value(u"real_time").toDouble(), b.value(u"time_unit").toString());
        // An operation measured on the books of every size in turn
        // ("<operation>/sizes"): each side at each size is a counter.
        static const QRegularExpression sized(QStringLiteral("^(store|bare)_us_([0-9]+)$"));
        // Google Benchmark writes user counters as plain members of the entry, beside its own
        // fields, so every key is tried. In "MoveFirst/sizes" the counter store_us_1000 becomes
        // "MoveFirst/store/1000", the same name a separate benchmark would have. Its value is
        // taken as microseconds without conversion.
        for (auto it = b.constBegin(); it != b.constEnd(); ++it) {
            const QRegularExpressionMatch match = sized.match(it.key());
            if (match.hasMatch())
                figures[QStringLiteral("%1/%2/%3").arg(name.section(u'/', 0, 0), match.captured(1), match.captured(2))] =
                    it.value().toDouble();
        }
        // Their growth from the smallest book to the largest, paired within
        // each repetition.
        for (const auto& [counter, figure] : {std::pair<const char*, const char*>{"store_growth", "store"},
                                               {"bare_growth", "bare"},
                                               {"growth_beyond_bare", "beyond"}})
            if (b.contains(QLatin1String(counter)))
                figures[QStringLiteral("%1/growth/%2").arg(name.section(u'/', 0, 0), QLatin1String(figure))] =
                    b.value(QLatin1String(counter)).toDouble();
    }
    return true;
}

QString time(double microseconds)
{
    if (microseconds >= 1e6)
        return QStringLiteral("%1 s").arg(microseconds / 1e6, 0, 'f', 2);
    if (microseconds >= 10000)
        return QStringLiteral("%1 ms").arg(microseconds / 1000.0, 0, 'f', 1);
    if (microseconds >= 1000)
        return QStringLiteral("%1 ms").arg(microseconds / 1000.0, 0, 'f', 2);
    if (microseconds >= 100)
        return QStringLiteral("%1 µs").arg(microseconds, 0, 'f', 0);
    return QStringLiteral("%1 µs").arg(microseconds, 0, 'f', 1);
}

QString ratio(double value)
{
    return QStringLiteral("×%1").arg(value, 0, 'f', 2);
}

// Groups the digits the English way, 100000 as "100,000", whatever the locale of the machine.
QString count(long long n)
{
    return QLocale(QLocale::English).toString(n);
}

QString verdict(bool holds)
{
    return holds ? QStringLiteral("holds") : QStringLiteral("**fails**");
}

// How much of a budget a figure uses: of the excess a ratio budget allows
// over its floor (×1.1 allows 0.1: ×1.08 uses 80 %), of an allowance
// itself (+2 MB).
double shareOfRatio(double ratio, double limit)
{
    // A figure at or below its floor uses nothing, hence the lower bound of 0. The limit must be
    // above 1, or the division has no meaning. Against a limit of ×3, a ratio of ×2.5 uses 1.5 of
    // 2, which is 75 %.
    return std::max(0.0, (ratio - 1.0) / (limit - 1.0));
}

double shareOf(double value, double limit)
{
    // Memory may be lower than the figure it is compared with. The negative difference then counts
    // as 0 and not as a negative share.
    return std::max(0.0, value / limit);
}

QString percent(double share)
{
    return QStringLiteral("%1 %").arg(share * 100.0, 0, 'f', 0);
}

// One line of a store table. The operation is the first part of the benchmark's name, to which the
// table adds its prefix; the label is only shown.
struct Row {
    const char* operation;
    const char* label;
    bool write;   // durable: budget is the bare commit + 20 %
};

// The rows appear in this order, in the file's table and in the server's. An operation listed here
// becomes mandatory: once a table is printed, a row without its figures at the end sizes fails the
// report. The names must match those of the benchmarks letter for letter.
constexpr Row kStoreRows[] = {
    {"Open", "open to the first view window", false},
    {"MoveBy+1", "MoveBy(+1)", false},
    {"MoveBy-1", "MoveBy(-1)", false},
    {"EqualNames+1", "MoveBy(+1) through a run of equal names", false},
    {"PageDown", "page down, MoveBy(20)", false},
    {"MoveFirst", "MoveFirst", false},
    {"MoveLast", "MoveLast", false},
    {"FindOneLetter", "FindNamePrefix, one letter", false},
    {"FindThreeLetters", "FindNamePrefix, three letters", false},
    {"FindNoMatch", "FindNamePrefix, no match", false},
    {"StartEdit", "StartEdit with its lock, DiscardPending", false},
    {"WriteChanged", "write a changed contact", true},
    {"AppendWrite", "append and write a new one", true},
    {"Delete", "delete", true},
};

} // namespace

// Reads every file into one map, then builds the tables one after another into a single text.
// Along the way each budget is judged, failed ones are described in one list and nearly used ones
// in another. The tables are printed first, then both lists, and the exit code follows from
// allHold.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Figures figures;
    const QStringList files = application.arguments().mid(1);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: ardelo-bench-report FILE.json...\n");
        return 2;
    }
    // All files are read before anything is judged, since a table may need figures from several of
    // them. A file that cannot be opened ends the program before any table is printed.
    for (const QString& file : files)
        if (!readFile(file, figures)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
            return 2;
        }

    // The exit code depends on this flag alone; the list below only supplies the text. A new check
    // has to clear the flag as well as describe its failure.
    bool allHold = true;
    QStringList failures;
    // Figures that hold but use more than 80 % of their budget: a noisy
    // machine may fail them.
    QStringList tight;
    // The share is not capped, so a budget that is exceeded is listed here too, besides its
    // failure: a ratio of ×3.2 against a limit of ×3 appears as 110 %.
    const auto used = [&tight](const QString& what, double share) {
        if (share > 0.8)
            tight << QStringLiteral("%1: %2 of its budget").arg(what, percent(share));
    };
    // A budget that allows nothing beyond its floor (shared objects beyond
    // the bare window's, contacts that differ after a round trip) is used
    // whole by the first one.
    const auto beyond = [&tight](const QString& what, double excess) {
        if (excess > 0)
            tight << QStringLiteral("%1: %2 beyond its budget, which allows none").arg(what).arg(excess);
    };
    QString out;
    const auto line = [&out](const QStringList& cells) { out += QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |\n"); };

    // One table of store operations: the file's (no prefix) or the
    // server's ("Server"), whose writes are held to 3 times the bare
    // statement like its reads (a round trip weighs more than a commit).
    const auto storeTable = [&](const QString& prefix, const QString& title, double writeLimit) -> QList<long long> {
        // The sizes measured, from the store's names "<op>/<side>/<N>".
        QList<long long> sizes;
        // The sizes of "Open" stand for the whole table, so every other row is looked up at those.
        // Matching from the start of the name keeps the two tables apart: "ServerOpen/store/1000"
        // does not begin with "Open/store/". Growth figures such as "Open/growth/store" are left
        // out in the same way. Section 2 is the part after the second slash, here the size.
        for (auto it = figures.cbegin(); it != figures.cend(); ++it)
            if (it.key().startsWith(prefix + QLatin1String("Open/store/"))) {
                const long long n = it.key().section(u'/', 2).toLongLong();
                if (!sizes.contains(n))
                    sizes.append(n);
            }
        // The map orders its keys as text, where "100000" comes before "2000", so the sizes are
        // sorted again as numbers. The first and last are used below as smallest and largest.
        std::sort(sizes.begin(), sizes.end());
        // No "Open" figure means these benchmarks were not run. The table is then left out without
        // failing anything, which makes the server's set optional.
        if (sizes.isEmpty())
            return sizes;
        const long long smallest = sizes.first();
        const long long largest = sizes.last();
        QStringList header{title};
        for (const long long n : sizes)
            header << QStringLiteral("%1 contacts: store (bare, ratio)").arg(count(n));
        header << QStringLiteral("%1 / %2").arg(count(largest), count(smallest)) << QStringLiteral("Budget");
        line(header);
        QStringList rule;
        for (int i = 0; i < header.size(); ++i)
            rule << QStringLiteral("---");
        line(rule);
        for (const Row& row : kStoreRows) {
            const QString operation = prefix + QLatin1String(row.operation);
            QStringList cells{QString::fromUtf8(row.label)};
            for (const long long n : sizes) {
                const auto store = figures.constFind(QStringLiteral("%1/store/%2").arg(operation).arg(n));
                const auto bare = figures.constFind(QStringLiteral("%1/bare/%2").arg(operation).arg(n));
                // A gap at one size is only shown as a dash here. Whether it fails the row is
                // decided below, where the smallest and largest sizes count.
                if (store == figures.cend() || bare == figures.cend()) {
                    cells << QStringLiteral("-");
                    continue;
                }
                cells << QStringLiteral("%1 (%2, %3)").arg(time(*store), time(*bare), ratio(*store / *bare));
            }
            const QString largestStore = QStringLiteral("%1/store/%2").arg(operation).arg(largest);
            const QString largestBare = QStringLiteral("%1/bare/%2").arg(operation).arg(largest);
            const QString smallestStore = QStringLiteral("%1/store/%2").arg(operation).arg(smallest);
            // The budgets need three figures: both sides at the largest size for the ratio, and
            // the store at the smallest for the growth. If one is missing, the row counts as
            // failed, so that a benchmark that was dropped or broke cannot pass unnoticed.
            if (!figures.contains(largestStore) || !figures.contains(largestBare) || !figures.contains(smallestStore)) {
                cells << QStringLiteral("-") << QStringLiteral("not measured");
                allHold = false;
                failures << title + QStringLiteral(", ") + QString::fromUtf8(row.label) + QStringLiteral(": not measured");
                line(cells);
                continue;
            }
            // The budget beside the bare statement is judged at the largest size only. A store
            // time of 24 µs beside 10 µs gives ×2.40, which a read may take and a write to the
            // file may not.
            const double vsBare = figures[largestStore] / figures[largestBare];
            // Measured in turn on every size, the growth is the store's
            // beyond its bare statements' own, paired within each
            // repetition; else the ratio of the two sizes' medians.
            const auto beyondBare = figures.constFind(operation + QStringLiteral("/growth/beyond"));
            const auto storeGrowth = figures.constFind(operation + QStringLiteral("/growth/store"));
            const auto bareGrowth = figures.constFind(operation + QStringLiteral("/growth/bare"));
            // All three figures are required because the cell shows all three. Without them the
            // growth is the plain quotient: 20 µs at the smallest size and 28 µs at the largest
            // give ×1.40. With a single size that quotient is 1.
            const bool paired = beyondBare != figures.cend() && storeGrowth != figures.cend() && bareGrowth != figures.cend();
            const double growth = paired ? *beyondBare : figures[largestStore] / figures[smallestStore];
            cells << (paired ? QStringLiteral("%1 (store %2, bare %3)").arg(ratio(growth), ratio(*storeGrowth), ratio(*bareGrowth))
                             : ratio(growth));
            // Reads may take 3 times the bare statement in both tables. The limit for writes comes
            // from the caller.
            const double bareLimit = row.write ? writeLimit : 3.0;
            const bool holds = vsBare <= bareLimit && growth <= 1.5;
            const QString what = title + QStringLiteral(", ") + QString::fromUtf8(row.label);
            // The two budgets are reported apart, so the list tells which one is nearly used. A
            // write at ×1.18 under a limit of ×1.2 uses 0.18 of 0.2, or 90 %, and is listed
            // although it holds.
            used(what + QStringLiteral(" at %1 beside its bare statements").arg(count(largest)), shareOfRatio(vsBare, bareLimit));
            used(what + QStringLiteral(", growth from %1 to %2").arg(count(smallest), count(largest)), shareOfRatio(growth, 1.5));
            // The wording is chosen by the write limit but its numbers are fixed text. A change to
            // the limits passed in, or to the 3.0 and 1.5 above, must be made here as well.
            cells << (row.write && writeLimit < 3.0 ? QStringLiteral("≤ bare +20 %, growth ≤ ×1.5: ")
                                                    : QStringLiteral("≤ ×3 bare, growth ≤ ×1.5: "))
                         + verdict(holds);
            if (!holds) {
                allHold = false;
                failures << QStringLiteral("%1, %2: %3 its bare statement, %4 its cost at %5%6")
                                .arg(title, QString::fromUtf8(row.label), ratio(vsBare), ratio(growth), count(smallest),
                                     paired ? QStringLiteral(" beyond the bare statements' growth") : QString());
            }
            line(cells);
        }
        // The blank line ends the Markdown table. Without it the next table's header would be read
        // as one more row of this one.
        out += u'\n';
        return sizes;
    };
    // The sizes of the file's table are kept to tell, for the key repair below, whether the store
    // was measured at all. Those of the server's table are not needed. The last argument is the
    // limit for writes: 20 % over the bare statement on a file, 3 times on the server.
    const QList<long long> sizes = storeTable(QString(), QStringLiteral("Store operation"), 1.2);
    storeTable(QStringLiteral("Server"), QStringLiteral("Store operation on the server"), 3.0);

    // The repair of keys after another program added every contact.
    QList<long long> repairSizes;
    for (auto it = figures.cbegin(); it != figures.cend(); ++it)
        if (it.key().startsWith(QLatin1String("RepairKeys/store/")))
            repairSizes << it.key().section(u'/', 2).toLongLong();
    std::sort(repairSizes.begin(), repairSizes.end());
    // A missing repair fails the report only if the store operations were measured. A report made
    // from start-up or keystroke figures alone is not held to it.
    if (repairSizes.isEmpty() && !sizes.isEmpty()) {
        allHold = false;
        failures << QStringLiteral("key repair: not measured");
    }
    if (!repairSizes.isEmpty()) {
        line({QStringLiteral("Key repair"), QStringLiteral("Contacts added by another program"), QStringLiteral("Store"),
              QStringLiteral("Bare: drop the index, set the keys, build it again"), QStringLiteral("Ratio"),
              QStringLiteral("Budget")});
        line({QStringLiteral("---"), QStringLiteral("---"), QStringLiteral("---"), QStringLiteral("---"),
              QStringLiteral("---"), QStringLiteral("---")});
        for (const long long n : repairSizes) {
            // The size was taken from this very name, so the store's figure is there. The bare
            // side has no such guarantee and is looked up with a check.
            const double store = figures.value(QStringLiteral("RepairKeys/store/%1").arg(n));
            const auto bare = figures.constFind(QStringLiteral("RepairKeys/bare/%1").arg(n));
            if (bare == figures.cend()) {
                allHold = false;
                failures << QStringLiteral("key repair at %1: bare side not measured").arg(count(n));
                // Without a bare time there is no ratio to show, so the size gets no row and
                // appears only among the failures.
                continue;
            }
            // Held at every size, not just the largest. With bare statements of 2 s the repair may
            // take up to 3 s; at 2.8 s the ratio is ×1.40 and uses 80 % of the allowance.
            const bool holds = store <= 1.5 * *bare;
            used(QStringLiteral("key repair at %1").arg(count(n)), shareOfRatio(store / *bare, 1.5));
            if (!holds) {
                allHold = false;
                failures << QStringLiteral("key repair at %1: %2 its bare statements").arg(count(n), ratio(store / *bare));
            }
            line({QStringLiteral("repair every key"), count(n), time(store), time(*bare), ratio(store / *bare),
                  QStringLiteral("≤ ×1.5 bare: %1").arg(verdict(holds))});
        }
        out += u'\n';
    }

    // The keystroke in the search box, beside the bare list refilled by
    // the same keystroke: offscreen ("Keystroke") and on an X server
    // ("KeystrokeXcb").
    bool keystrokeHeader = false;
    for (const auto& [family, platform] : {std::pair<QString, QString>{QStringLiteral("Keystroke"), QStringLiteral("offscreen")},
                                            {QStringLiteral("KeystrokeXcb"), QStringLiteral("Xvfb")}}) {
        QList<long long> keySizes;
        // The slash after the family matters: "Keystroke/window/" does not match
        // "KeystrokeXcb/window/", so each platform finds only its own sizes.
        for (auto it = figures.cbegin(); it != figures.cend(); ++it)
            if (it.key().startsWith(family + QLatin1String("/window/")))
                keySizes << it.key().section(u'/', 2).toLongLong();
        std::sort(keySizes.begin(), keySizes.end());
        // A platform without figures is passed over and fails nothing, so the report also works
        // where no X server was at hand.
        if (keySizes.isEmpty())
            continue;
        // Both platforms share one table. The header is written by the first that has figures, and
        // the same flag tells after the loop whether there is a table to end.
        if (!keystrokeHeader) {
            line({QStringLiteral("Search box"), QStringLiteral("Contacts"), QStringLiteral("Key event to found contact shown"),
                  QStringLiteral("Bare list refilled by the same key"), QStringLiteral("Ratio"), QStringLiteral("Budget")});
            line({QStringLiteral("---"), QStringLiteral("---"), QStringLiteral("---"), QStringLiteral("---"),
                  QStringLiteral("---"), QStringLiteral("---")});
            keystrokeHeader = true;
        }
        for (const long long n : keySizes) {
            const double value = figures.value(QStringLiteral("%1/window/%2").arg(family).arg(n));
            const auto bare = figures.constFind(QStringLiteral("%1/bare/%2").arg(family).arg(n));
            // Only the largest size is held to the budget. The smaller ones are shown for
            // comparison, with an empty budget cell.
            const bool largest = n == keySizes.last();
            const QString what = QStringLiteral("keystroke (%1) at %2").arg(platform, count(n));
            QString budget;
            if (largest) {
                // The bare figure is checked before it is read, and its absence counts as a
                // failure. With a bare list at 10 ms the window may take 11 ms; 10.5 ms gives
                // ×1.05 and uses half of the allowance.
                const bool holds = bare != figures.cend() && value <= 1.1 * *bare;
                budget = QStringLiteral("≤ ×1.1 bare: %1").arg(verdict(holds));
                if (bare != figures.cend())
                    used(what, shareOfRatio(value / *bare, 1.1));
                if (!holds) {
                    allHold = false;
                    failures << (bare == figures.cend() ? what + QStringLiteral(": the bare list not measured")
                                                        : what + QStringLiteral(": %1 the bare list").arg(ratio(value / *bare)));
                }
            }
            line({QStringLiteral("keystroke (%1)").arg(platform), count(n), time(value),
                  bare != figures.cend() ? time(*bare) : QStringLiteral("-"),
                  bare != figures.cend() ? ratio(value / *bare) : QStringLiteral("-"), budget});
        }
    }
    if (keystrokeHeader)
        out += u'\n';

    // The whole program, from outside: on a phone book file, and on a link
    // to the server ("Server").
    const auto programTable = [&](const QString& prefix, const QString& title) {
        // Builds the table of starts and memory for one prefix. Each size is judged beside the
        // bare window, if that was measured, and each size but the smallest also against the
        // smallest. A prefix without start figures gives no table and no failure.
        QList<long long> programSizes;
        for (auto it = figures.cbegin(); it != figures.cend(); ++it)
            if (it.key().startsWith(prefix + QLatin1String("Startup/program/")))
                programSizes << it.key().section(u'/', 2).toLongLong();
        std::sort(programSizes.begin(), programSizes.end());
        if (programSizes.isEmpty())
            return;
        // Returns an iterator and not a number, so that a figure that is missing (cend) can be
        // told from one that is 0. With the prefix "Server", the arguments "PeakMemory", "bare"
        // and 1000 look up "ServerPeakMemory/bare/1000".
        const auto figure = [&](const char* what, const char* side, long long n) {
            return figures.constFind(prefix + QStringLiteral("%1/%2/%3").arg(QLatin1String(what), QLatin1String(side)).arg(n));
        };
        // The median of the rounds' own ratios, each start beside the bare
        // window's in the same round, where it was measured: the figure the
        // budget holds, steadier than the ratio of the two sides' medians.
        const auto pairedStartRatio = [&](long long n) -> std::optional<double> {
            const auto paired = figures.constFind(prefix + QStringLiteral("StartupRatio/%1").arg(n));
            // An empty result sends the callers to the quotient of the two medians. Both the
            // budget and the cell use this same rule, so the ratio shown is the one judged.
            if (paired == figures.cend())
                return std::nullopt;
            return *paired;
        };
        // Beside the bare window, when it was measured.
        const bool withBare = figure("Startup", "bare", programSizes.first()) != figures.cend();
        QStringList header{title, QStringLiteral("Contacts"), QStringLiteral("Start to main window mapped"),
                           QStringLiteral("Peak resident memory")};
        // A table has one header for all its rows, so the presence of the bare window at the
        // smallest size decides the columns for the whole table.
        if (withBare)
            header = QStringList{title, QStringLiteral("Contacts"), QStringLiteral("Start to main window mapped (bare window, ratio)"),
                                 QStringLiteral("Peak resident memory (bare window)"), QStringLiteral("Shared objects mapped (bare window)")};
        header << QStringLiteral("Budget");
        line(header);
        QStringList rule;
        for (int i = 0; i < header.size(); ++i)
            rule << QStringLiteral("---");
        line(rule);
        // The smallest size is the base for growth. Its time and memory are read once here and
        // compared with every larger size in the loop.
        const long long smallest = programSizes.first();
        const double baseTime = *figure("Startup", "program", smallest);
        const double baseMemory = *figure("PeakMemory", "program", smallest);
        for (const long long n : programSizes) {
            const double t = *figure("Startup", "program", n);
            const double m = *figure("PeakMemory", "program", n);
            QStringList budgets;
            // Stays true when there is nothing to compare with, as for the smallest size without a
            // bare window. Each check below can only turn it to false.
            bool holds = true;
            if (withBare) {
                const auto bareTime = figure("Startup", "bare", n);
                const auto bareMemory = figure("PeakMemory", "bare", n);
                const auto objects = figure("SharedObjects", "program", n);
                const auto bareObjects = figure("SharedObjects", "bare", n);
                if (bareTime == figures.cend() || bareMemory == figures.cend() || objects == figures.cend()
                    || bareObjects == figures.cend()) {
                    holds = false;
                    budgets << QStringLiteral("the bare window not measured");
                } else {
                    // The paired ratio is preferred. Otherwise a start of 315 ms beside 300 ms
                    // gives ×1.05, half of the allowance.
                    const double startRatio = pairedStartRatio(n).value_or(t / *bareTime);
                    const bool fast = startRatio <= 1.1;
                    // Memory is judged by the difference and not by a ratio: 61.5 MB beside 60 MB
                    // is 1.5 MB more and uses 75 % of the 2 MB. Shared objects have no allowance,
                    // so a single one more than the bare window maps fails the row.
                    const bool small = m - *bareMemory <= 2.0;
                    const bool same = *objects <= *bareObjects;
                    holds = fast && small && same;
                    budgets << QStringLiteral("start ≤ ×1.1 bare, memory ≤ bare +2 MB, no shared object beyond the bare window's");
                    used(title + QStringLiteral(", start at %1 beside the bare window").arg(count(n)), shareOfRatio(startRatio, 1.1));
                    used(title + QStringLiteral(", memory at %1 beside the bare window").arg(count(n)), shareOf(m - *bareMemory, 2.0));
                    beyond(title + QStringLiteral(", shared objects at %1 beside the bare window").arg(count(n)),
                           *objects - *bareObjects);
                    if (!holds)
                        failures << title + QStringLiteral(" at %1: start %2 the bare window's, memory %3 MB more, %4 shared objects against %5")
                                                .arg(count(n), ratio(startRatio))
                                                .arg(m - *bareMemory, 0, 'f', 1)
                                                .arg(*objects)
                                                .arg(*bareObjects);
                }
            }
            // The smallest size would only be compared with itself, so it is left out. For the
            // others a start of 200 ms at the base allows 240 ms, and memory may rise by 5 MB.
            if (n != smallest) {
                const bool grows = t <= 1.2 * baseTime && m - baseMemory <= 5.0;
                // The plus sign is added by hand because the number brings only its own minus: 62
                // MB against 60 MB shows "+2.0", and 59 MB shows "-1.0".
                budgets << QStringLiteral("start %1 of %2 (≤ ×1.2), memory %3%4 MB (≤ +5 MB)")
                               .arg(ratio(t / baseTime), count(smallest), m >= baseMemory ? QStringLiteral("+") : QString())
                               .arg(m - baseMemory, 0, 'f', 1);
                used(title + QStringLiteral(", start at %1 against %2").arg(count(n), count(smallest)), shareOfRatio(t / baseTime, 1.2));
                used(title + QStringLiteral(", memory at %1 against %2").arg(count(n), count(smallest)), shareOf(m - baseMemory, 5.0));
                if (!grows)
                    failures << title + QStringLiteral(", program start at %1: %2 of its start at %3, memory %4 MB more")
                                            .arg(count(n), ratio(t / baseTime), count(smallest))
                                            .arg(m - baseMemory, 0, 'f', 1);
                // One verdict covers both comparisons, so a row holds only if it passes beside the
                // bare window and against the smallest size.
                holds = holds && grows;
            }
            allHold = allHold && holds;
            QStringList cells{QStringLiteral("Ardelo"), count(n)};
            if (withBare) {
                const double bareTime = figure("Startup", "bare", n).value();
                cells << QStringLiteral("%1 (%2, %3)").arg(time(t), time(bareTime), ratio(pairedStartRatio(n).value_or(t / bareTime)))
                      << QStringLiteral("%1 MB (%2 MB)").arg(m, 0, 'f', 1).arg(figure("PeakMemory", "bare", n).value(), 0, 'f', 1)
                      << QStringLiteral("%1 (%2)").arg(figure("SharedObjects", "program", n).value()).arg(figure("SharedObjects", "bare", n).value());
            } else {
                cells << time(t) << QStringLiteral("%1 MB").arg(m, 0, 'f', 1);
            }
            // A row that was held to nothing gets an empty cell and no verdict.
            cells << (budgets.isEmpty() ? QString() : budgets.join(QStringLiteral("; ")) + QStringLiteral(": ") + verdict(holds));
            line(cells);
        }
        out += u'\n';
    };
    // "ServerStartup/program/1000" does not begin with "Startup/program/", so the first call does
    // not pick up the server's figures.
    programTable(QString(), QStringLiteral("Whole program"));
    programTable(QStringLiteral("Server"), QStringLiteral("Whole program on the server"));

    // Contacts in and out, through the companion command.
    QList<long long> ioSizes;
    // The CSV import decides the sizes for all four jobs. Without its figures the whole table is
    // left out, the round trips included.
    for (auto it = figures.cbegin(); it != figures.cend(); ++it)
        if (it.key().startsWith(QLatin1String("ImportCsv/store/")))
            ioSizes << it.key().section(u'/', 2).toLongLong();
    std::sort(ioSizes.begin(), ioSizes.end());
    if (!ioSizes.isEmpty()) {
        // Only the two end sizes are shown and judged; sizes between them are ignored. With a
        // single size both columns show the same figures and the memory growth is 0.
        const long long smallest = ioSizes.first();
        const long long largest = ioSizes.last();
        line({QStringLiteral("Import and export"), QStringLiteral("%1 contacts: command (bare, ratio)").arg(count(smallest)),
              QStringLiteral("%1 contacts: command (bare, ratio)").arg(count(largest)),
              QStringLiteral("Peak memory at %1 → %2").arg(count(smallest), count(largest)), QStringLiteral("Budget")});
        line({QStringLiteral("---"), QStringLiteral("---"), QStringLiteral("---"), QStringLiteral("---"), QStringLiteral("---")});
        // One job of the companion command. Its name is used for the times
        // ("ExportCsv/store/1000") and for the memory ("PeakMemoryIo/ExportCsv/1000").
        struct IoRow {
            const char* job;
            const char* label;
            double budget;  // times the bare figure at the largest size
        };
        constexpr IoRow kIoRows[] = {
            {"ImportCsv", "import CSV, shuffled (bare: sqlite3 .import of that CSV into an unindexed table + CREATE INDEX)", 2.5},
            {"ImportVCard", "import vCard, shuffled (bare: the same as for CSV)", 2.5},
            {"ExportCsv", "export CSV (bare: SELECT written to a file)", 2.0},
            {"ExportVCard", "export vCard (bare: SELECT written to a file)", 2.0},
        };
        for (const IoRow& row : kIoRows) {
            QStringList cells{QString::fromUtf8(row.label)};
            for (const long long n : {smallest, largest}) {
                const double command = figures.value(QStringLiteral("%1/store/%2").arg(row.job).arg(n));
                const double bare = figures.value(QStringLiteral("%1/bare/%2").arg(row.job).arg(n));
                // A missing figure reads as 0 here. The test on the bare time avoids a division by
                // zero and shows ×0.00 in that case.
                cells << QStringLiteral("%1 (%2, %3)").arg(time(command), time(bare), ratio(bare > 0 ? command / bare : 0));
            }
            const double memorySmall = figures.value(QStringLiteral("PeakMemoryIo/%1/%2").arg(row.job).arg(smallest));
            const double memoryLarge = figures.value(QStringLiteral("PeakMemoryIo/%1/%2").arg(row.job).arg(largest));
            cells << QStringLiteral("%1 → %2 MB").arg(memorySmall, 0, 'f', 1).arg(memoryLarge, 0, 'f', 1);
            const double command = figures.value(QStringLiteral("%1/store/%2").arg(row.job).arg(largest));
            const double bare = figures.value(QStringLiteral("%1/bare/%2").arg(row.job).arg(largest));
            // Without a bare time the budget cannot hold. The memory part compares the command
            // with itself at the two sizes, so its use must stay nearly flat as the book grows,
            // whatever the bare side needs.
            const bool holds = bare > 0 && command <= row.budget * bare && memoryLarge - memorySmall <= 20.0;
            // Time and memory share one budget, so the worse share counts. An export at 1.9 times
            // its bare figure uses 90 % of the time allowance; with 8 MB more memory, which is 40
            // % of its 20 MB, it is listed at 90 %.
            if (bare > 0)
                used(QString::fromUtf8(row.label) + QStringLiteral(" at %1").arg(count(largest)),
                     std::max(shareOfRatio(command / bare, row.budget), shareOf(memoryLarge - memorySmall, 20.0)));
            cells << QStringLiteral("≤ ×%1 bare, memory ≤ +20 MB: %2").arg(row.budget).arg(verdict(holds));
            if (!holds) {
                allHold = false;
                failures << QStringLiteral("%1 at %2: %3 its bare statements, memory %4 MB more")
                                .arg(QString::fromUtf8(row.label), count(largest), ratio(bare > 0 ? command / bare : 0))
                                .arg(memoryLarge - memorySmall, 0, 'f', 1);
            }
            line(cells);
        }
        for (const char* format : {"Csv", "VCard"}) {
            const QString name = QStringLiteral("RoundTripDifferences/%1/%2").arg(QLatin1String(format)).arg(largest);
            const auto differences = figures.constFind(name);
            // The round trip is judged at the largest size only and has to be exact: a single
            // contact that differs fails it, and so does a result that is not there.
            const bool holds = differences != figures.cend() && *differences == 0;
            if (differences != figures.cend())
                beyond(QStringLiteral("%1 export of %2 imported into a new book, contacts that differ").arg(QLatin1String(format), count(largest)),
                       *differences);
            if (!holds) {
                allHold = false;
                failures << QStringLiteral("%1 export imported into a new book: %2 contacts differ")
                                .arg(QLatin1String(format))
                                .arg(differences == figures.cend() ? QStringLiteral("not measured") : QString::number(*differences));
            }
            // The benchmarks write "VCard" in their names, while the table shows the usual
            // spelling "vCard".
            const QString formatName = QLatin1String(format) == QLatin1String("Csv") ? QStringLiteral("CSV") : QStringLiteral("vCard");
            // The cells of this row go under the headers of the jobs above, so two stay empty to
            // keep the count at five. A -1 stands for a round trip that was not measured.
            line({QStringLiteral("%1 export of %2 imported into a new book").arg(formatName, count(largest)),
                  QString(), QStringLiteral("%1 contacts differ").arg(differences == figures.cend() ? -1 : *differences),
                  QString(), QStringLiteral("the same contacts: %1").arg(verdict(holds))});
        }
        out += u'\n';
    }

    // Written as UTF-8 bytes, whatever the locale, since the table contains ×, ≤ and µ. It comes
    // before the lists, so standard output starts with the Markdown tables.
    std::fputs(out.toUtf8().constData(), stdout);
    // This part does not touch the exit code: a figure can be listed here while every budget
    // holds.
    if (tight.isEmpty()) {
        std::puts("Every figure is within 80 % of its budget.");
    } else {
        std::puts("Figures above 80 % of their budget:");
        for (const QString& figure : tight)
            std::printf("- %s\n", qPrintable(figure));
    }
    // Only the flag is asked, not whether the list of failures is empty.
    if (allHold) {
        std::puts("Every budget holds.");
        return 0;
    }
    std::puts("Budgets that fail:");
    for (const QString& failure : failures)
        std::printf("- %s\n", qPrintable(failure));
    return 1;
}
