// The window of records the list draws: where the current record sits after
// each move and operation (5 visible rows, 12 contacts N01 ... N12).
#include "PhoneBookFixture.h"

using namespace ardelo;
using namespace ardelo::test;

namespace {

// The range includes both ends: names(9, 12) gives N09, N10, N11, N12. Padding to two digits makes
// text order the same as number order, which the expected windows rely on.
QStringList names(int first, int last)
{
    QStringList list;
    for (int n = first; n <= last; ++n)
        list << QStringLiteral("N%1").arg(n, 2, 10, QLatin1Char('0'));
    return list;
}

// A failed ASSERT_TRUE returns from this helper only, so the calling case still runs on to its own
// checks.
void find(ContactTable& table, const char* text)
{
    ASSERT_TRUE(table.FindNamePrefix(QStringLiteral("Nome"), QLatin1String(text)));
}

// Twelve contacts, written out of name order on purpose.
struct TwelveContacts {
    explicit TwelveContacts(Engine engine)
        : book(engine)
    {
        QStringList shuffled = names(1, 12);
        // N12 is written first and N01 last, so a window in order of writing would already fail
        // the "opened" case.
        std::reverse(shuffled.begin(), shuffled.end());
        book.add(shuffled);
        table = book.open(5);
    }
    // Declared before the table and so destroyed after it: the table goes while its book still
    // exists.
    PhoneBook book;
    std::unique_ptr<ContactTable> table;
};

class ViewPlacement : public EngineTest {};

} // namespace

ON_BOTH_ENGINES(ViewPlacement);

