#pragma once

// Reads contacts from CSV: the exports of Google Contacts (both layouts),
// Outlook, Thunderbird, Windows Live Mail and LinkedIn in the languages they
// are written in, a spreadsheet's own header, and the CSV this program
// exports. The delimiter (, ; or tab) is found from the header line; columns
// are matched by their names in one table of the names known.

#include "SourceContact.h"
#include "TextLines.h"

#include <QList>

#include <memory>
#include <optional>
#include <vector>

struct csv_parser;

namespace ardelo::io {

class SheetRows;

class CsvReader : public ContactReader {
public:
    // One record (a row, which quotes may spread over several lines) is
    // bounded as a line is.
    static constexpr qsizetype kMaxRecordBytes = TextLines::kMaxLineBytes;

    CsvReader(const QString& path, const QString& label);
    // The rows of a spreadsheet, its first row the header, read the same
    // way; its cells are taken as they are (no guard to take away).
    explicit CsvReader(std::unique_ptr<SheetRows> rows);
    ~CsvReader() override;
    bool next(SourceContact& contact) override;
    double progress() const override;

    struct Column;  // what one column of the header means
    struct Parsed;  // filled by the parser's callbacks

private:
    static constexpr int kMaxNotes = 16;  // records passed over before a header

    bool nextRecord(QList<QString>& fields, qint64& line);
    // Reads up to the header (past notes before it) and maps it.
    void findHeader();
    // Finds what each column means; false when none is a contact's.
    bool mapHeader(const QList<QString>& header);
    // Raises the error that names the columns found and those known.
    [[noreturn]] void refuseHeader(const QList<QString>& header, qint64 line) const;
    [[noreturn]] void fail(qint64 line, const QString& what) const;

    // Frees libcsv's buffer too, also when the constructor gives up.
    struct ParserRelease {
        void operator()(csv_parser* parser) const;
    };

    std::optional<TextLines> m_lines;   // a CSV file's, or
    std::unique_ptr<SheetRows> m_sheet;  // a spreadsheet's rows
    std::unique_ptr<csv_parser, ParserRelease> m_parser;
    bool m_ownLayout = false;
    bool m_headerFound = false;
    std::vector<Column> m_columns;
    std::unique_ptr<Parsed> m_parsed;
};

} // namespace ardelo::io
