// The table's operations, their rules and what stays after each failure.
#include "PhoneBookFixture.h"

#include <QStringList>

using namespace ardelo;
using namespace ardelo::test;

namespace {

// Looks the field up on each call and returns the table's own Field, not a copy, so a test can set
// text through it and also compare its address with the field that a link event carries.
Field& nome(ContactTable& table) { return table.fieldByName(QStringLiteral("Nome")); }

// Texts come in field index order, so position 0 is ID and position 1 is Nome. The loop runs to
// kFieldCount, so a comparison with a list of fixed length also fails when the number of fields
// changes.
QStringList fieldTexts(const ContactTable& table)
{
    QStringList texts;
    for (int index = 0; index < ContactTable::kFieldCount; ++index)
        texts << table.field(index).text();
    return texts;
}

// The classes add nothing to EngineTest. They exist because googletest takes a suite's name from
// its fixture class, and each suite gets its engines by that name below.
class ContactTableOpen : public EngineTest {};
class ContactTableFields : public EngineTest {};
class ContactTableWrite : public EngineTest {};
class ContactTableDiscard : public EngineTest {};
class ContactTableEdit : public EngineTest {};
class ContactTableDelete : public EngineTest {};
class ContactTableErrors : public EngineTest {};

} // namespace

// A TEST_P body runs only for a suite that has been given parameters. A new fixture class above
// therefore needs its own line here, or its tests have no engine to run with.
ON_BOTH_ENGINES(ContactTableOpen);
ON_BOTH_ENGINES(ContactTableFields);
ON_BOTH_ENGINES(ContactTableWrite);
ON_BOTH_ENGINES(ContactTableDiscard);
ON_BOTH_ENGINES(ContactTableEdit);
ON_BOTH_ENGINES(ContactTableDelete);
ON_BOTH_ENGINES(ContactTableErrors);

TEST_P(ContactTableOpen, EmptyPhoneBookOpensBrowsingWithNoRecord)
{
    PhoneBook book(engine());
    auto table = book.open();
    EXPECT_EQ(table->state(), RecordState::Browsing);
    EXPECT_FALSE(table->isReadOnly());
    EXPECT_TRUE(table->HasNoRecords());
    EXPECT_EQ(table->rowCount(), 0);
    // With no record there is no row to point at, so the row is -1, and both ends are reported at
    // once: a loop that moves until atLast() or atFirst() stops before its first step.
    EXPECT_EQ(table->currentRow(), -1);
    EXPECT_TRUE(table->atFirst());
    EXPECT_TRUE(table->atLast());
    // The comparison takes a null and an empty QString as equal, so this checks that six fields
    // exist and show nothing, not which kind of empty they hold.
    EXPECT_EQ(fieldTexts(*table), QStringList(6, QString()));
}

TEST_P(ContactTableOpen, FirstRecordInNameOrderIsCurrent)
{
    PhoneBook book(engine());
    // Added in the reverse of name order, so a table that merely listed contacts by ID would show
    // Carla first and fail.
    book.add({QStringLiteral("Carla"), QStringLiteral("Bruno"), QStringLiteral("Ana")});
    auto table = book.open();
    EXPECT_EQ(nome(*table).text(), QStringLiteral("Ana"));
    EXPECT_EQ(table->currentRow(), 0);
    EXPECT_EQ(viewNames(*table), (QStringList{"Ana", "Bruno", "Carla"}));
}

TEST_P(ContactTableFields, NamesMatchIgnoringCase)
{
    PhoneBook book(engine());
    auto table = book.open();
    // Addresses are compared rather than texts: the lookup by name must yield the very object that
    // the index gives, whatever the case of the name asked for.
    EXPECT_EQ(&table->fieldByName(QStringLiteral("nome")), &table->field(1));
    EXPECT_EQ(&table->fieldByName(QStringLiteral("TELEFONECOMERCIAL")), &table->field(3));
    // Two ways to ask for an unknown field: findField answers null for a caller that can go on
    // without it, fieldByName raises an error naming both the table and the field.
    EXPECT_EQ(table->findField(QStringLiteral("Endereco")), nullptr);
    EXPECT_EQ(errorOf([&] { table->fieldByName(QStringLiteral("Endereco")); }),
              QStringLiteral("Table1: Field 'Endereco' not found"));
    EXPECT_EQ(table->field(1).objectName(), QStringLiteral("Table1Nome"));
}

