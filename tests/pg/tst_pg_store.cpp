// The phone book on a server: order and keyset reads, prefix search, the
// writes with their places, tokens and checks, record locks between clients
// (and their release when a client dies or its connection drops), the
// read-only role, a restarted server and the changes other clients make.
#include "PgTest.h"

#include "engine/KeyRange.h"
#include "pg/PgEngine.h"
#include "pg/PgSchema.h"
#include "sqlite/Schema.h"

#include <QCoreApplication>
#include <QUuid>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ardelo;
using namespace ardelo::test;

namespace {

// Fills the name at index 1 and the telephone at index 2. Index 0, which carries the ID when a
// contact is read back, stays empty, as do the remaining fields.
ContactValues contact(const QString& nome, const QString& telefone = QString())
{
    ContactValues values;
    values[1] = nome;
    values[2] = telefone;
    return values;
}

// A new UUID in text form without braces, different on each call. A test that needs a retry must
// keep the token and pass it twice, because a second call would make it a separate insert.
QByteArray newToken()
{
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

// Inserts as the table does: with the name's folded key.
OrderPosition insert(ContactEngine& store, const ContactValues& values, const QByteArray& token)
{
    return store.insert(values, schema::foldedKey(values[1]).toUtf8(), token, {});
}

class PgStoreTest : public PgTest {
protected:
    // Each call builds a separate engine, so two of them in one test act as two clients that can
    // lock each other out. Destroying one ends that client.
    std::unique_ptr<pg::PgEngine> open(const QString& role = QStringLiteral("postgres"))
    {
        return std::make_unique<pg::PgEngine>(conninfo(role), QStringLiteral("Table1"));
    }
    qint64 add(pg::PgEngine& store, const QString& nome) { return insert(store, contact(nome), newToken()).id; }
    // Counts through the admin connection, so the result is what the server has stored and not
    // what the store being tested believes.
    qint64 rows() { return admin().exec("SELECT count(*) FROM \"Contatos\"").integer(0, 0); }
};

QStringList names(const std::vector<ListedContact>& rows)
{
    QStringList listed;
    for (const ListedContact& row : rows)
        listed << row.nome;
    return listed;
}

} // namespace

// A prefix search covers the keys from the prefix up to, but not including, this bound: "ab" to
// "ac" takes in "ab", "aba" and "abz". The bound must stay valid UTF-8 and sort after every key
// with the prefix, hence the step by code point and not by byte. This needs no server, so it is a
// plain TEST that runs even where the fixture would skip.
TEST(KeyRange, TheUpperBoundIncrementsTheLastCodePoint)
{
    struct Case {
        const char* prefix;
        // Empty when no larger string exists, so the range has no upper end.
        std::optional<QByteArray> bound;
    } const cases[] = {
        {"ab", QByteArray("ac")},
        {"a\xC2\xBF", QByteArray("a\xC3\x80")},             // U+00BF: the last byte plus one would be invalid UTF-8
        {"\xED\x9F\xBF", QByteArray("\xEE\x80\x80")},       // U+D7FF skips the surrogates
        {"a\xF4\x8F\xBF\xBF", QByteArray("b")},             // U+10FFFF has no successor: the one before grows
        {"\xF4\x8F\xBF\xBF", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(prefixUpperBound(QByteArray(c.prefix)), c.bound) << c.prefix;
}

// Checks the paging calls and the single steps against an order computed here. The names include
// three equal ones and pairs differing by accent or case, since a position made of the key alone
// could skip or repeat rows inside such a run.
TEST_F(PgStoreTest, ReadsGoInFoldedNameOrderThroughRunsOfEqualNames)
{
    auto store = open();
    const QStringList added{QStringLiteral("Maria"), QStringLiteral("álvaro"), QStringLiteral("Maria"),
                            QStringLiteral("Érica"), QStringLiteral("erica"), QStringLiteral("Maria"),
                            QStringLiteral("Zé"), QStringLiteral("Ana")};
    struct Expected {
        QByteArray key;
        qint64 id;
        QString nome;
    };
    std::vector<Expected> expected;
    for (const QString& nome : added)
        expected.push_back({schema::foldedKey(nome).toUtf8(), add(*store, nome), nome});
    // Keys compare byte by byte and equal keys fall back to the id, so the three "Maria" rows keep
    // the order in which they were inserted. The server has to sort by the same pair for the
    // comparisons below to hold.
    std::sort(expected.begin(), expected.end(),
              [](const Expected& a, const Expected& b) { return std::tie(a.key, a.id) < std::tie(b.key, b.id); });
    QStringList order;
    for (const Expected& e : expected)
        order << e.nome;

    EXPECT_EQ(names(store->after(nullptr, 100)), order);
    QStringList backwards = order;
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(names(store->before(nullptr, 100)), backwards);

    // One step at a time, from each place, both ways.
    QStringList walked;
    // The walk is seeded with the first row, and each step starts from the position the previous
    // one returned. It ends when nextTo finds nothing after the last row, so a repeated row would
    // show up as a difference in the list or an endless loop.
    std::optional<StoredContact> step = store->byId(expected.front().id);
    while (step) {
        walked << step->values[1];
        step = store->nextTo(step->at, true);
    }
    EXPECT_EQ(walked, order);
    // The page holds places 0 to 3, so its last row is place 3. Reading two after it must give
    // places 4 and 5, and two before it places 2 and 1, nearest first. The starting row itself is
    // in neither result.
    const std::vector<ListedContact> middle = store->after(nullptr, 4);
    EXPECT_EQ(names(store->after(&middle.back().at, 2)), order.mid(4, 2));
    EXPECT_EQ(names(store->before(&middle.back().at, 2)), (QStringList{order[2], order[1]}));
    EXPECT_FALSE(store->nextTo(OrderPosition{false, expected.back().key, expected.back().id}, true));
    EXPECT_FALSE(store->isEmpty());
}

// The typed text is folded like the stored names, which is why "AN" finds "Ana" and both "e" and
// "é" find "Érica". "Ana" and "ana" share a key, so the one inserted first is found.
TEST_F(PgStoreTest, PrefixSearchFindsTheFirstMatchInNameOrder)
{
    auto store = open();
    for (const char* nome : {"Alberto", "Ana", "Érica", "¿Quem?", "Bruno", "ana"})
        add(*store, QString::fromUtf8(nome));
    // "c" must give nothing although later names exist: the next key in order does not begin with
    // it. "anab" is longer than the key of "Ana", so that is no match either. "¿" is U+00BF, the
    // character whose upper bound needs a carry into the next byte.
    struct Case {
        const char* typed;
        const char* found;  // nullptr: nothing
    } const cases[] = {
        {"a", "Alberto"}, {"AN", "Ana"}, {"e", "Érica"}, {"é", "Érica"},
        {"¿", "¿Quem?"},  {"b", "Bruno"}, {"c", nullptr}, {"anab", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<ListedContact> found =
            store->firstWithKeyPrefix(schema::foldedKey(QString::fromUtf8(c.typed)).toUtf8());
        if (c.found == nullptr)
            EXPECT_FALSE(found) << c.typed;
        else
            EXPECT_EQ(found ? found->nome : QString(), QString::fromUtf8(c.found)) << c.typed;
    }
}

// The token identifies an insert across tries. Sending it again updates the row already stored and
// returns the same id, so a client unsure of the first outcome can repeat the insert without
// making a duplicate.
TEST_F(PgStoreTest, InsertsReturnTheirPlaceNeverReuseIdsAndARetryStoresOnce)
{
    auto store = open();
    const QByteArray token = newToken();
    const OrderPosition first = insert(*store, contact(QStringLiteral("Álvaro"), QStringLiteral("555")), token);
    EXPECT_EQ(first.key, schema::foldedKey(QStringLiteral("Álvaro")).toUtf8());
    // The outcome of the first try was unknown to the client: it tries
    // again, with the pending record changed meanwhile.
    EXPECT_EQ(insert(*store, contact(QStringLiteral("Álvaro"), QStringLiteral("556")), token).id, first.id);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(store->byId(first.id)->values[2], QStringLiteral("556"));

    store->remove(first.id, {});
    store->remove(first.id, {});  // already gone counts as removed
    // The removed row had the highest id, so a number derived from the rows still present would be
    // handed out again here. A greater id shows that a deleted contact's number does not come
    // back.
    EXPECT_GT(add(*store, QStringLiteral("Bruno")), first.id);
    EXPECT_EQ(store->byId(first.id), std::nullopt);
}

// An update carries both the values read earlier and the new ones, and the stored row decides the
// outcome: still equal to the old values, it is written; already equal to the new ones, it counts
// as written; anything else is a conflict, and a missing row is Gone.
TEST_F(PgStoreTest, AnUpdateWritesOnlyOverTheValuesReadUnderTheLock)
{
    auto store = open();
    const qint64 id = add(*store, QStringLiteral("Ana"));
    const ContactValues read = store->byId(id)->values;
    ContactValues changed = read;
    changed[1] = QStringLiteral("Ana Lúcia");
    changed[2] = QStringLiteral("555-0101");

    const UpdateResult written = store->update(id, read, changed);
    EXPECT_EQ(written.outcome, UpdateOutcome::Written);
    EXPECT_EQ(written.at.key, schema::foldedKey(changed[1]).toUtf8());
    EXPECT_EQ(store->byId(id)->values, (ContactValues{QString::number(id), changed[1], changed[2], {}, {}, {}}));
    // A retry of the same update (its first outcome unknown) is no conflict.
    EXPECT_EQ(store->update(id, read, changed).outcome, UpdateOutcome::Written);

    // Another client changes the mobile number, index 4, while the update below sets the e-mail,
    // index 5. The fields do not overlap, yet the update is refused, because the whole row is
    // compared and not just the fields being changed.
    admin().exec("UPDATE \"Contatos\" SET \"Celular\" = '9999' WHERE \"ID\" = $1", pg::Params().integer(id));
    ContactValues other = changed;
    other[5] = QStringLiteral("ana@example.org");
    EXPECT_EQ(store->update(id, changed, other).outcome, UpdateOutcome::ChangedMeanwhile);
    EXPECT_EQ(store->byId(id)->values[4], QStringLiteral("9999"));

    store->remove(id, {});
    EXPECT_EQ(store->update(id, changed, other).outcome, UpdateOutcome::Gone);
}

TEST_F(PgStoreTest, RecordLocksExcludeOtherClientsUntilReleasedOrTheirConnectionEnds)
{
    auto mine = open();
    auto theirs = open();
    const qint64 id = add(*mine, QStringLiteral("Ana"));
    ASSERT_TRUE(mine->tryLock(id));
    EXPECT_TRUE(mine->tryLock(id)) << "a lock held here is held, not stacked";
    EXPECT_FALSE(theirs->tryLock(id));
    mine->unlock(id);
    EXPECT_TRUE(theirs->tryLock(id)) << "one unlock releases it";
    theirs.reset();  // closing releases, as soon as the server has seen the connection end
    // Polled, because the server notices the closed connection in its own time and the lock may
    // still be held for a moment after the reset.
    EXPECT_TRUE(waitFor([&] { return mine->tryLock(id); }));
}

// Uses a real process so that the lock holder can die without running any cleanup. The child
// reports through the pipe once it has tried the lock, which lets the parent test the lock while
// it is known to be held.
TEST_F(PgStoreTest, AClientKilledWhileHoldingALockReleasesIt)
{
    auto store = open();
    const qint64 id = add(*store, QStringLiteral("Ana"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another client of the phone book: takes the lock and stays, until
        // killed (or this test dies, and with it the server's watchdog pipe).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(ready[0]);
        bool locked = false;
        try {
            // The child opens a connection of its own. The one inside `store` was inherited
            // through fork and shares its socket with the parent, so using it here would mix up
            // both sides' traffic. Leaving by _exit likewise skips the inherited destructors and
            // exit handlers.
            pg::PgEngine other(conninfo(), QStringLiteral("Table1"));
            locked = other.tryLock(id);
            const char answer = locked ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) != 1)
                ::_exit(2);
            ::pause();
        } catch (...) {
        }
        ::_exit(1);
    }
    ::close(ready[1]);
    char answer = 0;
    // Blocks until the child has answered. The parent's write end is already closed, so a child
    // that exits without answering makes this read return 0 and fail the test instead of hanging
    // it.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, 'y');
    EXPECT_FALSE(store->tryLock(id));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // SIGKILL leaves the child no chance to unlock, so the release has to come from the server
    // when it sees the connection end.
    EXPECT_TRUE(waitFor([&] { return store->tryLock(id); })) << "the lock outlived its client";
}

// Losing the connection loses the lock, and another client may take the record before the first
// one is back. The later update must therefore obtain the lock again before writing, and fail as
// Busy when it cannot.
TEST_F(PgStoreTest, ALockLostWithItsConnectionIsTakenAgainBeforeWriting)
{
    auto mine = open();
    auto theirs = open();
    const qint64 id = add(*mine, QStringLiteral("Ana"));
    const ContactValues read = mine->byId(id)->values;
    ASSERT_TRUE(mine->tryLock(id));
    // The connection that holds the lock is cut from the server's side.
    terminateBackend(int(admin().exec("SELECT pid FROM pg_locks WHERE locktype = 'advisory' AND objid = $1::integer",
                                      pg::Params().integer(id)).integer(0, 0)));
    // Asserted at once without polling, since terminateBackend waits for the backend to exit.
    ASSERT_TRUE(theirs->tryLock(id)) << "the server dropped the lock with the connection";

    ContactValues changed = read;
    changed[2] = QStringLiteral("555");
    // The operation that meets the lost connection fails; the next one
    // reconnects, and finds the record locked by the other client.
    EXPECT_THROW(mine->byId(id), pg::PgError);
    // The row still holds the values in `read`, so comparing values alone would let this update
    // through. It is the lock held by the other client that stops it.
    try {
        mine->update(id, read, changed);
        FAIL() << "wrote a record another client holds";
    } catch (const pg::PgError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Record locked by another user."));
        EXPECT_EQ(error.fault(), EngineFault::Busy);
    }
    // With the record free, the same call takes the lock again by itself and writes; the test
    // never calls tryLock a second time.
    theirs->unlock(id);
    EXPECT_EQ(mine->update(id, read, changed).outcome, UpdateOutcome::Written);
}

// The role has been granted SELECT and nothing more. The store must report this right after
// opening, before a write has been tried, and must still throw if an insert is attempted.
TEST_F(PgStoreTest, ARoleThatMayOnlyReadOpensReadOnly)
{
    auto writer = open();
    add(*writer, QStringLiteral("Ana"));
    auto reader = open(QStringLiteral("leitor"));
    EXPECT_TRUE(reader->isReadOnly());
    EXPECT_FALSE(writer->isReadOnly());
    EXPECT_EQ(names(reader->after(nullptr, 10)), QStringList{QStringLiteral("Ana")});
    EXPECT_THROW(insert(*reader, contact(QStringLiteral("Bruno")), newToken()), pg::PgError);
}

// The constructor itself connects and checks the table, so each failure surfaces there as a
// PgError. The fault separates the kinds of trouble: a socket folder that does not exist is
// Unreachable, and connection settings carrying a password are Refused.
TEST_F(PgStoreTest, OpeningFailuresNameTheServerAndTheCause)
{
    struct Case {
        QString conninfo;
        const char* says;
        EngineFault fault;
    } const cases[] = {
        {QStringLiteral("host=%1/nada dbname=postgres").arg(server().socketFolder()), "Cannot connect to the server",
         EngineFault::Unreachable},
        {conninfo() + QStringLiteral(" password=segredo"), "holds a password", EngineFault::Refused},
    };
    for (const Case& c : cases) {
        try {
            pg::PgEngine store(c.conninfo, QStringLiteral("Table1"));
            ADD_FAILURE() << "opened " << c.conninfo.toStdString();
        } catch (const pg::PgError& error) {
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.says))) << error.message().toStdString();
            EXPECT_EQ(error.fault(), c.fault) << error.message().toStdString();
        }
    }
    // The server answers but the phone book is missing, which is reported as Damaged and not as
    // Unreachable. The next test's SetUp creates the table again.
    admin().execute("DROP TABLE \"Contatos\"");
    try {
        pg::PgEngine store(conninfo(), QStringLiteral("Table1"));
        FAIL() << "opened a database without the phone book";
    } catch (const pg::PgError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Cannot open the phone book on the server \"%1\": "
                                                  "relation \"Contatos\" does not exist").arg(pg::describeServer(conninfo())));
        EXPECT_EQ(error.fault(), EngineFault::Damaged);
    }
}

