// A keystroke in the search box of the real main window, from the key event
// until the list shows the found contact: the key goes to the search box, searchTextChanged()
// searches and refills the view, and the list paints it (repaint: the paint
// happens now, not at the next turn of the loop).
//
// Beside it, its floor ("Keystroke/bare/N"): the same keystroke in a bare
// window of the same size with a search box, six boxes and a plain list of
// the same rows with a vertical scroll bar, nothing of ours: the box's
// textChanged runs the bare statements of a search (BareSqlite.h: the first
// key with the prefix, the 9 rows before it and the 10 after, whole), the
// boxes take the found contact, the scroll bar tells whether it is the
// first, the last or one between, as the program's does, and the list
// paints its 20 names, each a cell with its line.
//
//   QT_QPA_PLATFORM=offscreen bench_keystroke --data=FOLDER [--sizes=1000,1000000]
//   xvfb-run bench_keystroke --data=FOLDER ...     (names "KeystrokeXcb/...")
//
// Each FOLDER/<N> holds a banco.db; the window opens it there, as the
// program does in its working directory.

#include "Application.h"
#include "BareSqlite.h"
#include "ContactList.h"
#include "table/ContactTable.h"
#include "MainWindow.h"
#include "sqlite/Schema.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Key {
    Qt::Key key;
    char letter;
};
// Taken in turn so that every keystroke moves the table.
constexpr Key kKeys[] = {{Qt::Key_M, 'm'}, {Qt::Key_J, 'j'}, {Qt::Key_F, 'f'}, {Qt::Key_A, 'a'}};

void keystroke(benchmark::State& state, QString folder)
{
    if (!QDir::setCurrent(folder)) {
        state.SkipWithError("cannot enter the data folder");
        return;
    }
    std::unique_ptr<MainWindow> form;
    try {
        form = std::make_unique<MainWindow>();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) {
        state.SkipWithError("the main window was not exposed");
        return;
    }
    QLineEdit* edit = form->searchEdit();
    ContactList* grid = form->contactList();
    ardelo::ContactTable* table = form->table();
    edit->setFocus();
    QCoreApplication::processEvents();

    std::size_t turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        edit->clear();   // an empty search moves nothing
        const Key& key = kKeys[turn++ % std::size(kKeys)];
        state.ResumeTiming();

        QTest::keyClick(edit, key.key, Qt::NoModifier);
        grid->viewport()->repaint();

        state.PauseTiming();
        const int row = table->currentRow();
        if (row < 0 || !ardelo::schema::foldedKey(table->row(row).nome).startsWith(QLatin1Char(key.letter))) {
            state.SkipWithError("the search did not find the contact");
            break;
        }
        state.ResumeTiming();
    }
}

// The bare list: a name per row in a cell with its grid line, the current
// one highlighted, as the program's list draws them.
class BareList : public QWidget {
public:
    explicit BareList(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

    std::vector<QString> names;
    int current = -1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QPalette& colours = palette();
        painter.fillRect(rect(), colours.color(QPalette::Base));
        const int pitch = fontMetrics().height() + 3;
        for (int row = 0; row < int(names.size()); ++row) {
            const QRect cell(12, pitch * (row + 1), width() - 14, pitch - 1);
            painter.fillRect(cell, colours.color(row == current ? QPalette::Highlight : QPalette::Base));
            painter.setPen(colours.color(row == current ? QPalette::HighlightedText : QPalette::Text));
            painter.drawText(cell.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, names[std::size_t(row)]);
            painter.setPen(colours.color(QPalette::Mid));
            painter.drawLine(cell.left(), cell.bottom() + 1, cell.right(), cell.bottom() + 1);
        }
    }
};

// The bare window: the search box refills the list through bare statements.
class BareSearch : public QWidget {
public:
    explicit BareSearch(const QString& path)
        : m_connection(path)
        , m_first(m_connection.handle(),
                  "SELECT ID, Nome, Telefone, TelefoneComercial, Celular, Email, NomeChave FROM Contatos "
                  "WHERE NomeChave >= ?1 AND NomeChave < ?2 ORDER BY NomeChave, ID LIMIT 1")
        , m_rows(m_connection.handle(), "ID, Nome, Telefone, TelefoneComercial, Celular, Email, NomeChave")
    {
        setFixedSize(618, 385);
        edit = new QLineEdit(this);
        edit->setGeometry(312, 42, 273, 21);
        for (int i = 0; i < 6; ++i) {
            m_boxes[i] = new QLineEdit(this);
            m_boxes[i]->setGeometry(16, 96 + 40 * i, 225, 21);
        }
        list = new BareList(this);
        list->setGeometry(264, 80, 320, 273);
        bar = new QScrollBar(Qt::Vertical, this);
        bar->setGeometry(584, 80, 17, 273);
        bar->setRange(0, 4);
        connect(edit, &QLineEdit::textChanged, this, &BareSearch::search);
    }