TEST_P(ContactTableFields, TextIsCutToTheFieldSizeInCharacters)
{
    PhoneBook book(engine());
    auto table = book.open();
    // setText is refused while the table is Browsing, so a pending record has to exist before the
    // cases can write into it.
    table->AppendBlank();
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
    // Sizes count characters, not bytes or UTF-16 units. Nineteen digits in Telefone leave the
    // first 15. In Celular 14 nines and the emoji make 15 characters in 16 units, so the emoji
    // stays whole and only the x goes; after 15 nines the emoji no longer fits and goes entirely,
    // never as half a pair. In Nome, 59 accented letters and "ab" are 61 characters, cut to 60.
    struct Case {
        const char* field;
        QString given;
        QString kept;
    } cases[] = {
        {"Telefone", QStringLiteral("0123456789012345678"), QStringLiteral("012345678901234")},
        {"Celular", QString(14, QLatin1Char('9')) + emoji + QStringLiteral("x"), QString(14, QLatin1Char('9')) + emoji},
        {"Celular", QString(15, QLatin1Char('9')) + emoji, QString(15, QLatin1Char('9'))},
        {"Nome", QString(59, QChar(0x00E9)) + QStringLiteral("ab"), QString(59, QChar(0x00E9)) + QStringLiteral("a")},
        {"Email", QStringLiteral("a@b.com"), QStringLiteral("a@b.com")},
    };
    // Both Celular cases write into the same pending record, so the second one is what remains in
    // the field when the loop ends.
    for (const Case& c : cases) {
        Field& field = table->fieldByName(QLatin1String(c.field));
        field.setText(c.given);
        EXPECT_EQ(field.text(), c.kept) << c.field;
    }
    // The fields are read again after the write to show that the stored record holds the cut texts
    // too: 59 accented letters and one "a" in Nome, and the 15 nines of the last Celular case.
    table->WritePending();
    EXPECT_EQ(nome(*table).text(), QString(59, QChar(0x00E9)) + QStringLiteral("a"));
    EXPECT_EQ(table->fieldByName(QStringLiteral("Celular")).text(), QString(15, QLatin1Char('9')));
}

// A NUL character pasted into a field: the text around it is kept, on a
// server too (whose text cannot hold the NUL itself, which it leaves out).
TEST_P(ContactTableFields, ANulCharacterNeverCutsTheTextAroundIt)
{
    PhoneBook book(engine());
    const QString nul(QChar(0));
    {
        // The inner scope destroys this table before the next one opens, so the texts checked at
        // the end come from the store and not from fields still in memory.
        auto table = book.open();
        table->AppendBlank();
        nome(*table).setText(QStringLiteral("Ab") + nul + QStringLiteral("cd"));
        table->fieldByName(QStringLiteral("Telefone")).setText(QStringLiteral("12") + nul + QStringLiteral("34"));
        table->WritePending();
        table->StartEdit();  // an edit that keeps the name
        // Only Email changes in this edit, so the name stored with its NUL a moment ago has to
        // come through the update unharmed.
        table->fieldByName(QStringLiteral("Email")).setText(QStringLiteral("ana") + nul + QStringLiteral("@x.br"));
        table->WritePending();
    }
    auto table = book.open();
    // Takes the NUL out before comparing, so one expectation fits both engines: a store that keeps
    // it gives five characters for the name, one that leaves it out gives four, and both become
    // "Abcd".
    const auto shown = [&](const char* field) { return table->fieldByName(QLatin1String(field)).text().remove(QChar(0)); };
    EXPECT_EQ(shown("Nome"), QStringLiteral("Abcd"));
    EXPECT_EQ(shown("Telefone"), QStringLiteral("1234"));
    EXPECT_EQ(shown("Email"), QStringLiteral("ana@x.br"));
}

