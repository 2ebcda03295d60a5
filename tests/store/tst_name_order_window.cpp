// The table's view on its own, over a real engine that counts the reads it
// is asked for: the caches of the window answer what they hold without
// asking the engine (on a server each read is a round trip), and give way
// as soon as the phone book changed under them. The cache of the last
// records holds only on a file, whose data version tells another client's
// commit; a server's reads each see the latest commits.
#include "PhoneBookFixture.h"

#include "engine/PhoneBooks.h"
#include "table/NameKey.h"
#include "table/NameOrderWindow.h"

using namespace ardelo;
using namespace ardelo::test;

namespace {

// An engine that hands every call to a real one, counting the reads.
class CountingEngine final : public ContactEngine {
public:
    explicit CountingEngine(std::unique_ptr<ContactEngine> engine)
        : m_engine(std::move(engine))
    {
    }
    int reads = 0;

    bool isReadOnly() const override { return m_engine->isReadOnly(); }
    QString readOnlyReason() const override { return m_engine->readOnlyReason(); }
    std::vector<ListedContact> after(const OrderPosition* from, int count) override
    {
        ++reads;
        return m_engine->after(from, count);
    }
    std::vector<ListedContact> before(const OrderPosition* from, int count) override
    {
        ++reads;
        return m_engine->before(from, count);
    }
    std::optional<StoredContact> nextTo(const OrderPosition& from, bool forward) override
    {
        ++reads;
        return m_engine->nextTo(from, forward);
    }
    std::optional<StoredContact> at(const OrderPosition& position) override
    {
        ++reads;
        return m_engine->at(position);
    }
    std::optional<StoredContact> byId(qint64 id) override
    {
        ++reads;
        return m_engine->byId(id);
    }
    std::optional<ListedContact> firstWithKeyPrefix(const QByteArray& keyPrefix) override
    {
        ++reads;
        return m_engine->firstWithKeyPrefix(keyPrefix);
    }
    bool isEmpty() override
    {
        ++reads;
        return m_engine->isEmpty();
    }
    qint64 dataVersion() override { return m_engine->dataVersion(); }
    bool keysPending() override { return m_engine->keysPending(); }
    OrderPosition insert(const ContactValues& values, const QByteArray& key, const QByteArray& token,
                         const std::function<void(qint64)>& readBack) override
    {
        return m_engine->insert(values, key, token, readBack);
    }
    UpdateResult update(qint64 id, const ContactValues& read, const ContactValues& values) override
    {
        return m_engine->update(id, read, values);
    }
    void remove(qint64 id, const std::function<void()>& readBack) override { m_engine->remove(id, readBack); }
    bool tryLock(qint64 id) override { return m_engine->tryLock(id); }
    void unlock(qint64 id) noexcept override { m_engine->unlock(id); }
    std::unique_ptr<Snapshot> snapshot() override { return m_engine->snapshot(); }
    FreshSnapshot freshSnapshot(const std::function<void(qint64, qint64)>& progress) override
    {
        return m_engine->freshSnapshot(progress);
    }
    void setChangeListener(std::function<void()> listener) override { m_engine->setChangeListener(std::move(listener)); }
    bool announcesChanges() const override { return m_engine->announcesChanges(); }
    std::unique_ptr<BulkInsert> beginBulkInsert(Duplicates duplicates) override
    {
        return m_engine->beginBulkInsert(duplicates);
    }
    qint64 readAll(ReadOrder order, const std::function<void(qint64)>& total, const ContactSink& each) override
    {
        return m_engine->readAll(order, total, each);
    }
    qint64 lastNumber() override { return m_engine->lastNumber(); }
    CheckReport check() override { return m_engine->check(); }

private:
    const std::unique_ptr<ContactEngine> m_engine;
};

QStringList shownNames(const NameOrderWindow& window)
{
    QStringList names;
    for (int row = 0; row < window.rowCount(); ++row)
        names << window.row(row).view.nome;
    return names;
}

// Twelve contacts N01 ... N12 and a window of 5 rows over them.
struct WindowOverABook {
    explicit WindowOverABook(Engine kind)
        : book(kind)
        , window(bookName)
    {
        QStringList names;
        for (int n = 12; n >= 1; --n)
            names << QStringLiteral("N%1").arg(n, 2, 10, QLatin1Char('0'));
        book.add(names);
        engine = std::make_unique<CountingEngine>(openPhoneBook(book.path(), book.path(), BookUse::Edit));
        window.attach(*engine);
        window.setViewRows(5);
    }
    ~WindowOverABook() { window.detach(); }

    // Writes a new contact as the table does, the window about it placed
    // inside the write.
    void insert(const QString& nome)
    {
        ContactValues values;
        values.setName(nome);
        const OrderPosition at{false, foldedKey(nome).toUtf8(), 0};
        engine->insert(values, at.key, nome.toUtf8(), [&](qint64 id) {
            values.setId(id);
            window.showInserted(ListedContact{OrderPosition{false, at.key, id}, nome}, 4, values, false);
        });
    }

