// Contacts in and out from the window: the list's context menu, the file
// dialogs (answered through the transfer's seams), the progress dialog's
// cancel and the summary in the application's message box.
#include "ContactTransfer.h"
#include "MainWindowFixture.h"
#include "table/ContactTable.h"
#include "table/Field.h"
#include "transfer/SheetFormats.h"

#include <QFile>
#include <QMenu>
#include <QProgressDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace ardelo::test {
namespace {

// Drives imports and exports as a user would. A test sets the chooser that answers the file
// dialog, picks the menu entry, then reads the recorded message boxes and looks at the book or the
// written file.
class Transfer : public MainWindowTest {
protected:
    // Opens the list's context menu as a right click does and picks the
    // entry `pick` (or nothing); returns the menu's entries.
    QStringList useListMenu(const QString& pick = QString())
    {
        QStringList entries;
        // Set before the event is sent, so that it can fire while the menu is open. A menu that
        // runs its own event loop holds up sendEvent until this lambda closes it, and the lambda
        // fills entries through a reference to this function's local.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // With no menu open the list stays empty, and a test that compares the entries or
            // waits for a box fails.
            if (menu == nullptr)
                return;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                entries << action->text();
                if (action->text() == pick)
                    chosen = action;
            }
            // Making the entry active and pressing Return triggers it the way the keyboard does
            // and closes the menu. With nothing picked the menu still has to be closed, or it
            // would stay open over the window.
            if (chosen != nullptr)
                menu->setActiveAction(chosen), QTest::keyClick(menu, Qt::Key_Return);
            else
                menu->close();
        });
        const QPoint at(20, 10);
        // The event carries the same point twice, in the viewport's coordinates and in the
        // screen's.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid()->viewport(), &event);
        flushReports();
        return entries;
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(book->folder()).filePath(name);
        // The file is closed when this object goes out of scope on return, so the bytes are
        // written out before a test hands the path to an import.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // Calls pile up until clear(), so a test that runs several transfers clears it between them
    // and then counts only the boxes of the last one.
    MessageBoxRecorder boxes;
};

// First in the file: the module is loaded once per process, by the tests
// after this one. Without it, CSV and spreadsheets alone fail, each with one
// clear error naming it; vCard still comes in and the book is untouched.
TEST_F(Transfer, AMissingSheetsModuleIsOneErrorForCsvAndSpreadsheetsOnly)
{
    open({"Bruno"});
    // Names a file that does not exist in the book's folder. The error has to quote this full
    // path, which is what the checks below look for.
    const QString nowhere = QDir(book->folder()).filePath(QLatin1String(io::sheetformats::kModuleName));
    io::sheetformats::setModulePath(nowhere);
    const QString csv = writeFile(QStringLiteral("a.csv"), "Nome;Telefone\r\nAna;1\r\n");
    const QString cards = writeFile(QStringLiteral("a.vcf"), "BEGIN:VCARD\r\nFN:Carla\r\nEND:VCARD\r\n");
    // The chooser answers in place of the file dialog. It refers to the test's local path, so that
    // variable must live as long as the chooser can be called.
    form->transfer()->setImportChooser([&] { return QStringList{csv}; });
    useListMenu(QStringLiteral("Importar contatos..."));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].flags, unsigned(MessageBox::Critical));
    EXPECT_TRUE(boxes.calls()[0].text.contains(QLatin1Char('"') + nowhere + QLatin1Char('"')))
        << boxes.calls()[0].text.toStdString();
    EXPECT_EQ(book->storedNames(), QStringList({"Bruno"}));

    const QString sheet = QDir(book->folder()).filePath(QStringLiteral("agenda.xlsx"));
    form->transfer()->setExportChooser([&](QString* filter) {
        *filter = QStringLiteral("Planilha (*.xlsx)");
        return sheet;
    });
    boxes.clear();
    useListMenu(QStringLiteral("Exportar contatos..."));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].text.contains(QLatin1Char('"') + nowhere + QLatin1Char('"')))
        << boxes.calls()[0].text.toStdString();
    // A failed export must not leave an empty or partial file under the chosen name.
    EXPECT_FALSE(QFile::exists(sheet));

    // The same menu entry with a vCard file works while the module is still out of reach, since
    // that format does not need it.
    form->transfer()->setImportChooser([&] { return QStringList{cards}; });
    boxes.clear();
    useListMenu(QStringLiteral("Importar contatos..."));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_NE(boxes.calls()[0].flags, unsigned(MessageBox::Critical)) << boxes.calls()[0].text.toStdString();
    EXPECT_EQ(book->storedNames(), QStringList({"Bruno", "Carla"}));
    // The path is set for the whole process, so it has to point at the real module again before
    // the tests after this one use CSV or spreadsheets.
    io::sheetformats::setModulePath(QStringLiteral(ARDELO_SHEETS_MODULE));
}