TEST_P(ContactTableFields, ValuesGoOnlyIntoAPendingRecordAndNeverIntoId)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana")});
    auto table = book.open();
    RecordingLink link(*table);

    EXPECT_EQ(errorOf([&] { nome(*table).setText(QStringLiteral("X")); }),
              QStringLiteral("Table1: Not in edit or insert mode"));
    // The table is still Browsing, yet ID gives its own message and not the one about the mode:
    // whether the field can be modified at all is decided before the record's state.
    EXPECT_EQ(errorOf([&] { table->field(0).setText(QStringLiteral("7")); }),
              QStringLiteral("Field 'ID' cannot be modified"));
    EXPECT_EQ(nome(*table).text(), QStringLiteral("Ana"));

    table->StartEdit();
    EXPECT_FALSE(table->modified());
    // Taken after StartEdit, so the comparison below is with the text this edit began with.
    const QString id = table->field(0).text();
    EXPECT_EQ(errorOf([&] { table->field(0).setText(QStringLiteral("7")); }),
              QStringLiteral("Field 'ID' cannot be modified"));
    EXPECT_EQ(table->field(0).text(), id);
    // A refused value must not mark the record as changed. Settling drops an unmodified record but
    // writes a modified one, so a stray mark would turn a mere look at the record into a write.
    EXPECT_FALSE(table->modified());

    // StartEdit has sent events of its own. They are cleared so that the count of one below
    // belongs to setText alone.
    link.events.clear();
    nome(*table).setText(QStringLiteral("Ana"));  // the same value still counts as a change
    EXPECT_TRUE(table->modified());
    // Fatal on purpose: the next line calls back() on the list, which must not be empty.
    ASSERT_EQ(link.countOf(DataEvent::FieldChanged), 1);
    EXPECT_EQ(link.events.back().second, &nome(*table));

    EXPECT_FALSE(table->field(0).canModify());
    EXPECT_TRUE(nome(*table).canModify());
}

TEST_P(ContactTableWrite, NewContactGetsItsIdAndIsOnDiskWhenWriteReturns)
{
    PhoneBook book(engine());
    auto table = book.open();
    // Checks go through a second client, so they see what has really been stored and not the
    // writing table's own picture of it.
    auto other = book.otherClient();

    table->AppendBlank();
    EXPECT_EQ(table->state(), RecordState::Inserting);
    EXPECT_FALSE(table->HasNoRecords());
    // The number is given during the write, so a pending record shows an empty ID until then.
    EXPECT_EQ(table->field(0).text(), QString());
    nome(*table).setText(QStringLiteral("Beatriz"));
    table->fieldByName(QStringLiteral("Email")).setText(QStringLiteral("bia@example.com"));
    table->WritePending();

    EXPECT_EQ(table->state(), RecordState::Browsing);
    EXPECT_FALSE(table->modified());
    const QString id = table->field(0).text();
    EXPECT_FALSE(id.isEmpty());
    // In SQL, joining anything with NULL gives NULL, so without coalesce the whole text would
    // vanish. The word NULL at the end also shows that a field nobody filled is stored as NULL and
    // not as an empty string.
    EXPECT_EQ(other->scalar(QStringLiteral("SELECT \"Nome\" || '|' || \"Email\" || '|' || coalesce(\"Telefone\", 'NULL') "
                                           "FROM \"Contatos\" WHERE \"ID\" = ") + id),
              QStringLiteral("Beatriz|bia@example.com|NULL"));
    // The row list holds the ID as a number and the field holds it as text; both have to name the
    // same contact once the new row is in its place.
    EXPECT_EQ(table->row(table->currentRow()).id, id.toLongLong());
}