    PhoneBook book;
    const QString bookName = QStringLiteral("banco.db");
    std::unique_ptr<CountingEngine> engine;
    NameOrderWindow window;
};

class WindowCaches : public EngineTest {};

} // namespace

ON_BOTH_ENGINES(WindowCaches);

TEST(WindowCachesOfAFile, TheLastRecordsAreReadOnceWhileOnlyThisClientWrites)
{
    WindowOverABook fixture(Engine::File);
    NameOrderWindow& window = fixture.window;
    {
        const NameOrderWindow::FreshSnapshot snapshot(window);
        window.showNewAtEnd();
    }
    EXPECT_EQ(shownNames(window), (QStringList{"N09", "N10", "N11", "N12", ""}));

    // The new record appended and written, then another blank: from the cache.
    fixture.engine->reads = 0;
    ASSERT_TRUE(window.showCachedNewAtEnd());
    fixture.insert(QStringLiteral("N115"));
    EXPECT_EQ(shownNames(window), (QStringList{"N08", "N09", "N10", "N11", "N115"}));
    EXPECT_EQ(window.values().name(), QStringLiteral("N115"));
    ASSERT_TRUE(window.showCachedNewAtEnd());
    EXPECT_EQ(shownNames(window), (QStringList{"N10", "N11", "N115", "N12", ""}));
    EXPECT_EQ(fixture.engine->reads, 0);

    // A rename by this client among them: the cache goes.
    window.forgetTailUnlessBefore(OrderPosition{false, foldedKey(QStringLiteral("N11")).toUtf8(), 0});
    EXPECT_FALSE(window.showCachedNewAtEnd());
}

TEST(WindowCachesOfAFile, AnotherClientsCommitEndsTheCacheOfTheLastRecords)
{
    WindowOverABook fixture(Engine::File);
    NameOrderWindow& window = fixture.window;
    {
        const NameOrderWindow::FreshSnapshot snapshot(window);
        window.showNewAtEnd();
    }
    fixture.book.otherClient()->insert(QStringLiteral("Zz"));
    EXPECT_FALSE(window.showCachedNewAtEnd());
    {
        const NameOrderWindow::FreshSnapshot snapshot(window);
        window.showNewAtEnd();
    }
    EXPECT_EQ(shownNames(window), (QStringList{"N10", "N11", "N12", "Zz", ""}));
}

TEST_P(WindowCaches, AnAnswerAboutTheEndsHoldsUntilForgotten)
{
    WindowOverABook fixture(engine());
    NameOrderWindow& window = fixture.window;
    window.showFirst();
    window.moveBy(1);
    fixture.engine->reads = 0;
    EXPECT_FALSE(window.atFirst());
    EXPECT_FALSE(window.atLast());
    EXPECT_FALSE(window.atFirst());
    EXPECT_FALSE(window.atLast());
    EXPECT_EQ(fixture.engine->reads, 2);

    // Another record current: asked again.
    window.moveBy(-1);
    fixture.engine->reads = 0;
    EXPECT_TRUE(window.atFirst());
    EXPECT_EQ(fixture.engine->reads, 1);

    // Forgotten (the table tells a change): asked again, and the answer
    // is the phone book's as it is now.
    fixture.book.otherClient()->insert(QStringLiteral("A"));
    window.forgetEdges();
    fixture.engine->reads = 0;
    EXPECT_FALSE(window.atFirst());
    EXPECT_EQ(fixture.engine->reads, 1);
}

// The table reads the rows about a deleted contact inside the delete's own
// transaction: it sees the contact gone, and what the reading raises
// undoes the delete.
TEST(WindowCachesOfAFile, TheRowsAboutADeletedContactAreReadInsideItsWrite)
{
    WindowOverABook fixture(Engine::File);
    NameOrderWindow& window = fixture.window;
    {
        const NameOrderWindow::FreshSnapshot snapshot(window);
        window.showFirst();
    }
    const qint64 first = window.currentPosition().id;
    EXPECT_THROW(fixture.engine->remove(first, [] { throw EngineError(QStringLiteral("read failed"), EngineFault::Other); }),
                 EngineError);
    EXPECT_TRUE(fixture.engine->byId(first).has_value());

    bool closed = false;
    fixture.engine->remove(first, [&] { closed = window.closeGapInWrite(0); });
    EXPECT_TRUE(closed);
    EXPECT_EQ(shownNames(window), (QStringList{"N02", "N03", "N04", "N05", "N06"}));
    EXPECT_EQ(window.values().name(), QStringLiteral("N02"));
    EXPECT_FALSE(fixture.engine->byId(first).has_value());
}
