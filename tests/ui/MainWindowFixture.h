#pragma once

// The real main window on a phone book in a temporary folder, shown and
// active on the offscreen platform, with every message box recorded.
//
//   class MyTest : public ardelo::test::MainWindowTest {};
//   TEST_F(MyTest, Something) {
//       open({"Ana", "Bruno"});
//       clickButton("Button1");
//       typeInto(form->fieldEdit(2), "Zeca");
//       ...
//   }
//
// The window opens "banco.db" from the working directory, so open() moves
// into the phone book's folder and the fixture moves back at the end.

#include "ContactList.h"
#include "table/ContactTable.h"
#include "DataLineEdit.h"
#include "MainWindow.h"
#include "MessageBoxRecorder.h"
#include "PhoneBookFixture.h"
#include "QStringPrinter.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace ardelo::test {

// While alive, a 0444 file opens read-only as for any user (FileModesBind.h).
using FileModesBound = FileModesBind;

class MainWindowTest : public ::testing::Test {
protected:
    // Creates the phone book (one contact per name, in this order), opens
    // the window on it, shows and activates it. Raises when it cannot, which
    // fails the test before it touches a window that is not there.
    void open(const QStringList& names, FileModes modes = FileModes::AsUsual)
    {
        book = std::make_unique<PhoneBookFile>(names);
        if (modes == FileModes::Bind)
            book->makeReadOnly();
        m_previousFolder = QDir::currentPath();
        if (!QDir::setCurrent(book->folder()))
            throw std::runtime_error("cannot enter the phone book's folder");
        if (modes == FileModes::Bind) {
            FileModesBound bound;
            form = std::make_unique<MainWindow>();
        } else {
            form = std::make_unique<MainWindow>();
        }
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            throw std::runtime_error("the main window did not become active");
        QApplication::processEvents();
    }

    void TearDown() override
    {
        form.reset();
        if (!m_previousFolder.isEmpty())
            QDir::setCurrent(m_previousFolder);
    }

    ContactTable& table() const { return *form->table(); }
    DataLineEdit* box(int number) const { return form->fieldEdit(number); }
    ContactList* grid() const { return form->contactList(); }

    QPushButton* button(const char* name) const
    {
        auto* found = form->findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // A mouse click on the button, then the queued error reports.
    void clickButton(const char* name)
    {
        QTest::mouseClick(button(name), Qt::LeftButton);
        flushReports();
    }

    // Clicks into `target` (a box or the search box) so it has the focus,
    // then types `text` as key events carrying the text. The cursor goes to
    // the end first so that typing appends.
    void typeInto(QWidget* target, const QString& text)
    {
        if (QApplication::focusWidget() != target)
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(3, target->height() / 2));
        QTest::keyClick(target, Qt::Key_End);
        typeText(target, text);
        flushReports();
    }

    // Replaces the whole text of a box by typing over it.
    void retype(QWidget* target, const QString& text)
    {
        if (QApplication::focusWidget() != target)
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(3, target->height() / 2));
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        typeText(target, text);
        flushReports();
    }

    static void typeText(QWidget* target, const QString& text)
    {
        for (const QChar character : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
            QApplication::sendEvent(target, &release);
        }
    }

    void pressKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(target, key, modifiers);
        flushReports();
    }

    // Clicks the list's row showing view row `row`.
    void clickRow(int row)
    {
        QWidget* const viewport = grid()->viewport();
        for (int y = 0; y < viewport->height(); ++y) {
            if (grid()->rowAt(QPoint(40, y)) == row) {
                QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(40, y + grid()->rowHeight() / 2));
                flushReports();
                return;
            }
        }
        ADD_FAILURE() << "no row " << row << " in the list";
    }

    // The view row showing `name`, or -1.
    int rowOf(const QString& name) const
    {
        for (int row = 0; row < table().rowCount(); ++row)
            if (table().row(row).nome == name)
                return row;
        return -1;
    }

    void clickName(const QString& name)
    {
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << name.toStdString() << " is not in the list";
        clickRow(row);
    }

    // The names the list shows, top to bottom.
    QStringList listNames() const
    {
        QStringList names;
        for (int row = 0; row < table().rowCount(); ++row)
            names << table().row(row).nome;
        return names;
    }

    QString currentName() const { return table().field(1).text(); }
    QWidget* focused() const { return QApplication::focusWidget(); }

    // What is on disk, read by a connection of its own.
    QStringList storedNames() const { return book->storedNames(); }
    QString stored(const char* sql) const
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(book->path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            throw std::runtime_error("cannot open the phone book");
        }
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* statement = nullptr;
        QString value;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    MessageBoxRecorder boxes;
    std::unique_ptr<PhoneBookFile> book;
    std::unique_ptr<MainWindow> form;

private:
    QString m_previousFolder;
};

inline const QString kRequiredName = QStringLiteral("Field 'Nome' must have a value.");

} // namespace ardelo::test
