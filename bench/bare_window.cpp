// ardelo-bench-bare-window: the floor of the program's start. A bare Qt
// window titled "Ardelo" with the main window's widgets at their places
// (six labelled boxes, the list, three buttons, the search box in its
// group, the title and the two pictures' places) and nothing of ours: the
// first 20 contacts of banco.db in its working folder, read through
// SQLite's C API in name order, fill the list and the first one the boxes.
// ardelo-bench-startup starts it beside the program, with the same
// environment, and divides the program's figures by its own.

#include <QApplication>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr const char* kFirstRows =
    "SELECT ID, Nome, Telefone, TelefoneComercial, Celular, Email FROM Contatos ORDER BY NomeChave, ID LIMIT 20";

QLabel* label(QWidget* parent, const char* text, int x, int y)
{
    auto* made = new QLabel(QString::fromUtf8(text), parent);
    made->move(x, y);
    made->adjustSize();
    return made;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Ardelo"));
    window.setFixedSize(618, 385);
    window.setFont(QFont(QStringLiteral("Liberation Sans"), 8));

    label(&window, "Ardelo", 80, 24);
    label(&window, "Versão 1.0", 128, 50);
    label(&window, "Sobre o Ardelo", 472, 360);
    new QLabel(&window);  // the logo's place
    const char* names[] = {"ID", "Nome", "Telefone", "Telefone Comercial", "Celular", "Email"};
    QLineEdit* boxes[6];
    for (int i = 0; i < 6; ++i) {
        label(&window, names[i], 16, 80 + 40 * i);
        boxes[i] = new QLineEdit(&window);
        boxes[i]->setGeometry(16, 96 + 40 * i, i == 0 ? 134 : 225, 21);
    }
    const char* buttons[] = {"Novo", "Gravar", "Excluir"};
    for (int i = 0; i < 3; ++i)
        (new QPushButton(QString::fromUtf8(buttons[i]), &window))->setGeometry(16 + 80 * i, 328, 65, 25);
    auto* group = new QGroupBox(QStringLiteral("Pesquisar"), &window);
    group->setGeometry(264, 24, 337, 49);
    new QLabel(group);  // the magnifier's place
    (new QLineEdit(group))->setGeometry(48, 18, 273, 21);
    auto* list = new QListWidget(&window);
    list->setGeometry(264, 80, 337, 273);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2("banco.db", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open banco.db: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db, kFirstRows, -1, &rows, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot read banco.db: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    const auto text = [&](int column) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, column)),
                                 sqlite3_column_bytes(rows, column));
    };
    for (bool first = true; sqlite3_step(rows) == SQLITE_ROW; first = false) {
        list->addItem(text(1));
        if (first)
            for (int i = 0; i < 6; ++i)
                boxes[i]->setText(text(i));
    }
    sqlite3_finalize(rows);
    list->setCurrentRow(0);

    window.show();
    const int code = application.exec();
    sqlite3_close(db);
    return code;
}