// The interrupted operation is reported to the caller and not silently repeated; the call after it
// reconnects and finds the data kept across the restart.
TEST_F(PgStoreTest, AfterAServerRestartTheFailedOperationSaysSoAndTheNextReconnects)
{
    auto store = open();
    const qint64 id = add(*store, QStringLiteral("Ana"));
    ASSERT_TRUE(server().restart());
    try {
        store->byId(id);
        FAIL() << "read over a connection the server cut";
    } catch (const pg::PgError& error) {
        EXPECT_EQ(error.fault(), EngineFault::Gone);
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Lost the connection to the server"))) << error.message().toStdString();
    }
    ASSERT_TRUE(store->byId(id));
    EXPECT_EQ(store->byId(id)->values[1], QStringLiteral("Ana"));
    add(*store, QStringLiteral("Bruno"));
    // A fresh connection, because the one kept by admin() was opened before the restart and is
    // replaced only once it reports itself lost.
    pg::Connection counter(conninfo(), QStringLiteral("counter"));
    EXPECT_EQ(counter.exec("SELECT count(*) FROM \"Contatos\"").integer(0, 0), 2);
}

TEST_F(PgStoreTest, ALossWhileIdleIsMadeGoodInTheBackgroundWithItsLocksAndTheViewReadAgain)
{
    auto mine = open();
    const qint64 id = add(*mine, QStringLiteral("Ana"));
    const ContactValues read = mine->byId(id)->values;
    ASSERT_TRUE(mine->tryLock(id));
    // The listener runs from the event loop, so `heard` rises while waitFor is processing events.
    // The first call expected here announces the reconnection itself, as no contact has changed.
    int heard = 0;
    mine->setChangeListener([&] { ++heard; });
    ASSERT_TRUE(server().restart());
    // Nothing asked of the store: it connects again by itself and has the
    // view read again for what it may have missed.
    EXPECT_TRUE(waitFor([&] { return heard > 0; }, 30000)) << "no reconnection while idle";
    auto theirs = open();
    // A new client being refused proves that the reconnection also took back the lock, which the
    // server had dropped at the restart.
    EXPECT_FALSE(theirs->tryLock(id)) << "the lock held before the restart was not taken again";
    ContactValues changed = read;
    changed[2] = QStringLiteral("555");
    EXPECT_EQ(mine->update(id, read, changed).outcome, UpdateOutcome::Written);
    EXPECT_EQ(mine->byId(id)->values[2], QStringLiteral("555"));
    // Reset so that the next call heard can be put down to the insert and not to the reconnection.
    heard = 0;
    add(*theirs, QStringLiteral("Bruno"));
    EXPECT_TRUE(waitFor([&] { return heard > 0; }, 30000)) << "not listening again after the reconnection";
}

