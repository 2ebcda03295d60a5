// A keystroke in the search box of the real main window, from the key event
// until the list shows the found contact: the key goes to the search box, searchTextChanged()
// searches and refills the view, and the list paints it (repaint: the paint
// happens now, not at the next turn of the loop).
//
//   QT_QPA_PLATFORM=offscreen bench_keystroke --data=FOLDER [--sizes=1000,1000000]
//
// Each FOLDER/<N> holds a banco.db; the window opens it there, as the
// program does in its working directory.

#include "Application.h"
#include "ContactList.h"
#include "ContactTable.h"
#include "MainWindow.h"
#include "Schema.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QLineEdit>
#include <QTest>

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
    for (const std::string& n : sizes) {
        const QString path = QDir(folder).filePath(QString::fromStdString(n));
        benchmark::RegisterBenchmark(("Keystroke/window/" + n).c_str(), keystroke, path)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