    QLineEdit* edit = nullptr;
    BareList* list = nullptr;
    QScrollBar* bar = nullptr;

private:
    void search(const QString& text)
    {
        if (text.isEmpty())
            return;
        const QByteArray key = ardelo::schema::foldedKey(text).toUtf8();
        m_first.bind(1, key);
        m_first.bind(2, ardelo::bench::prefixUpperBound(key));
        if (!m_first.step()) {
            m_first.reset();
            return;
        }
        const sqlite3_int64 id = m_first.integer(0);
        const QByteArray foundKey = m_first.text(6);
        QString found[6];
        for (int i = 0; i < 6; ++i)
            found[i] = QString::fromUtf8(m_first.text(i));
        m_first.reset();
        // The 9 before (read backwards) and the 10 after it, whole.
        std::vector<QString> before, after;
        m_rows.read(false, foundKey, id, 9, 6, nullptr, &before);
        m_rows.read(true, foundKey, id, 10, 6, nullptr, &after);
        list->names.assign(before.rbegin(), before.rend());
        list->current = int(list->names.size());
        list->names.push_back(found[1]);
        list->names.insert(list->names.end(), after.begin(), after.end());
        for (int i = 0; i < 6; ++i)
            m_boxes[i]->setText(found[i]);
        bar->setValue(before.empty() ? 0 : after.empty() ? 4 : 2);
        list->update();
    }

    ardelo::bench::BareConnection m_connection;
    ardelo::bench::BareStatement m_first;
    ardelo::bench::BareKeyset m_rows;
    QLineEdit* m_boxes[6] = {};
};

void bareKeystroke(benchmark::State& state, QString folder)
{
    std::unique_ptr<BareSearch> window;
    try {
        window = std::make_unique<BareSearch>(QDir(folder).filePath(QStringLiteral("banco.db")));
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        state.SkipWithError("the bare window was not exposed");
        return;
    }
    window->edit->setFocus();
    QCoreApplication::processEvents();
    std::size_t turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window->edit->clear();
        const Key& key = kKeys[turn++ % std::size(kKeys)];
        state.ResumeTiming();

        QTest::keyClick(window->edit, key.key, Qt::NoModifier);
        window->list->repaint();

        state.PauseTiming();
        const BareList& list = *window->list;
        if (list.current < 0
            || !ardelo::schema::foldedKey(list.names[std::size_t(list.current)]).startsWith(QLatin1Char(key.letter))) {
            state.SkipWithError("the bare search did not find the contact");
            break;
        }
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QString folder;
    std::vector<std::string> sizes{"1000", "1000000"};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--data=", 0) == 0) {
            folder = QDir(QString::fromStdString(arg.substr(7))).absolutePath();
        } else if (arg.rfind("--sizes=", 0) == 0) {
            sizes.clear();
            for (const QString& n : QString::fromStdString(arg.substr(8)).split(u',', Qt::SkipEmptyParts))
                sizes.push_back(n.toStdString());
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "usage: %s --data=FOLDER [--sizes=N,N...] [benchmark flags]\n", argv[0]);
        return 2;
    }
    int appArgc = 1;
    ardelo::Application application(appArgc, argv);
    application.setTitle(QStringLiteral("Ardelo"));
    // "Keystroke/..." on the offscreen platform, "KeystrokeXcb/..." on an X
    // server, where the paint also goes out to the server.
    const std::string family = QGuiApplication::platformName() == QLatin1String("xcb") ? "KeystrokeXcb/" : "Keystroke/";
    for (const std::string& n : sizes) {
        const QString path = QDir(folder).filePath(QString::fromStdString(n));
        benchmark::RegisterBenchmark((family + "window/" + n).c_str(), keystroke, path)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((family + "bare/" + n).c_str(), bareKeystroke, path)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
