// Walking the whole name order one row or one page at a time, in both
// directions, through a long run of contacts whose names fold to the same key
// (ties go by ID): every step lands on the right contact and the view shows
// an unbroken, full stretch of the order around it.
#include "PhoneBookFixture.h"

using namespace ardelo;
using namespace ardelo::test;

namespace {

// Eight spellings of one folded name, written between other names so that
// their IDs are not consecutive; and the order they must come in.
struct RunOfEqualNames {
    explicit RunOfEqualNames(Engine engine)
        : book(engine)
    {
        const QStringList written = {
            "Zé", "Maria Silva", "Ana", "MARIA SILVA", "maria silva", "Mário", "María Silva", "Maria Sílva",
            "Bia", "MARÍA SILVA", "maría sílva", "Maria silva", "Marta",
        };
        book.add(written);
        // Every field tells which contact it belongs to.
        book.otherClient()->exec(QStringLiteral(
            "UPDATE \"Contatos\" SET \"Telefone\" = 'T' || \"ID\", \"TelefoneComercial\" = 'C' || \"ID\", "
            "\"Celular\" = 'M' || \"ID\", \"Email\" = 'e' || \"ID\" || '@x.br'"));
        order = QStringList{"Ana", "Bia", "Maria Silva", "MARIA SILVA", "maria silva", "María Silva", "Maria Sílva",
                            "MARÍA SILVA", "maría sílva", "Maria silva", "Mário", "Marta", "Zé"};
    }
    PhoneBook book;
    QStringList order;
};

// What is wrong with the table's place after it reached `expected` in
// `order` ("" when nothing).
QString placeProblems(const ContactTable& table, const QStringList& order, qsizetype expected, int viewRows)
{
    const QStringList shown = viewNames(table);
    const qsizetype top = expected - table.currentRow();
    if (table.field(1).text() != order[expected])
        return QStringLiteral("current %1, expected %2").arg(table.field(1).text(), order[expected]);
    const QString id = table.field(0).text();
    const QStringList details = {table.field(2).text(), table.field(3).text(), table.field(4).text(), table.field(5).text()};
    if (details != QStringList{"T" + id, "C" + id, "M" + id, "e" + id + "@x.br"})
        return QStringLiteral("fields of another contact with ID %1: ").arg(id) + details.join(u',');
    if (shown.size() != std::min<qsizetype>(viewRows, order.size()))
        return QStringLiteral("window not full: ") + shown.join(u',');
    if (top < 0 || top + shown.size() > order.size() || order.mid(top, shown.size()) != shown)
        return QStringLiteral("window out of order: ") + shown.join(u',');
    return QString();
}

class OrderWalks : public EngineTest {};

} // namespace

ON_BOTH_ENGINES(OrderWalks);

TEST_P(OrderWalks, RowsAndPagesThroughEqualNamesBothWays)
{
    RunOfEqualNames fixture(engine());
    const auto lastIndex = fixture.order.size() - 1;
    for (const int viewRows : {1, 3, 5, 20}) {
        for (const int step : {1, -1, 2, -2, 3, -3, 5, -5, 7, -7}) {
            SCOPED_TRACE(testing::Message() << viewRows << " rows, step " << step);
            auto table = fixture.book.open(viewRows);
            qsizetype at = 0;
            if (step < 0) {
                table->MoveLast();
                at = lastIndex;
            }
            for (;;) {
                ASSERT_EQ(placeProblems(*table, fixture.order, at, viewRows), QString()) << "at " << at;
                if ((step > 0 && at == lastIndex) || (step < 0 && at == 0))
                    break;
                table->MoveBy(step);
                at = std::clamp<qsizetype>(at + step, 0, lastIndex);
            }
            table->MoveBy(step);  // at the end already: stays
            EXPECT_EQ(placeProblems(*table, fixture.order, at, viewRows), QString());
        }
    }
}

TEST_P(OrderWalks, FoundInsideTheRunAndMovedFromThere)
{
    RunOfEqualNames fixture(engine());
    auto table = fixture.book.open(5);
    ASSERT_TRUE(table->FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("maria s")));
    EXPECT_EQ(placeProblems(*table, fixture.order, 2, 5), QString());  // the first of the run, lowest ID
    table->MoveTo(4);
    table->MoveBy(1);
    EXPECT_EQ(placeProblems(*table, fixture.order, 5, 5), QString());
    table->MoveBy(-3);
    EXPECT_EQ(placeProblems(*table, fixture.order, 2, 5), QString());
    EXPECT_FALSE(table->atFirst());
    EXPECT_FALSE(table->atLast());
}

// A contact another program changed or deleted while it was in the view:
// moving onto it shows it as it is now, and never its neighbour of the same
// name in its place.
TEST_P(OrderWalks, MovingOntoAContactAnotherProgramChanged)
{
    struct Case {
        const char* name;
        std::function<void(OtherClient&)> change;
        QString nome;  // the current contact after the move
        QString telefone;
    };
    const Case cases[] = {
        {"phone changed",
         [](OtherClient& other) {
             other.exec(QStringLiteral("UPDATE \"Contatos\" SET \"Telefone\" = '999' WHERE \"Nome\" = 'maria silva'"));
         },
         QStringLiteral("maria silva"), QStringLiteral("999")},
        {"renamed", [](OtherClient& other) { other.rename(QStringLiteral("maria silva"), QStringLiteral("Maria Souza")); },
         QStringLiteral("Maria Souza"), QString()},
        {"deleted",
         [](OtherClient& other) { other.exec(QStringLiteral("DELETE FROM \"Contatos\" WHERE \"Nome\" = 'maria silva'")); },
         QStringLiteral("María Silva"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOfEqualNames fixture(engine());
        auto table = fixture.book.open(20);
        c.change(*fixture.book.otherClient());
        table->MoveBy(4);  // onto "maria silva", inside the window and inside the run
        EXPECT_EQ(table->field(1).text(), c.nome);
        if (!c.telefone.isEmpty())
            EXPECT_EQ(table->field(2).text(), c.telefone);
        else
            EXPECT_EQ(table->field(2).text(), QStringLiteral("T") + table->field(0).text());
        EXPECT_EQ(table->row(table->currentRow()).nome, c.nome);
    }
}
