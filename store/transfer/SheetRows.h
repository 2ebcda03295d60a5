#pragma once

// The rows of the first sheet of a spreadsheet (.xlsx: Office Open XML in a
// zip archive), read as they come: each row's cells as text, shared and
// inline strings alike, numbers as written in the file. Cells a row leaves
// out are empty; rows the sheet leaves out are not returned.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

class QXmlStreamReader;

namespace ardelo::io {

class SheetRows {
public:
    // Raises ImportError naming `label` when the file is no spreadsheet.
    SheetRows(const QString& path, const QString& label);
    ~SheetRows();
    SheetRows(const SheetRows&) = delete;
    SheetRows& operator=(const SheetRows&) = delete;

    // The next row's cells, from column A, and its number (from 1); false
    // at the end of the sheet.
    bool next(QList<QString>& cells, qint64& row);
    double progress() const;
    [[noreturn]] void fail(qint64 row, const QString& what) const;

    struct Archive;  // the open zip archive and the sheet being read

private:
    bool readMore();
    void startCell();
    void endCell();

    // The cell being read.
    struct Cell {
        int column = 0;
        bool shared = false;  // its value is the number of a shared string
        bool open = false;
        bool inText = false;
        int phonetic = 0;
        QString value;
    };

    QString m_label;
    std::unique_ptr<Archive> m_archive;
    QStringList m_sharedStrings;
    std::unique_ptr<QXmlStreamReader> m_xml;
    std::deque<std::pair<qint64, QList<QString>>> m_rows;
    QList<QString> m_row;
    Cell m_cell;
    qint64 m_rowNumber = 0;
    bool m_inRow = false;
    bool m_atEnd = false;
};

} // namespace ardelo::io
