#pragma once

// Writes contacts as a spreadsheet (.xlsx) through libxlsxwriter, every
// value a text cell in text-formatted columns, so that a spreadsheet keeps
// "0800123456" and "10/12" as typed, without the guard apostrophe a CSV
// file needs. Rows go to a temporary file as they come (the library's
// constant-memory mode), and the finished file is then copied out.

#include "SheetFormats.h"

#include <QTemporaryDir>

#include <string>
#include <string_view>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace ardelo::io {

class SpreadsheetWriter final : public SheetWriter {
public:
    // The most contacts one sheet holds, below its header.
    static constexpr qint64 kMaxContacts = 1048575;

    // `header`: the column names. Raises Error when the temporary file
    // cannot be made.
    explicit SpreadsheetWriter(const QStringList& header);
    ~SpreadsheetWriter() override;
    SpreadsheetWriter(const SpreadsheetWriter&) = delete;
    SpreadsheetWriter& operator=(const SpreadsheetWriter&) = delete;

    // One contact's cells, as UTF-8. Raises Error past kMaxContacts.
    void addRow(const std::string_view* cells, int count) override;
    // Closes the workbook and copies it to `out`. Raises Error.
    void finish(QIODevice& out) override;

private:
    void check(int error) const;

    QTemporaryDir m_folder;
    QByteArray m_path;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_text = nullptr;
    qint64 m_row = 0;
    std::string m_cell;
};

} // namespace ardelo::io