TEST_P(ViewPlacement, MovesAndOperations)
{
    struct Case {
        const char* name;
        std::function<void(ContactTable&)> act;
        // Expected names from the top row down; an empty string stands for the blank new record.
        QStringList window;
        // Expected row of the current record, counted from 0 within the window. MoveTo takes such
        // a row too, not a record number: after MoveLast, MoveTo(0) is N08, and MoveBy(-1) from
        // there brings in N07 at the top.
        int row;
    };
    // Paging by 5 from N03 on row 2 gives N08, still on row 2; five more would pass N12, so the
    // move stops there and the window fills back to N08. A found record goes to the middle row, 2
    // of 5, unless an end is near: N02 has one record above it and lands on row 1, N11 has one
    // below and lands on row 3. Deleting N10 from the window N08 to N12 makes N11 current; N07
    // then comes in at the top and N11 ends on row 3.
    const Case cases[] = {
        {"opened", [](ContactTable&) {}, names(1, 5), 0},
        {"next inside the window", [](ContactTable& t) { t.MoveBy(1); t.MoveBy(1); }, names(1, 5), 2},
        {"next at the bottom edge scrolls by one", [](ContactTable& t) { t.MoveTo(4); t.MoveBy(1); }, names(2, 6), 4},
        {"previous at the top edge scrolls by one", [](ContactTable& t) { t.MoveLast(); t.MoveTo(0); t.MoveBy(-1); },
         names(7, 11), 0},
        {"previous at the first record stays", [](ContactTable& t) { t.MoveBy(-1); }, names(1, 5), 0},
        {"page down keeps the row", [](ContactTable& t) { t.MoveTo(2); t.MoveBy(5); }, names(6, 10), 2},
        {"page down near the end fills backward", [](ContactTable& t) { t.MoveTo(2); t.MoveBy(5); t.MoveBy(5); },
         names(8, 12), 4},
        {"page up near the start", [](ContactTable& t) { t.MoveLast(); t.MoveBy(-5); t.MoveBy(-5); }, names(1, 5), 1},
        {"last", [](ContactTable& t) { t.MoveLast(); }, names(8, 12), 4},
        {"first after last", [](ContactTable& t) { t.MoveLast(); t.MoveFirst(); }, names(1, 5), 0},
        {"move to a row does not scroll", [](ContactTable& t) { t.MoveTo(3); }, names(1, 5), 3},
        {"found in the middle", [](ContactTable& t) { find(t, "N07"); }, names(5, 9), 2},
        {"found near the start", [](ContactTable& t) { find(t, "N02"); }, names(1, 5), 1},
        {"found near the end keeps the window full", [](ContactTable& t) { find(t, "N11"); }, names(8, 12), 3},
        {"append: last records and the blank at the bottom", [](ContactTable& t) { t.AppendBlank(); },
         names(9, 12) << QString(), 4},
        {"written new record stays on its row",
         [](ContactTable& t) {
             // N065 sorts between N06 and N07. The blank was on row 4, so the written record stays
             // there and the four names before it, N03 to N06, fill the rows above.
             t.AppendBlank();
             t.field(1).setText(QStringLiteral("N065"));
             t.WritePending();
         },
         names(3, 6) << QStringLiteral("N065"), 4},
        {"written edit stays on its row",
         [](ContactTable& t) {
             // The search puts N07 on row 2. Renamed to N115 it sorts between N11 and N12, so
             // keeping row 2 would leave the bottom row empty; one more record comes in above and
             // the edited one ends on row 3.
             find(t, "N07");
             t.StartEdit();
             t.field(1).setText(QStringLiteral("N115"));
             t.WritePending();
         },
         QStringList{"N09", "N10", "N11", "N115", "N12"}, 3},
        {"deleted: the next takes the row", [](ContactTable& t) { t.MoveTo(2); t.DeleteCurrent(); },
         QStringList{"N01", "N02", "N04", "N05", "N06"}, 2},
        {"deleted last: the previous", [](ContactTable& t) { t.MoveLast(); t.DeleteCurrent(); }, names(7, 11), 4},
        {"deleted on the bottom row: the next comes in", [](ContactTable& t) { t.MoveTo(4); t.DeleteCurrent(); },
         QStringList{"N01", "N02", "N03", "N04", "N06"}, 4},
        {"deleted near the end: the window fills from above",
         [](ContactTable& t) { t.MoveLast(); t.MoveTo(2); t.DeleteCurrent(); },
         QStringList{"N07", "N08", "N09", "N11", "N12"}, 3},
        {"deleted first", [](ContactTable& t) { t.DeleteCurrent(); }, names(2, 6), 0},
        {"discarded append: as after last", [](ContactTable& t) { t.AppendBlank(); t.DiscardPending(); }, names(8, 12), 4},
        {"up from an untouched new record: the last", [](ContactTable& t) { t.AppendBlank(); t.MoveBy(-1); },
         names(8, 12), 4},
        {"up from a typed new record: written, then one up",
         [](ContactTable& t) {
             // Typed text makes the new record worth keeping, so the move writes N13 first and
             // then steps to N12. N13 holds row 4 of the window N09 to N13, which leaves N12 on
             // row 3 without scrolling. An untouched blank is dropped instead, and N12 is then on
             // the bottom row.
             t.AppendBlank();
             t.field(1).setText(QStringLiteral("N13"));
             t.MoveBy(-1);
         },
         names(9, 13), 3},
        {"discarded edit keeps the row", [](ContactTable& t) { t.MoveTo(3); t.StartEdit(); t.DiscardPending(); },
         names(1, 5), 3},
        {"more rows keep the current one", [](ContactTable& t) { find(t, "N07"); t.setViewRows(7); }, names(5, 11), 2},
        {"fewer rows keep it visible", [](ContactTable& t) { t.MoveTo(4); t.setViewRows(3); }, names(3, 5), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own book, since many of them write or delete contacts and every
        // expected window starts from N01 to N12 with N01 current.
        TwelveContacts fixture(engine());
        ContactTable& table = *fixture.table;
        c.act(table);
        EXPECT_EQ(viewNames(table), c.window);
        EXPECT_EQ(table.currentRow(), c.row);
        // The drawn row and the current record's field are read by different calls; they must name
        // the same contact.
        EXPECT_EQ(table.row(table.currentRow()).nome, table.field(1).text());
    }
}

TEST_P(ViewPlacement, EdgesOfTheTableForTheScrollBar)
{
    TwelveContacts fixture(engine());
    ContactTable& table = *fixture.table;
    EXPECT_TRUE(table.atFirst());
    EXPECT_FALSE(table.atLast());
    table.MoveBy(1);
    EXPECT_FALSE(table.atFirst());
    table.MoveLast();
    EXPECT_TRUE(table.atLast());
    table.MoveBy(1);  // stops at the end
    EXPECT_EQ(table.field(1).text(), QStringLiteral("N12"));
    // The blank record counts as the end of the table, although it is not written yet.
    table.AppendBlank();
    EXPECT_TRUE(table.atLast());
    EXPECT_FALSE(table.atFirst());
}

TEST_P(ViewPlacement, ControlsAreToldOfEachChange)
{
    TwelveContacts fixture(engine());
    ContactTable& table = *fixture.table;
    // The counts add up from here on until events is cleared, so the first StateChanged below is
    // the one from StartEdit.
    RecordingLink link(table);
    table.MoveBy(1);
    EXPECT_EQ(link.countOf(DataEvent::RecordChanged), 1);
    EXPECT_EQ(link.countOf(DataEvent::ViewChanged), 1);
    EXPECT_EQ(link.countOf(DataEvent::StateChanged), 0);
    table.StartEdit();
    EXPECT_EQ(link.countOf(DataEvent::StateChanged), 1);
    table.field(2).setText(QStringLiteral("1"));
    // Cleared so that the first event below is the first one the settling move sends.
    link.events.clear();
    table.MoveBy(1);  // settles: the controls put in their texts, then the write
    ASSERT_FALSE(link.events.empty());
    // UpdateRecord has to come before the write, or text still held by a control would be missing
    // from the written record.
    EXPECT_EQ(link.events.front().first, DataEvent::UpdateRecord);
    EXPECT_EQ(link.countOf(DataEvent::StateChanged), 1);
    // Only a lower bound, as this one call both writes the record and moves on.
    EXPECT_GE(link.countOf(DataEvent::RecordChanged), 1);
    link.events.clear();
    table.setViewRows(8);
    EXPECT_EQ(link.countOf(DataEvent::ViewChanged), 1);
}

TEST_P(ViewPlacement, SmallTablesFillWhatThereIs)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("B"), QStringLiteral("A")});
    auto table = book.open(5);
    // With two contacts the blank follows them directly on row 2; it does not go to the bottom row
    // of the five.
    table->AppendBlank();
    EXPECT_EQ(viewNames(*table), (QStringList{"A", "B", ""}));
    EXPECT_EQ(table->currentRow(), 2);
    // AA sorts between A and B. There are no further records to fill the rows above, so here the
    // written record cannot keep row 2 and moves to row 1.
    table->field(1).setText(QStringLiteral("AA"));
    table->WritePending();
    EXPECT_EQ(viewNames(*table), (QStringList{"A", "AA", "B"}));
    EXPECT_EQ(table->currentRow(), 1);
    table->MoveTo(2);
    // B is the last record, so the move has nowhere to go and the row stays.
    table->MoveBy(1);
    EXPECT_EQ(table->currentRow(), 2);
}