TEST_P(ContactTableWrite, EditedContactReplacesTheStoredOne)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana"), QStringLiteral("Bruno")});
    auto table = book.open();
    auto other = book.otherClient();
    table->StartEdit();
    EXPECT_EQ(table->state(), RecordState::Editing);
    table->fieldByName(QStringLiteral("Telefone")).setText(QStringLiteral("5551234"));
    // The new name changes the contact's place: Ana stood before Bruno, Zilda stands after him.
    // The table must stay on the renamed contact and not on the row it used to fill.
    nome(*table).setText(QStringLiteral("Zilda"));
    table->WritePending();
    EXPECT_EQ(other->count(QStringLiteral("\"Nome\" = 'Zilda' AND \"Telefone\" = '5551234'")), 1);
    // Still two contacts: the edit updated the stored row and did not add a second one.
    EXPECT_EQ(other->count(), 2);
    EXPECT_EQ(nome(*table).text(), QStringLiteral("Zilda"));
    EXPECT_EQ(viewNames(*table), (QStringList{"Bruno", "Zilda"}));
}

TEST_P(ContactTableWrite, IdsAreNeverReused)
{
    PhoneBook book(engine());
    auto table = book.open();
    addContact(*table, QStringLiteral("Ana"));
    const qint64 second = addContact(*table, QStringLiteral("Bruno"));
    // The contact just added is current, so this removes the one with the highest ID. A store that
    // took the highest remaining number plus one would now hand the same number to Carla, and the
    // strict comparison below would fail.
    table->DeleteCurrent();
    EXPECT_GT(addContact(*table, QStringLiteral("Carla")), second);
}

TEST_P(ContactTableWrite, SettlingAskesTheControlsForTheirTextsFirst)
{
    PhoneBook book(engine());
    auto table = book.open();
    RecordingLink link(*table);
    // Plays a control whose typed text has not reached its field yet. SettlePending has to ask for
    // it before it looks at modified(); in the other order the blank record would count as
    // untouched and be dropped, leaving no contact in the book.
    link.onUpdateRecord = [&] { nome(*table).setText(QStringLiteral("Digitado")); };
    table->AppendBlank();
    table->SettlePending();
    EXPECT_EQ(table->state(), RecordState::Browsing);
    EXPECT_EQ(book.count(), 1);
    EXPECT_EQ(nome(*table).text(), QStringLiteral("Digitado"));
}

TEST_P(ContactTableWrite, UnmodifiedPendingRecordIsDiscardedNotWritten)
{
    PhoneBook book(engine());
    auto table = book.open();
    table->AppendBlank();
    table->AppendBlank();  // settles the first: nothing typed, so dropped
    EXPECT_EQ(table->state(), RecordState::Inserting);
    // The one row is the second blank record, which the row list counts although the store is
    // still empty.
    EXPECT_EQ(table->rowCount(), 1);
    table->SettlePending();
    EXPECT_EQ(book.count(), 0);
    EXPECT_TRUE(table->HasNoRecords());
}

TEST_P(ContactTableWrite, MissingNameStopsTheSearchAndKeepsThePendingRecord)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana"), QStringLiteral("Paulo")});
    auto table = book.open();
    RecordingLink link(*table);
    table->AppendBlank();
    // Any value marks the record as modified, so the search below must try to write it instead of
    // dropping it, and that write fails for want of a name.
    table->fieldByName(QStringLiteral("Telefone")).setText(QStringLiteral("123"));
    // Leaves only the events that the search itself causes, so that front() and back() mean its
    // first and last step.
    link.events.clear();

    // Paulo would match "P", but a search settles the pending record first. When that fails, the
    // table must not move, or the typed number would be lost.
    EXPECT_EQ(errorOf([&] { table->FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("P")); }),
              QStringLiteral("Field 'Nome' must have a value"));
    EXPECT_EQ(table->state(), RecordState::Inserting);
    EXPECT_TRUE(table->modified());
    EXPECT_EQ(table->fieldByName(QStringLiteral("Telefone")).text(), QStringLiteral("123"));
    EXPECT_EQ(book.count(), 2);
    // The controls were asked for their texts, then the name box for the focus.
    ASSERT_GE(link.events.size(), 2u);
    EXPECT_EQ(link.events.front().first, DataEvent::UpdateRecord);
    // The cast gives the pair the same type as the recorded events, whose second part is a pointer
    // to a const Field; without it the two pairs hold different pointer types.
    EXPECT_EQ(link.events.back(), std::make_pair(DataEvent::FocusControl, static_cast<const Field*>(&nome(*table))));

    // With a name given, the same kind of search goes through: Pedro is written first, which makes
    // three contacts, and then "Pa" passes over Pedro and stops at Paulo.
    nome(*table).setText(QStringLiteral("Pedro"));
    EXPECT_TRUE(table->FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("Pa")));
    EXPECT_EQ(nome(*table).text(), QStringLiteral("Paulo"));
    EXPECT_EQ(book.count(), 3);
}

