#pragma once

// A plain window holding the data-bound controls of the main window, bound
// to one table: the ID box, the name box, the phone box and the list, at
// their designed places, shown and active on the offscreen platform.

#include "ContactList.h"
#include "table/ContactTable.h"
#include "DataLineEdit.h"
#include "table/DataSource.h"
#include "PhoneBookFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "QStringPrinter.h"

#include <ostream>

namespace ardelo::test {

class ControlsHost {
public:
    explicit ControlsHost(const QString& path, FileModes modes = FileModes::AsUsual)
    {
        openTable(table, path, modes);
        source.setDataSet(&table);
        window.setGeometry(100, 100, 620, 380);
        id = box(QStringLiteral("ID"), QRect(16, 96, 134, 21));
        nome = box(QStringLiteral("Nome"), QRect(16, 136, 225, 21));
        telefone = box(QStringLiteral("Telefone"), QRect(16, 176, 225, 21));
        grid = new ContactList(&window);
        grid->setGeometry(264, 80, 337, 273);
        grid->setDataField(QStringLiteral("Nome"));
        grid->setDataSource(&source);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Declared in this order so that the controls go first, then the
    // source, then the table.
    ContactTable table;
    DataSource source;
    QWidget window;
    DataLineEdit* id = nullptr;
    DataLineEdit* nome = nullptr;
    DataLineEdit* telefone = nullptr;
    ContactList* grid = nullptr;

private:
    DataLineEdit* box(const QString& field, const QRect& place)
    {
        auto* edit = new DataLineEdit(&window);
        edit->setGeometry(place);
        edit->setDataField(field);
        edit->setDataSource(&source);
        return edit;
    }
};

// Types `text` into `target` one character at a time, as key events
// carrying the text (QTest::keyClicks cannot send non-ASCII characters).
inline void typeText(QWidget* target, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        i += length - 1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(target, &release);
    }
}

// Moves the focus as the Tab key would from the focus widget.
inline void pressTab(QWidget* from, bool backwards = false)
{
    QTest::keyClick(from, backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
}

} // namespace ardelo::test