// AppendBlank shows the table's last records above the new one, whatever
// was written since the last time it did: by this table (in that part of
// the order or elsewhere) or by another program.
TEST_P(ViewPlacement, AppendingShowsTheLastRecordsAfterAnyWrite)
{
    struct Case {
        const char* name;
        std::function<void(ContactTable&, OtherClient&)> act;
    };
    // The search is by prefix, so from must lead to the intended contact first. WritePending ends
    // the edit, leaving the table ready for the AppendBlank that follows.
    auto rename = [](ContactTable& t, const char* from, const char* to) {
        find(t, from);
        t.StartEdit();
        t.field(1).setText(QLatin1String(to));
        t.WritePending();
    };
    // "Them" in the case names is the last four contacts, N09 to N12, which the first AppendBlank
    // showed above the blank.
    const Case cases[] = {
        {"nothing", [](ContactTable&, OtherClient&) {}},
        {"a contact written before them", [](ContactTable& t, OtherClient&) { addContact(t, QStringLiteral("N03b")); }},
        {"a contact written among them", [](ContactTable& t, OtherClient&) { addContact(t, QStringLiteral("N10b")); }},
        {"a contact written after them", [](ContactTable& t, OtherClient&) { addContact(t, QStringLiteral("Zz")); }},
        {"one of them deleted", [](ContactTable& t, OtherClient&) { find(t, "N11"); t.DeleteCurrent(); }},
        {"an earlier one deleted", [](ContactTable& t, OtherClient&) { find(t, "N02"); t.DeleteCurrent(); }},
        {"one of them renamed to the start", [&](ContactTable& t, OtherClient&) { rename(t, "N12", "A"); }},
        {"an earlier one renamed to the end", [&](ContactTable& t, OtherClient&) { rename(t, "N01", "Zz"); }},
        {"another program adds one at the end", [](ContactTable&, OtherClient& other) { other.insert(QStringLiteral("Zz")); }},
        {"another program deletes one of them",
         [](ContactTable&, OtherClient& other) { other.exec(QStringLiteral("DELETE FROM \"Contatos\" WHERE \"Nome\" = 'N12'")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwelveContacts twelve(engine());
        ContactTable& table = *twelve.table;
        auto other = twelve.book.otherClient();
        // Without this first look there would be no earlier end of the table to go stale, and the
        // cases would not test what they name.
        table.AppendBlank();  // the first look at the end of the table
        table.DiscardPending();
        c.act(table, *other);
        table.AppendBlank();
        // The expected rows come from the book through the other client, not from the table under
        // test. The query reads from the end and prepend turns the names round: with N12 deleted
        // it returns N11, N10, N09, N08, giving N08 to N11 and then the blank.
        QStringList expected;
        for (const QString& nome : other->column(
                 QStringLiteral("SELECT \"Nome\" FROM \"Contatos\" ORDER BY \"NomeChave\" DESC, \"ID\" DESC LIMIT 4")))
            expected.prepend(nome);
        expected << QString();  // the new record
        EXPECT_EQ(viewNames(table), expected);
        table.DiscardPending();
    }
}

// The window's caches are of the phone book they were read from: a table
// closed and opened on another book shows that book's records, as a new
// record too, whatever it remembered of the first.
TEST_P(ViewPlacement, ReopenedOnAnotherBookShowsOnlyThatBook)
{
    TwelveContacts twelve(engine());
    ContactTable& table = *twelve.table;
    table.AppendBlank();  // the end of the first book looked at
    table.DiscardPending();
    // Leaves the first book in mid-table, so that atLast after reopening has to come from the
    // second book's records.
    find(table, "N07");
    ASSERT_FALSE(table.atLast());

    PhoneBook other(engine());
    other.add({QStringLiteral("B1"), QStringLiteral("B2")});
    table.close();
    table.setTableName(other.path());
    table.open();
    EXPECT_EQ(viewNames(table), (QStringList{"B1", "B2"}));
    table.MoveLast();
    EXPECT_TRUE(table.atLast());
    table.AppendBlank();
    EXPECT_EQ(viewNames(table), (QStringList{"B1", "B2", ""}));
    table.field(1).setText(QStringLiteral("B3"));
    table.WritePending();
    EXPECT_EQ(viewNames(table), (QStringList{"B1", "B2", "B3"}));
    // Counted in the book itself: the new record went to the second book, not only into the
    // window.
    EXPECT_EQ(other.count(), 3);
}

// Contacts appended one after another, some deleted again, now and then
// beside another program's writes: after each step the window holds what
// reading the phone book gives, the new or blank record on the bottom row.
TEST_P(ViewPlacement, AppendingOneAfterAnotherShowsWhatTheBookHolds)
{
    TwelveContacts twelve(engine());
    ContactTable& table = *twelve.table;
    auto other = twelve.book.otherClient();
    const QString lastFour = QStringLiteral("SELECT \"Nome\" FROM \"Contatos\" ORDER BY \"NomeChave\" DESC, \"ID\" DESC LIMIT 4");
    // The four contacts that sort just before nome, in ascending order. The key is compared with
    // the lower-cased name, and the strict comparison leaves out the record just written. For N115
    // this gives N08, N09, N10, N11.
    auto fourBefore = [&](const QString& nome) {
        QStringList four;
        for (const QString& found : other->column(
                 QStringLiteral("SELECT \"Nome\" FROM \"Contatos\" WHERE \"NomeChave\" < '%1' "
                                "ORDER BY \"NomeChave\" DESC, \"ID\" DESC LIMIT 4").arg(nome.toLower())))
            four.prepend(found);
        return four;
    };
    struct Step {
        const char* nome;     // appended and written
        bool deleteAgain;     // then deleted
        const char* foreign;  // another program's contact added before the step, or null
    };
    // The names fall after, among and before the last four, so the remembered end must grow, take
    // insertions and lose records. N14 is deleted and then appended again. N119, added before
    // N118, shows above the blank but not above the written N118, since it sorts after it.
    const Step steps[] = {
        {"N125", false, nullptr}, {"N115", false, nullptr}, {"N13", true, nullptr},  {"N116", false, nullptr},
        {"N065", false, nullptr}, {"N117", true, nullptr},  {"N118", false, "N119"}, {"N111", false, nullptr},
        {"N14", true, nullptr},   {"N14", false, nullptr},  {"N113", false, nullptr}, {"N112", false, "Zz"},
    };
    for (const Step& step : steps) {
        const QString nome = QLatin1String(step.nome);
        SCOPED_TRACE(step.nome);
        // Inserted before AppendBlank, so the blank's view must already take the other program's
        // contact into account.
        if (step.foreign != nullptr)
            other->insert(QLatin1String(step.foreign));
        table.AppendBlank();
        QStringList blankView;
        for (const QString& found : other->column(lastFour))
            blankView.prepend(found);
        EXPECT_EQ(viewNames(table), blankView << QString());
        table.field(1).setText(nome);
        table.WritePending();
        EXPECT_EQ(viewNames(table), fourBefore(nome) << nome);
        // Each step's name has at least four contacts before it, so the written record can always
        // hold the bottom row.
        EXPECT_EQ(table.currentRow(), 4);
        EXPECT_EQ(table.field(1).text(), nome);
        if (step.deleteAgain)
            table.DeleteCurrent();
    }
}

// A file announces nothing: what another program committed (an import by
// the companion command, a deletion) shows at the next move, in every row
// of the view, about the row the move went to as the user saw it.
TEST(ViewOfAFile, AMoveShowsWhatAnotherProgramCommitted)
{
    struct Case {
        const char* name;
        std::function<void(ContactTable&)> moveFromN01;  // current N01 on the top row
        QStringList view;
        int currentRow;
    };
    // The order is now A0, N01, N015, N02, N04. One down still goes to N02, the next name the user
    // saw, and keeps it on row 1, so N015 takes row 0. N03 is gone, so N04 stands in for it on row
    // 2. Five down from N01 is N06 in the old order and the new, as one name came in and one went.
    const Case cases[] = {
        {"one down", [](ContactTable& t) { t.MoveBy(1); }, {"N015", "N02", "N04", "N05", "N06"}, 1},
        {"a click on N02", [](ContactTable& t) { t.MoveTo(1); }, {"N015", "N02", "N04", "N05", "N06"}, 1},
        {"a click on N03, deleted meanwhile", [](ContactTable& t) { t.MoveTo(2); },
         {"N015", "N02", "N04", "N05", "N06"}, 2},
        {"a page down", [](ContactTable& t) { t.MoveBy(5); }, {"N06", "N07", "N08", "N09", "N10"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwelveContacts twelve(Engine::File);
        ContactTable& table = *twelve.table;
        // Confirms that the window was read before the other program writes, so the rows below are
        // out of date when the move starts.
        ASSERT_EQ(viewNames(table), names(1, 5));
        auto other = twelve.book.otherClient();
        // Sorts before N01, so a window placed by counting from the start of the table would be
        // off by one.
        other->insert(QStringLiteral("A0"));
        other->insert(QStringLiteral("N015"));
        other->exec(QStringLiteral("DELETE FROM \"Contatos\" WHERE \"Nome\" = 'N03'"));

        c.moveFromN01(table);
        EXPECT_EQ(viewNames(table), c.view);
        EXPECT_EQ(table.currentRow(), c.currentRow);
        EXPECT_EQ(table.field(1).text(), c.view.value(c.currentRow));
    }
}