TEST_P(ContactTableWrite, ThePendingRowShowsTheNameTypedSoFar)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana")});
    auto table = book.open();
    table->AppendBlank();
    // The row of the pending record is asked from the table rather than assumed. Its id of 0 tells
    // it from stored contacts until the write gives it a number.
    const int row = table->currentRow();
    EXPECT_EQ(table->row(row).id, 0);
    nome(*table).setText(QStringLiteral("Rui"));
    EXPECT_EQ(table->row(row).nome, QStringLiteral("Rui"));
    // Typing changes the pending row alone; the stored contact beside it keeps its name.
    EXPECT_EQ(table->row(0).nome, QStringLiteral("Ana"));
}

// Both ways of ending without a write are covered: close() in the middle of an edit, then
// destruction in the middle of an insert. The same object is opened again in between, so close()
// must leave it reusable.
TEST_P(ContactTableWrite, ClosingDropsThePendingRecordAndLeavesTheFileAlone)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana")});
    {
        auto table = book.open();
        table->StartEdit();
        nome(*table).setText(QStringLiteral("Outra"));
        table->close();
        EXPECT_EQ(table->state(), RecordState::Closed);
        table->open();
        EXPECT_EQ(nome(*table).text(), QStringLiteral("Ana"));
        table->AppendBlank();
        nome(*table).setText(QStringLiteral("Nova"));
    }  // destroyed while Inserting
    auto other = book.otherClient();
    EXPECT_EQ(other->count(), 1);
    EXPECT_EQ(other->scalar(QStringLiteral("SELECT \"Nome\" FROM \"Contatos\"")), QStringLiteral("Ana"));
}

TEST_P(ContactTableDiscard, AppendedRecordVanishesAndTheLastBecomesCurrent)
{
    PhoneBook book(engine());
    auto table = book.open();
    table->AppendBlank();
    nome(*table).setText(QStringLiteral("Nada"));
    // Nothing is left to become current here, so the table goes back to having no record at all.
    table->DiscardPending();
    EXPECT_TRUE(table->HasNoRecords());
    EXPECT_EQ(book.count(), 0);

    book.add({QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla")});
    // The three contacts came in behind the open table's back. Moving to the first also fixes the
    // starting point at Ana, so that ending on Carla shows that discarding an append goes to the
    // last record and not back to where it began.
    table->MoveFirst();
    table->AppendBlank();
    table->DiscardPending();
    EXPECT_EQ(table->state(), RecordState::Browsing);
    EXPECT_EQ(nome(*table).text(), QStringLiteral("Carla"));
    EXPECT_TRUE(table->atLast());
}

TEST_P(ContactTableDiscard, EditReadsTheStoredValuesAgain)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla")});
    auto table = book.open();
    table->MoveBy(1);
    table->StartEdit();
    nome(*table).setText(QStringLiteral("Mudado"));
    // Attached only now, so that the events of StartEdit and of the typing are not counted:
    // discarding must announce one new record and one new state, not a series of them.
    RecordingLink link(*table);
    table->DiscardPending();
    EXPECT_EQ(table->state(), RecordState::Browsing);
    EXPECT_EQ(nome(*table).text(), QStringLiteral("Bruno"));
    // Unlike a dropped append, a dropped edit stays on its row.
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(link.countOf(DataEvent::RecordChanged), 1);
    EXPECT_EQ(link.countOf(DataEvent::StateChanged), 1);
}

TEST_P(ContactTableEdit, StartEditIsIdleWhilePendingAndInsertsIntoAnEmptyTable)
{
    PhoneBook book(engine());
    auto table = book.open();
    // There is no record to edit, so the request becomes an insert and the user can type at once.
    table->StartEdit();
    EXPECT_EQ(table->state(), RecordState::Inserting);
    EXPECT_FALSE(table->HasNoRecords());
    nome(*table).setText(QStringLiteral("Primeiro"));
    // A second start must not read the record again, which would wipe the typed name and the mark
    // that it was changed.
    table->StartEdit();  // nothing at all
    EXPECT_EQ(nome(*table).text(), QStringLiteral("Primeiro"));
    EXPECT_TRUE(table->modified());
}

TEST_P(ContactTableEdit, DataSourceStartsEditingForItsControls)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana")});
    auto table = book.open();
    DataSource source;
    source.setDataSet(table.get());
    // With automatic editing off the source answers false and leaves the table Browsing; with it
    // on, the same call puts the table into Editing and answers true.
    source.setAutoEdit(false);
    EXPECT_FALSE(source.edit());
    EXPECT_EQ(table->state(), RecordState::Browsing);
    source.setAutoEdit(true);
    EXPECT_TRUE(source.edit());
    EXPECT_EQ(table->state(), RecordState::Editing);
    table.reset();  // the table goes first: the source forgets it
    EXPECT_EQ(source.dataSet(), nullptr);
    // Without a table the source answers false, so a control that outlives its table can still
    // ask.
    EXPECT_FALSE(source.edit());
}

