#include "ContactSheet.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPagedPaintDevice>

#include <algorithm>

namespace {

// Share of the width of each column, in hundredths: the name and the
// e-mail get the room, a phone (15 characters) needs less.
constexpr std::array<int, 5> kColumnShare{27, 14, 17, 14, 28};
constexpr int kCellGap = 2;  // in hundredths of the width, between columns

} // namespace

ContactSheet::ContactSheet(QPagedPaintDevice& device, const QString& bookName, const QDateTime& printedAt,
                           qint64 total, const QFont& font)
    : m_device(device)
    , m_bookName(bookName)
    , m_date(QLocale().toString(printedAt.date(), QLocale::ShortFormat))
    , m_font(font)
    , m_metrics(m_font)
{
    m_font.setPointSizeF(9);
    m_bold = m_font;
    m_bold.setBold(true);
    if (!m_painter.begin(&m_device))
        return;
    const QRect area = m_painter.viewport();
    m_width = area.width();
    m_height = area.height();
    m_painter.setFont(m_font);
    m_metrics = QFontMetrics(m_font, &m_device);
    m_widest = m_metrics.maxWidth();
    m_lineHeight = m_metrics.height() * 13 / 10;
    // Heading, a gap, the column titles, then the rows; the foot below.
    m_tableTop = m_lineHeight * 3;
    const int footHeight = m_lineHeight * 2;
    m_rowsPerPage = std::max(1, (m_height - m_tableTop - footHeight) / m_lineHeight);
    m_pageCount = pagesFor(total, m_rowsPerPage);
    int left = 0;
    for (std::size_t column = 0; column < kColumnShare.size(); ++column) {
        m_columnLeft[column] = left;
        left += m_width * kColumnShare[column] / 100;
    }
    m_columnLeft[5] = m_width;
}

ContactSheet::~ContactSheet()
{
    finish();
}

int ContactSheet::pagesFor(qint64 contacts, int rowsPerPage)
{
    return int(std::max<qint64>(1, (contacts + rowsPerPage - 1) / rowsPerPage));
}

void ContactSheet::addRow(const Cells& cells)
{
    if (!isActive() || m_finished)
        return;
    if (m_page == 0 || m_rowOnPage == m_rowsPerPage)
        startPage();
    paintCells(m_tableTop + m_rowOnPage * m_lineHeight, cells);
    ++m_rowOnPage;
}

void ContactSheet::finish()
{
    if (!isActive() || m_finished)
        return;
    if (m_page == 0)
        startPage();  // an empty phone book still prints its heading
    m_finished = true;
    m_painter.end();
}

void ContactSheet::startPage()
{
    if (m_page > 0)
        m_device.newPage();
    ++m_page;
    m_rowOnPage = 0;
    paintHeading();
    paintFoot();
}

void ContactSheet::paintHeading()
{
    m_painter.setFont(m_bold);
    const QRect line(0, 0, m_width, m_lineHeight);
    const QFontMetrics metrics(m_bold, &m_device);
    m_painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                       metrics.elidedText(m_bookName, Qt::ElideMiddle, m_width * 3 / 4));
    m_painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, m_date);
    m_painter.setFont(m_font);
    // The column titles are the window's labels.
    paintCells(m_tableTop - m_lineHeight,
               {tr("Nome"), tr("Telefone"), tr("Telefone Comercial"), tr("Celular"), tr("Email")});
    const int rule = m_tableTop - m_lineHeight / 8;
    m_painter.drawLine(0, rule, m_width, rule);
}

void ContactSheet::paintFoot()
{
    const QRect line(0, m_height - m_lineHeight, m_width, m_lineHeight);
    m_painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, tr("Página %1 de %2").arg(m_page).arg(m_pageCount));
}

// A cell too narrow for its text shows as much as fits and an ellipsis; a
// text is measured only when it could be too long, as most phones are not.
void ContactSheet::paintCells(int top, const Cells& cells)
{
    // Drawn at a point on the baseline, which skips the layout of a text
    // in a rectangle (a million contacts are five million cells).
    const int baseline = top + (m_lineHeight - m_metrics.height()) / 2 + m_metrics.ascent();
    const int gap = m_width * kCellGap / 200;
    for (std::size_t column = 0; column < cells.size(); ++column) {
        const QString& text = cells[column];
        if (text.isEmpty())
            continue;
        const int room = m_columnLeft[column + 1] - m_columnLeft[column] - gap;
        const bool fits = text.size() * m_widest <= room && !text.contains(QLatin1Char('\n'));
        m_painter.drawText(QPoint(m_columnLeft[column], baseline),
                           fits ? text : m_metrics.elidedText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                                              Qt::ElideRight, room));
    }
}
