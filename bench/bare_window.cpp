// ardelo-bench-bare-window: the floor of the program's start. A bare Qt
// window titled "Ardelo" with the main window's widget tree as it is at
// its first paint: the same widget classes (the list a scroll area drawing
// its rows, with the vertical bar always shown and the horizontal one as
// needed; the search box's group with its style sheet; the 14-point title,
// the underlined link with its colour and cursor; blank widgets at the two
// pictures' places), the same fonts, sizes and texts, and nothing of ours:
// the first 20 contacts of banco.db in its working folder, read through
// SQLite's C API in name order, fill the list and the first one the boxes.
// ardelo-bench-startup starts it beside the program, with the same
// environment, and divides the program's figures by its own.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kFirstRows =
    "SELECT ID, Nome, Telefone, TelefoneComercial, Celular, Email FROM Contatos ORDER BY NomeChave, ID LIMIT 20";

// The list's one column is as wide as the program's: 72 digits of the font.
constexpr int kMarkerWidth = 11;
constexpr int kColumnDigits = 72;

QLabel* label(QWidget* parent, const char* text, int x, int y, int width, int height)
{
    auto* made = new QLabel(QString::fromUtf8(text), parent);
    made->setTextFormat(Qt::PlainText);
    made->setGeometry(x, y, width, height);
    made->adjustSize();  // as large as its text in the font at hand
    return made;
}

// Rows of plain text under a title row, in a scroll area: what the
// program's list draws at its first paint, without its table behind it.
class BareList : public QAbstractScrollArea {
public:
    explicit BareList(QWidget* parent)
        : QAbstractScrollArea(parent)
    {
        setFocusPolicy(Qt::ClickFocus);
        viewport()->setMouseTracking(true);
        viewport()->setBackgroundRole(QPalette::Base);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        verticalScrollBar()->setRange(0, 4);
        verticalScrollBar()->setPageStep(1);
    }

    void setRows(QStringList rows)
    {
        m_rows = std::move(rows);
        viewport()->update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        const int column = fontMetrics().horizontalAdvance(QLatin1Char('0')) * kColumnDigits + 4;
        horizontalScrollBar()->setRange(0, std::max(0, kMarkerWidth + column + 2 - viewport()->width()));
        horizontalScrollBar()->setPageStep(std::max(1, viewport()->width() - kMarkerWidth - 1));
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
        const int pitch = fontMetrics().height() + 4;
        const int width = viewport()->width();
        // The raised title cell and marker column, as the program's list draws them.
        raised(painter, QRect(0, 0, kMarkerWidth, pitch - 1));
        raised(painter, QRect(kMarkerWidth + 1, 0, width, pitch - 1));
        for (int row = 0; row < m_rows.size(); ++row)
            raised(painter, QRect(0, pitch * (row + 1), kMarkerWidth, pitch - 1));
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(QRect(kMarkerWidth + 3, 0, width, pitch - 1), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Nome"));
        painter.setPen(palette().color(QPalette::Text));
        for (int row = 0; row < m_rows.size(); ++row)
            painter.drawText(QRect(kMarkerWidth + 3, pitch * (row + 1), width, pitch - 1),
                             Qt::AlignLeft | Qt::AlignVCenter, m_rows[row]);
        painter.setPen(palette().color(QPalette::Mid));
        for (int row = 1; row <= m_rows.size(); ++row)
            painter.drawLine(0, pitch * (row + 1) - 1, width, pitch * (row + 1) - 1);
    }

private:
    void raised(QPainter& painter, const QRect& cell) const
    {
        painter.fillRect(cell, palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(cell.topLeft(), cell.topRight());
        painter.drawLine(cell.topLeft(), cell.bottomLeft());
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(cell.bottomLeft(), cell.bottomRight());
        painter.drawLine(cell.topRight(), cell.bottomRight());
    }

    QStringList m_rows;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Ardelo"));
    window.setFixedSize(618, 385);
    window.setFont(QFont(QStringLiteral("Liberation Sans"), 8));

    (new QWidget(&window))->setGeometry(8, 8, 65, 65);  // the logo's place
    QLabel* title = label(&window, "Ardelo", 80, 24, 148, 23);
    title->setFont(QFont(QStringLiteral("Liberation Sans"), 14));
    title->adjustSize();
    label(&window, "Versão 1.0", 128, 50, 51, 13);

    QLabel* link = label(&window, "Sobre o Ardelo", 472, 360, 126, 17);
    QFont underlined(QStringLiteral("Liberation Sans"), 8);
    underlined.setUnderline(true);
    link->setFont(underlined);
    link->adjustSize();
    QPalette navy = link->palette();
    navy.setColor(QPalette::Active, QPalette::WindowText, QColor(0, 0, 128));
    navy.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0, 0, 128));
    link->setPalette(navy);
    link->setCursor(Qt::PointingHandCursor);

    const char* names[] = {"ID", "Nome", "Telefone", "Telefone Comercial", "Celular", "Email"};
    const int labelWidths[] = {11, 28, 42, 91, 32, 25};
    const int boxTops[] = {96, 136, 176, 216, 256, 295};
    QLineEdit* boxes[6];
    for (int i = 0; i < 6; ++i) {
        label(&window, names[i], 16, 80 + 40 * i, labelWidths[i], 13);
        boxes[i] = new QLineEdit(&window);
        boxes[i]->setGeometry(16, boxTops[i], i == 0 ? 134 : 225, 21);
    }
    const char* buttons[] = {"Novo", "Gravar", "Excluir"};
    for (int i = 0; i < 3; ++i)
        (new QPushButton(QString::fromUtf8(buttons[i]), &window))->setGeometry(16 + 80 * i, 328, 65, 25);

    auto* group = new QGroupBox(QStringLiteral("Pesquisa"), &window);
    group->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 2px groove palette(mid); margin-top: 6px; } QGroupBox::title { subcontrol-origin: "
        "margin; subcontrol-position: top left; left: 8px; padding: 0px 1px; }"));
    group->setGeometry(264, 24, 337, 49);
    (new QWidget(group))->setGeometry(16, 16, 25, 25);  // the magnifier's place
    (new QLineEdit(group))->setGeometry(48, 18, 273, 21);
    auto* list = new BareList(&window);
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
    QStringList names20;
    for (bool first = true; sqlite3_step(rows) == SQLITE_ROW; first = false) {
        names20.append(text(1));
        if (first)
            for (int i = 0; i < 6; ++i)
                boxes[i]->setText(text(i));
    }
    sqlite3_finalize(rows);
    list->setRows(names20);

    // Centred on the screen, the focus in the ID box, as the program opens.
    if (const QScreen* const screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    boxes[0]->setFocus(Qt::TabFocusReason);
    window.show();
    const int code = application.exec();
    sqlite3_close(db);
    return code;
}