TEST_P(ContactTableEdit, StartEditReadsTheRecordAgain)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana")});
    auto table = book.open();
    auto other = book.otherClient();
    // Changed after the table had loaded the contact. StartEdit has to fetch it anew, or the user
    // would begin from a telephone number that is out of date.
    other->exec(QStringLiteral("UPDATE \"Contatos\" SET \"Telefone\" = '999'"));
    table->StartEdit();
    EXPECT_EQ(table->fieldByName(QStringLiteral("Telefone")).text(), QStringLiteral("999"));
}

TEST_P(ContactTableEdit, RecordDeletedByAnotherProgramCannotBeEdited)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana"), QStringLiteral("Bruno")});
    auto table = book.open();
    auto other = book.otherClient();
    other->exec(QStringLiteral("DELETE FROM \"Contatos\" WHERE \"Nome\" = 'Ana'"));
    // Only the fact of an error is checked here, not its wording. What matters is the aftermath:
    // the vanished row leaves the view and its neighbour becomes current, still Browsing.
    EXPECT_FALSE(errorOf([&] { table->StartEdit(); }).isEmpty());
    EXPECT_EQ(table->state(), RecordState::Browsing);
    EXPECT_EQ(viewNames(*table), QStringList{"Bruno"});
    EXPECT_EQ(nome(*table).text(), QStringLiteral("Bruno"));
}

TEST_P(ContactTableDelete, NextRecordTakesTheRowOrThePreviousAtTheEnd)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla")});
    auto table = book.open();
    auto other = book.otherClient();
    // From Ana, Bruno, Carla the table stands on row 1. Deleting Bruno brings Carla up to row 1;
    // deleting Carla leaves no next record, so the table steps back to Ana.
    table->MoveBy(1);
    table->DeleteCurrent();
    EXPECT_EQ(nome(*table).text(), QStringLiteral("Carla"));
    EXPECT_EQ(table->currentRow(), 1);
    table->DeleteCurrent();  // the last in order
    EXPECT_EQ(nome(*table).text(), QStringLiteral("Ana"));
    table->StartEdit();
    nome(*table).setText(QStringLiteral("Nunca gravado"));
    table->DeleteCurrent();  // pending changes dropped
    EXPECT_TRUE(table->HasNoRecords());
    EXPECT_EQ(table->state(), RecordState::Browsing);
    EXPECT_EQ(other->count(), 0);
    // Every contact is gone, so a further delete has no target and must say so instead of doing
    // nothing.
    EXPECT_EQ(errorOf([&] { table->DeleteCurrent(); }),
              QStringLiteral("Table1: Cannot perform this operation on an empty dataset"));
}