// Here the loss is discovered by a failing call and not while idle. No further call is made on the
// store, so the reconnection has to come from the event loop alone.
TEST_F(PgStoreTest, AfterAnOperationMetALostConnectionTheStoreConnectsAgainByItself)
{
    auto mine = open();
    const qint64 id = add(*mine, QStringLiteral("Ana"));
    int heard = 0;
    mine->setChangeListener([&] { ++heard; });
    ASSERT_TRUE(server().restart());
    EXPECT_THROW(mine->byId(id), pg::PgError);
    // Left alone after the error, it hears the other clients again.
    EXPECT_TRUE(waitFor([&] { return heard > 0; }, 30000)) << "no reconnection after the failed operation";
    heard = 0;
    auto theirs = open();
    add(*theirs, QStringLiteral("Bruno"));
    EXPECT_TRUE(waitFor([&] { return heard > 0; }, 30000)) << "not listening again";
}

// The counter must stay at zero for the store's own insert and rise for a change made elsewhere,
// so the announcement has to tell its sender apart from the other clients.
TEST_F(PgStoreTest, ChangesByOtherClientsAreHeardWithoutAsking)
{
    auto mine = open();
    auto theirs = open();
    int heard = 0;
    mine->setChangeListener([&] { ++heard; });
    mine->isEmpty();  // connected and listening

    add(*mine, QStringLiteral("Ana"));  // our own change is no news
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 0);

    add(*theirs, QStringLiteral("Bruno"));
    EXPECT_TRUE(waitFor([&] { return heard > 0; })) << "an insert by another client went unheard";
    heard = 0;
    // This delete goes through a plain connection and not through a PgEngine, so the notice cannot
    // depend on the changing client's own code.
    admin().exec("DELETE FROM \"Contatos\"");
    EXPECT_TRUE(waitFor([&] { return heard > 0; })) << "a foreign client's delete went unheard";
}