TEST_F(Transfer, ImportThroughTheListMenuShowsTheContactsAndTheSummary)
{
    open({"Bruno"});
    // Taken before the import, to show at the end that the summary and the new rows did not move
    // or resize the list.
    const QRect layout = grid()->geometry();
    // Ana has two mobile numbers but the book has one field for them. She is imported with the
    // first, and the summary counts her once: 2 contacts imported, 1 with more phones than fit.
    const QString cards = writeFile(QStringLiteral("a.vcf"),
                                    "BEGIN:VCARD\r\nFN:Ana\r\nTEL;TYPE=CELL:1\r\nTEL;TYPE=CELL:2\r\nEND:VCARD\r\n"
                                    "BEGIN:VCARD\r\nFN:Carla\r\nEND:VCARD\r\n");
    form->transfer()->setImportChooser([&] { return QStringList{cards}; });
    EXPECT_EQ(useListMenu(QStringLiteral("Importar contatos...")),
              QStringList({"Importar contatos...", "Exportar contatos...", "Imprimir contatos..."}));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Contacts imported: 2.\nContacts with more phones or e-mails than the fields "
                                                    "hold (only the first of each imported): 1."));
    EXPECT_EQ(boxes.calls()[0].caption, ContactTransfer::kImportCaption);
    // The order here is that of storing, Bruno first, and not the name order of the list.
    EXPECT_EQ(book->storedNames(), QStringList({"Bruno", "Ana", "Carla"}));
    EXPECT_EQ(table().rowCount(), 3);
    EXPECT_EQ(grid()->geometry(), layout);
}

// The imported contacts are in the list at once, in their places below the
// current contact, before the user moves.
TEST_F(Transfer, TheListShowsTheImportedContactsBelowTheCursorAtOnce)
{
    open({"Ana", "Bruno", "Carla", "Daniel", "Elisa", "Fábio", "Gabriela", "Zuleica"});
    clickName(QStringLiteral("Bruno"));
    // One name sorts just before Bruno and one just after, so the import has to open a row on both
    // sides of the current contact.
    const QString cards = writeFile(QStringLiteral("c.vcf"),
                                    "BEGIN:VCARD\r\nFN:Bruna\r\nEND:VCARD\r\n"
                                    "BEGIN:VCARD\r\nFN:Bruno Alves\r\nEND:VCARD\r\n");
    form->transfer()->setImportChooser([&] { return QStringList{cards}; });
    useListMenu(QStringLiteral("Importar contatos..."));
    ASSERT_EQ(boxes.calls().size(), 1u);
    // The import must not move the cursor: the boxes still show Bruno, though his row may have
    // shifted.
    EXPECT_EQ(box(2)->text(), QStringLiteral("Bruno"));
    const QStringList names = listNames();
    const qsizetype at = names.indexOf(QStringLiteral("Bruno"));
    ASSERT_GE(at, 0);
    // Starts one row above Bruno, so the four names cover both imported contacts and the old
    // neighbour Carla.
    EXPECT_EQ(names.mid(at - 1, 4), QStringList({"Bruna", "Bruno", "Bruno Alves", "Carla"}));
    EXPECT_EQ(table().currentRow(), int(at));
}