TEST_P(ContactTableDelete, InsertingOnlyDiscardsAndAGoneRecordCountsAsDeleted)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana"), QStringLiteral("Bruno")});
    auto table = book.open();
    table->AppendBlank();
    nome(*table).setText(QStringLiteral("Nova"));
    // The pending record was never stored, so deleting it means dropping it; both stored contacts
    // must survive.
    table->DeleteCurrent();
    EXPECT_EQ(table->state(), RecordState::Browsing);
    EXPECT_EQ(book.count(), 2);

    // Dropping the append left the table on the last contact. It has to return to Ana, the one
    // that the other client is about to remove.
    table->MoveFirst();
    auto other = book.otherClient();
    other->exec(QStringLiteral("DELETE FROM \"Contatos\" WHERE \"Nome\" = 'Ana'"));
    // No error is expected: the contact is gone, which is what was asked for. The count of one
    // below shows that the delete did not fall on Bruno instead.
    table->DeleteCurrent();
    EXPECT_EQ(nome(*table).text(), QStringLiteral("Bruno"));
    EXPECT_EQ(book.count(), 1);
}

TEST(ContactTableClosed, EveryOperationFailsAndNothingChanges)
{
    ContactTable table;
    // Each operation is wrapped in a function so that one loop can check them all on the same
    // table. Operations with rules of their own, such as setText outside an edit, must still
    // report the closed table first.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"SettlePending", [&] { table.SettlePending(); }},
        {"WritePending", [&] { table.WritePending(); }},
        {"DiscardPending", [&] { table.DiscardPending(); }},
        {"AppendBlank", [&] { table.AppendBlank(); }},
        {"StartEdit", [&] { table.StartEdit(); }},
        {"DeleteCurrent", [&] { table.DeleteCurrent(); }},
        {"FindNamePrefix", [&] { table.FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("a")); }},
        {"MoveTo", [&] { table.MoveTo(0); }},
        {"MoveBy", [&] { table.MoveBy(1); }},
        {"MoveFirst", [&] { table.MoveFirst(); }},
        {"MoveLast", [&] { table.MoveLast(); }},
        {"setText", [&] { table.field(1).setText(QStringLiteral("a")); }},
    };
    for (const auto& [name, operation] : operations) {
        EXPECT_EQ(errorOf(operation), QStringLiteral("Table1: Cannot perform this operation on a closed dataset")) << name;
        EXPECT_EQ(table.state(), RecordState::Closed) << name;
    }
    // Reading stays allowed on a closed table: it gives no record and empty texts instead of an
    // error.
    EXPECT_TRUE(table.HasNoRecords());
    EXPECT_EQ(table.field(1).text(), QString());
}