// Two phone books in one database, in two schemas: contact 1 of one is not
// contact 1 of the other, so editing one never locks the other.
TEST_F(PgStoreTest, RecordLocksOfTwoPhoneBooksInOneDatabaseDoNotCollide)
{
    admin().execute("DROP SCHEMA IF EXISTS outra CASCADE; CREATE SCHEMA outra");
    // The search path makes the unqualified table name resolve to the schema `outra`, so the same
    // statements work on a second phone book in the same database.
    const QString inOther = conninfo() + QStringLiteral(" options='-csearch_path=outra'");
    pg::createPhoneBook(inOther);
    auto mine = open();
    pg::PgEngine other(inOther, QStringLiteral("Table1"));
    const qint64 id = add(*mine, QStringLiteral("Ana"));
    // Both tables are new and number from the same start, so their first contacts share an id.
    // Without that the lock test below would prove nothing.
    ASSERT_EQ(insert(other, contact(QStringLiteral("Bia")), newToken()).id, id);
    ASSERT_TRUE(mine->tryLock(id));
    EXPECT_TRUE(other.tryLock(id)) << "the other phone book's contact of the same number";
    // A third client on the second phone book shows that its lock does exclude others, so the
    // success above is not due to locking having no effect there.
    pg::PgEngine sameAsOther(inOther, QStringLiteral("Table1"));
    EXPECT_FALSE(sameAsOther.tryLock(id)) << "within one phone book the lock holds";
    EXPECT_FALSE(open()->tryLock(id));
    admin().execute("DROP SCHEMA outra CASCADE");
}

