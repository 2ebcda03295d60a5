#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <array>

class QPagedPaintDevice;

// The contacts as a printed list: a table of name, the three phones and the
// e-mail, one contact a line, in the order the rows are given. Every page
// has a heading (the phone book's name and the date) and "Página n de m" at
// its foot. Rows are painted as they come and never kept, so any number of
// contacts costs the memory of one page. Needs only Qt's painting, not
// widgets: any paged device will do (a printer, a PDF writer).
class ContactSheet {
    Q_DECLARE_TR_FUNCTIONS(ContactSheet)

public:
    // Begins painting on `device` for `total` contacts (which sets the
    // number of pages). The device must outlive the sheet.
    ContactSheet(QPagedPaintDevice& device, const QString& bookName, const QDateTime& printedAt, qint64 total,
                 const QFont& font = QFont(QStringLiteral("Liberation Sans")));
    ~ContactSheet();
    ContactSheet(const ContactSheet&) = delete;
    ContactSheet& operator=(const ContactSheet&) = delete;

    // Whether the device could be painted on at all (a printer that cannot
    // start, a PDF file that cannot be written).
    bool isActive() const { return m_painter.isActive(); }

    using Cells = std::array<QString, 5>;  // Nome, Telefone, Telefone Comercial, Celular, Email
    void addRow(const Cells& cells);
    // Ends the last page; nothing can be added after.
    void finish();

    int rowsPerPage() const { return m_rowsPerPage; }
    int pageCount() const { return m_pageCount; }
    static int pagesFor(qint64 contacts, int rowsPerPage);

private:
    void startPage();
    void paintHeading();
    void paintFoot();
    void paintCells(int top, const Cells& cells);

    QPagedPaintDevice& m_device;
    QPainter m_painter;
    QString m_bookName;
    QString m_date;
    QFont m_font;
    QFont m_bold;
    QFontMetrics m_metrics;    // of m_font on the device
    int m_widest = 0;          // widest character
    int m_lineHeight = 0;
    int m_width = 0;           // the painted area, in device pixels
    int m_height = 0;
    int m_tableTop = 0;        // first row's top
    int m_rowsPerPage = 1;
    int m_pageCount = 1;
    int m_page = 0;            // 1-based, 0 before the first row
    int m_rowOnPage = 0;
    std::array<int, 6> m_columnLeft{};  // five columns and the right edge
    bool m_finished = false;
};