// Where the current contact stood on the list's last row (after going to
// the end, or a new contact given up), the list moves up to show the
// contacts imported after it.
TEST_F(Transfer, ImportedContactsAfterTheLastRowComeIntoView)
{
    QStringList names;
    // Enough contacts to overfill the list, so that the end of the book stands on its last row.
    // Three digits keep name order and number order the same.
    for (int i = 0; i < 120; ++i)
        names << QStringLiteral("Nome %1").arg(i, 3, 10, QLatin1Char('0'));
    open(names);
    // The second pass works on the book the first one left. The first starts from "Nome 119" and
    // adds "Nome 119 a" and "Nome 119 b"; the second starts from "Nome 119 b" and adds "Nome 119 b
    // a" and "Nome 119 b b".
    for (const bool newContactGivenUp : {false, true}) {
        SCOPED_TRACE(newContactGivenUp ? "after a new contact given up" : "after going to the end");
        table().MoveLast();
        const QString last = table().fieldByName(QStringLiteral("Nome")).text();
        // The new contact has nothing typed in it, so the import gives it up and the earlier last
        // contact is current again.
        if (newContactGivenUp)
            clickButton("Button1");
        const QString file = writeFile(QStringLiteral("fim.vcf"),
                                       "BEGIN:VCARD\r\nFN:" + last.toUtf8() + " a\r\nEND:VCARD\r\n"
                                       "BEGIN:VCARD\r\nFN:" + last.toUtf8() + " b\r\nEND:VCARD\r\n");
        form->transfer()->setImportChooser([&] { return QStringList{file}; });
        useListMenu(QStringLiteral("Importar contatos..."));
        const QStringList shown = listNames();
        ASSERT_EQ(shown.size(), table().viewRows());
        // Two contacts now follow the current one and take the last two rows, which leaves it on
        // the third row from the bottom.
        EXPECT_EQ(table().currentRow(), table().viewRows() - 3);
        EXPECT_EQ(shown.mid(table().viewRows() - 3), QStringList({last, last + " a", last + " b"}));
    }
}

// Contacts identical to ones in the book are left out; the window asks
// before keeping the import whether to add them after all.
TEST_F(Transfer, DuplicatesAreLeftOutUnlessTheUserAddsThem)
{
    open({"Ana"});
    // Both cards have only a name. Ana equals the contact in the book in all fields, and Bia is
    // new.
    const QString cards = writeFile(QStringLiteral("d.vcf"),
                                    "BEGIN:VCARD\r\nFN:Ana\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Bia\r\nEND:VCARD\r\n");
    form->transfer()->setImportChooser([&] { return QStringList{cards}; });
    boxes.answerWith(MessageBox::Answer::No);
    useListMenu(QStringLiteral("Importar contatos..."));
    // The question comes first and the summary second. No leaves out only the duplicate; Bia is
    // still imported.
    ASSERT_EQ(boxes.texts().size(), 2u);
    EXPECT_EQ(boxes.texts()[0], QStringLiteral("1 contato é idêntico em todos os campos a outro já na agenda e não será "
                                               "importado de novo.\n\nImportá-lo assim mesmo?"));
    EXPECT_EQ(boxes.texts()[1], QStringLiteral("Contacts imported: 1.\nContacts identical in every field to one already "
                                               "in the phone book, not imported again: 1."));
    EXPECT_EQ(book->storedNames(), QStringList({"Ana", "Bia"}));

    boxes.clear();
    boxes.answerWith(MessageBox::Answer::Yes);
    // By now both contacts are in the book, so both are duplicates. Yes adds them again, and the
    // summary counts 2 without a line on identical ones.
    useListMenu(QStringLiteral("Importar contatos..."));
    ASSERT_EQ(boxes.texts().size(), 2u);
    EXPECT_EQ(boxes.texts()[1], QStringLiteral("Contacts imported: 2."));
    EXPECT_EQ(book->storedNames(), QStringList({"Ana", "Bia", "Ana", "Bia"}));
}