// A table in a database that is not UTF-8 (made by hand: create refuses
// one): a search for a letter it cannot hold finds nothing, and a save of
// one is refused saying, in Portuguese, what the database cannot hold.
TEST_F(PgStoreTest, ADatabaseThatCannotHoldALetterFindsNothingAndRefusesItClearly)
{
    admin().execute("DROP DATABASE IF EXISTS latino");
    // PostgreSQL accepts an encoding other than the template's when copying template0, and the C
    // locale goes with any encoding. Creating and dropping are separate calls because neither may
    // run inside a transaction block.
    admin().execute("CREATE DATABASE latino ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C'");
    const QString latin = server().conninfo(QStringLiteral("postgres"), QStringLiteral("latino"));
    {
        // The scopes here and below close their connections before the final DROP DATABASE, which
        // the server refuses while other sessions are using the database.
        pg::Connection inLatin(latin, QStringLiteral("latino"));
        // The key column uses the "C" collation, which orders by bytes, as the prefix ranges
        // require.
        inLatin.execute("CREATE TABLE \"Contatos\" (\"ID\" integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                        "\"Nome\" text, \"Telefone\" text, \"TelefoneComercial\" text, \"Celular\" text, \"Email\" text, "
                        "\"NomeChave\" text COLLATE \"C\" NOT NULL, \"Ficha\" uuid UNIQUE)");
    }
    {
        pg::PgEngine store(latin, QStringLiteral("Table1"));
        // "é" exists in LATIN1, so this name is stored normally and serves as the match for the
        // search below.
        add(store, QStringLiteral("José"));
        EXPECT_FALSE(store.firstWithKeyPrefix(schema::foldedKey(QStringLiteral("Łu")).toUtf8()).has_value());
        // Follows the search for "Ł", which LATIN1 lacks, and shows that the connection still
        // answers ordinary searches afterwards.
        EXPECT_TRUE(store.firstWithKeyPrefix(schema::foldedKey(QStringLiteral("Jo")).toUtf8()).has_value());
        try {
            add(store, QStringLiteral("Łukasz"));
            ADD_FAILURE() << "stored a letter LATIN1 cannot hold";
        } catch (const pg::PgError& error) {
            EXPECT_EQ(error.fault(), EngineFault::Refused);
            EXPECT_TRUE(error.message().contains(QStringLiteral("LATIN1")) && error.message().contains(QStringLiteral("cannot hold")))
                << error.message().toStdString();
        }
    }
    admin().execute("DROP DATABASE latino");
}