TEST_P(ContactTableErrors, MessagesAndWhatStays)
{
    // Each case: the operation on a table holding Ana and Bruno, the exact
    // message, and the state left behind.
    struct Case {
        const char* name;
        // Runs outside errorOf, so an error raised while setting the scene fails the test and
        // cannot be taken for the expected message.
        std::function<void(ContactTable&)> prepare;
        // The one step that has to raise. Where it is a move, the error comes from settling the
        // pending record before the table leaves it.
        std::function<void(ContactTable&)> fail;
        QString message;
        RecordState stays;
    };
    // The last case asks for "email" in small letters, while the message must give the field's own
    // spelling, Email. The unknown name comes back just as it was asked, since there is no field
    // to take a spelling from.
    const Case cases[] = {
        {"required name", [](ContactTable& t) { t.AppendBlank(); t.field(2).setText(QStringLiteral("1")); },
         [](ContactTable& t) { t.WritePending(); }, QStringLiteral("Field 'Nome' must have a value"), RecordState::Inserting},
        {"required name on edit", [](ContactTable& t) { t.StartEdit(); t.field(1).setText(QString()); },
         [](ContactTable& t) { t.MoveBy(1); }, QStringLiteral("Field 'Nome' must have a value"), RecordState::Editing},
        // Blanks alone would be stored as an invisible row at the top of the list.
        {"name of blanks only", [](ContactTable& t) { t.AppendBlank(); t.field(1).setText(QStringLiteral("   ")); },
         [](ContactTable& t) { t.WritePending(); }, QStringLiteral("Field 'Nome' must have a value"), RecordState::Inserting},
        {"name edited to a tab and blanks", [](ContactTable& t) { t.StartEdit(); t.field(1).setText(QStringLiteral(" \t ")); },
         [](ContactTable& t) { t.MoveBy(1); }, QStringLiteral("Field 'Nome' must have a value"), RecordState::Editing},
        {"ID is read-only", [](ContactTable& t) { t.StartEdit(); },
         [](ContactTable& t) { t.field(0).setText(QStringLiteral("9")); }, QStringLiteral("Field 'ID' cannot be modified"),
         RecordState::Editing},
        {"unknown search field", [](ContactTable&) {},
         [](ContactTable& t) { t.FindNamePrefix(QStringLiteral("Apelido"), QStringLiteral("a")); },
         QStringLiteral("Table1: Field 'Apelido' not found"), RecordState::Browsing},
        {"search on another field", [](ContactTable&) {},
         [](ContactTable& t) { t.FindNamePrefix(QStringLiteral("email"), QStringLiteral("a")); },
         QStringLiteral("Table1: Field 'Email' cannot be searched"), RecordState::Browsing},
    };
    for (const Case& c : cases) {
        // A new book for each case, so a record left pending by one cannot influence the next, and
        // a count of two afterwards proves that the failed step stored nothing.
        PhoneBook book(engine());
        book.add({QStringLiteral("Ana"), QStringLiteral("Bruno")});
        auto table = book.open();
        c.prepare(*table);
        EXPECT_EQ(errorOf([&] { c.fail(*table); }), c.message) << c.name;
        EXPECT_EQ(table->state(), c.stays) << c.name;
        EXPECT_EQ(book.count(), 2) << c.name;
    }
}

TEST_P(ContactTableErrors, NoMoreContactNumbersWritesNothing)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana")});
    auto other = book.otherClient();
    // Done through another client before the table opens, so the table learns that no number is
    // left only when it tries to write.
    other->useUpContactNumbers();
    auto table = book.open();
    table->AppendBlank();
    nome(*table).setText(QStringLiteral("Excedente"));
    EXPECT_EQ(errorOf([&] { table->WritePending(); }), QStringLiteral("Table1: No more contact numbers are available"));
    // The typed contact stays pending after the failure, so nothing the user entered is lost,
    // while the store still holds Ana alone.
    EXPECT_EQ(table->state(), RecordState::Inserting);
    EXPECT_EQ(other->count(), 1);
}

// A file held by another program for writing: SQLite's own contention.
TEST(ContactTableFileErrors, EngineFailureAbandonsTheWrite)
{
    PhoneBook book;
    book.add({QStringLiteral("Ana")});
    auto table = book.open();
    RawDb other(book.path());
    // Another program holds the file for writing beyond the busy timeout.
    other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    // Under SQLite's write-ahead log an exclusive transaction shuts out writers but not readers,
    // so the table can still append in memory and fails only at the write.
    table->AppendBlank();
    nome(*table).setText(QStringLiteral("Bloqueada"));
    // Caught by hand instead of through errorOf because the engine's code is checked as well as
    // the text.
    try {
        table->WritePending();
        ADD_FAILURE() << "the write went through";
    } catch (const EngineError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("\"") + book.path() + QStringLiteral("\""))) << error.what();
        // The low byte of an SQLite result is its primary code and the higher bits add detail: an
        // extended 517 also gives 5 here.
        EXPECT_EQ(error.engineCode() & 0xff, 5);  // SQLITE_BUSY
    }
    EXPECT_EQ(table->state(), RecordState::Inserting);
    other.exec(QStringLiteral("COMMIT"));
    // The same pending record is written without being typed again, once the other program has let
    // go. Ana and the new contact make two.
    table->WritePending();
    EXPECT_EQ(book.count(), 2);
}