TEST_F(Transfer, AMalformedFileIsReportedAndChangesNothing)
{
    open({"Bruno"});
    const QString bad = writeFile(QStringLiteral("b.vcf"), "BEGIN:VCARD\r\nFN:Ana\r\n");
    form->transfer()->setImportChooser([&] { return QStringList{bad}; });
    useListMenu(QStringLiteral("Importar contatos..."));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].text.startsWith(bad + QStringLiteral(", line 1: card without END:VCARD")))
        << boxes.calls()[0].text.toStdString();
    EXPECT_EQ(book->storedNames(), QStringList({"Bruno"}));
}

TEST_F(Transfer, CancelInTheProgressDialogChangesNothing)
{
    open({"Bruno"});
    QByteArray cards;
    // The import has to last long enough to let events through before it is done, or the cancel
    // below would come too late.
    for (int i = 0; i < 10000; ++i)
        cards += "BEGIN:VCARD\r\nFN:Contato " + QByteArray::number(i) + "\r\nEND:VCARD\r\n";
    const QString file = writeFile(QStringLiteral("muitos.vcf"), cards);
    form->transfer()->setImportChooser([&] { return QStringList{file}; });
    // The first time the import lets events through, the user presses Cancel.
    QTimer::singleShot(0, [&] {
        // The dialog is looked up only when the timer fires, since it does not exist before the
        // import starts. If none is found nothing is cancelled, and the checks on the message
        // fail.
        if (auto* progress = form->findChild<QProgressDialog*>())
            progress->cancel();
    });
    // Called directly and not through the list's menu: there the timer would fire while the menu
    // is open, before there is a progress dialog to cancel.
    guarded([&] { form->transfer()->importContacts(); });
    flushReports();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Import cancelled; the phone book is as it was."));
    // The user's choice, told as information, not as an error.
    EXPECT_EQ(boxes.calls()[0].flags, unsigned(MessageBox::Information));
    EXPECT_EQ(book->storedNames(), QStringList({"Bruno"}));
}

TEST_F(Transfer, CancelledExportIsToldAsInformationAndLeavesNoFile)
{
    QStringList names;
    // As with the import, enough contacts that the export lets events through before it ends.
    for (int i = 0; i < 5000; ++i)
        names << QStringLiteral("Contato %1").arg(i);
    open(names);
    const QString path = QDir(book->folder()).filePath(QStringLiteral("contatos.vcf"));
    form->transfer()->setExportChooser([&](QString*) { return path; });
    QTimer::singleShot(0, [&] {
        if (auto* progress = form->findChild<QProgressDialog*>())
            progress->cancel();
    });
    // Also called directly, so that the cancel timer is not used up while a menu is open.
    guarded([&] { form->transfer()->exportContacts(); });
    flushReports();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Export cancelled."));
    EXPECT_EQ(boxes.calls()[0].flags, unsigned(MessageBox::Information));
    // A cancelled export leaves nothing under the chosen name, not even the part already written.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Transfer, CountsAreWrittenWithTheLanguagesThousandsSeparator)
{
    // A default-constructed QLocale takes on the current default, which makes this a copy to put
    // back later.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    open({"Bruno"});
    QByteArray cards;
    // 1200 is large enough to need a separator: Brazilian Portuguese writes it as 1.200.
    for (int i = 0; i < 1200; ++i)
        cards += "BEGIN:VCARD\r\nFN:Contato " + QByteArray::number(i) + "\r\nEND:VCARD\r\n";
    const QString file = writeFile(QStringLiteral("muitos.vcf"), cards);
    form->transfer()->setImportChooser([&] { return QStringList{file}; });
    guarded([&] { form->transfer()->importContacts(); });
    flushReports();
    // Put back before the first ASSERT, because a failing one leaves the test at once and later
    // tests would run with this locale.
    QLocale::setDefault(previous);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Contacts imported: 1.200."));
}

TEST_F(Transfer, ExportWritesTheChosenFormatIncludingTheContactBeingTyped)
{
    open({"Bruno"});
    // Zeca is typed but not yet written when the export starts. The export has to settle him
    // first, or the file would hold only Bruno.
    clickButton("Button1");
    typeInto(box(2), QStringLiteral("Zeca"));
    // Typed without an extension, so the export adds the one of the chosen filter and writes
    // "planilha.csv".
    const QString csv = QDir(book->folder()).filePath(QStringLiteral("planilha"));
    form->transfer()->setExportChooser([&](QString* filter) {
        *filter = QStringLiteral("CSV para planilhas (*.csv)");
        return csv;
    });
    useListMenu(QStringLiteral("Exportar contatos..."));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].caption, ContactTransfer::kExportCaption);
    QFile written(csv + QStringLiteral(".csv"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The file starts with the UTF-8 byte order mark and then the header line. The last hex escape
    // ends at the "I" only because that is no hex digit; a text beginning with A to F would be
    // taken into it.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFID;Nome;Telefone;TelefoneComercial;Celular;Email\r\n"));
    EXPECT_TRUE(bytes.contains(";Zeca;")) << bytes.toStdString();

    const QString sheet = QDir(book->folder()).filePath(QStringLiteral("agenda"));
    form->transfer()->setExportChooser([&](QString* filter) {
        *filter = QStringLiteral("Planilha (*.xlsx)");
        return sheet;
    });
    boxes.clear();
    useListMenu(QStringLiteral("Exportar contatos..."));
    ASSERT_EQ(boxes.calls().size(), 1u);
    // Again the name had no extension, and the spreadsheet filter supplies ".xlsx".
    QFile spreadsheet(sheet + QStringLiteral(".xlsx"));
    ASSERT_TRUE(spreadsheet.open(QIODevice::ReadOnly));
    EXPECT_TRUE(spreadsheet.read(4).startsWith("PK\x03\x04")) << "a zip archive";

    const QString copy = QDir(book->folder()).filePath(QStringLiteral("copia.db"));
    form->transfer()->setExportChooser([&](QString* filter) {
        *filter = QStringLiteral("Cópia da agenda (*.db)");
        return copy;
    });
    boxes.clear();
    useListMenu(QStringLiteral("Exportar contatos..."));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(QFile::exists(copy));
}

// The file dialog asked whether to replace an earlier copy: the new copy
// replaces it. A name that gets its ".db" here is asked about here. The
// phone book that is open is never replaced, by any name.
TEST_F(Transfer, ACopyReplacesAnEarlierOneTheUserAgreedToReplaceButNeverTheOpenBook)
{
    open({"Bruno"});
    const QDir folder(book->folder());
    const QString copy = folder.filePath(QStringLiteral("copia.db"));
    const auto exportAs = [&](const QString& typed) {
        // The name is captured by value because the chooser stays set after exportAs returns, when
        // the argument may be gone. The folder is a local of the test and can be captured by
        // reference.
        form->transfer()->setExportChooser([&, typed](QString* filter) {
            *filter = QStringLiteral("Cópia da agenda (*.db)");
            return folder.filePath(typed);
        });
        // Clearing drops the recorded calls but must keep the answer set with answerWith, as the
        // tests below set it before they call exportAs.
        boxes.clear();
        useListMenu(QStringLiteral("Exportar contatos..."));
    };
    // Opens the file as a phone book of its own, which also shows that the copy is usable. The
    // names come in the table's order, so Ana is first although she was added last.
    const auto namesIn = [](const QString& path) {
        ContactTable table;
        table.setTableName(path);
        table.open();
        QStringList names;
        table.MoveFirst();
        // atLast is read before the move, so the last contact is still taken. With two contacts:
        // the first is read, more becomes true and the table moves on; the second is read, more
        // becomes false and the loop ends. The row count keeps an empty book from yielding a name.
        for (bool more = table.rowCount() > 0; more; more = !table.atLast(), table.MoveBy(1))
            names << table.field(1).text();
        return names;
    };
    exportAs(QStringLiteral("copia.db"));
    clickButton("Button1");
    typeInto(box(2), QStringLiteral("Zeca"));
    // The full name was typed, so the file dialog has already asked about replacing it. No second
    // question comes, only the one box with the result.
    exportAs(QStringLiteral("copia.db"));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].flags & MessageBox::IconMask, unsigned(MessageBox::Information)) << boxes.calls()[0].text.toStdString();
    EXPECT_EQ(namesIn(copy), (QStringList{"Bruno", "Zeca"}));

    // "copia" under the copy's filter: asked first; "Não" writes nothing.
    clickButton("Button1");
    typeInto(box(2), QStringLiteral("Ana"));
    boxes.answerWith(MessageBox::Answer::No);
    exportAs(QStringLiteral("copia"));
    // Only the question appears. After No there is no summary, and the copy still holds the two
    // contacts from before.
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("copia.db já existe.\nDeseja substituí-lo?"));
    EXPECT_EQ(namesIn(copy), (QStringList{"Bruno", "Zeca"}));
    boxes.answerWith(MessageBox::Answer::Yes);
    exportAs(QStringLiteral("copia"));
    // Question and summary this time. The copy now holds Ana too, who was being typed before the
    // first attempt.
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(namesIn(copy), (QStringList{"Ana", "Bruno", "Zeca"}));

    const QStringList before = book->storedNames();
    // This is the open book itself. It is refused with an error and without asking, so there is
    // one box even though the answer is still set to Yes.
    exportAs(QStringLiteral("banco.db"));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].flags & MessageBox::IconMask, unsigned(MessageBox::Critical));
    EXPECT_TRUE(boxes.calls()[0].text.contains(folder.filePath(QStringLiteral("banco.db")))) << boxes.calls()[0].text.toStdString();
    EXPECT_EQ(book->storedNames(), before);
    // No file with a leading dot may be left in the folder by the copies, the declined one or the
    // refused one. Hidden is needed because such files are otherwise not listed on Unix.
    EXPECT_EQ(QDir(book->folder()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(Transfer, ANameTypedWithAKnownExtensionSaysTheFormatWhateverTheFilter)
{
    open({"Bruno"});
    struct Case {
        const char* typed;
        const char* filter;
        const char* written;
        QByteArray start;
    };
    // A known extension wins over the filter in either letter case and is kept as typed, so
    // "agenda.CSV" stays so under the vCard filter. ".v1" is not a known one: it counts as part of
    // the name, and the filter's extension goes behind it.
    const Case cases[] = {
        {"agenda.CSV", "vCard (*.vcf)", "agenda.CSV", "\xEF\xBB\xBFID;Nome;"},
        {"agenda.vcf", "CSV para planilhas (*.csv)", "agenda.vcf", "BEGIN:VCARD\r\n"},
        {"agenda.v1", "CSV para planilhas (*.csv)", "agenda.v1.csv", "\xEF\xBB\xBFID;Nome;"},
    };
    const QDir folder(book->folder());
    for (const Case& c : cases) {
        // Adds the typed name to the message of a failure, as the three cases share the same
        // checks.
        SCOPED_TRACE(c.typed);
        form->transfer()->setExportChooser([&](QString* filter) {
            *filter = QString::fromUtf8(c.filter);
            return folder.filePath(QString::fromLatin1(c.typed));
        });
        boxes.clear();
        useListMenu(QStringLiteral("Exportar contatos..."));
        const QString written = folder.filePath(QString::fromLatin1(c.written));
        ASSERT_EQ(boxes.calls().size(), 1u);
        // The message shows the path really written, with the added extension if there is one, and
        // with the separators of the platform.
        EXPECT_EQ(boxes.calls()[0].text,
                  QStringLiteral("1 contato exportado para %1.").arg(QDir::toNativeSeparators(written)));
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.written;
        EXPECT_TRUE(file.readAll().startsWith(c.start));
    }
}

} // namespace
} // namespace ardelo::test
