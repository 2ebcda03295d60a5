/*
 * Builds the workbook with libxlsxwriter in a temporary folder, then copies the finished file to
 * the caller's device. The constructor writes the header as row 0, addRow() counts up from there,
 * and finish() closes the workbook, which completes the file, before reading it back. finish()
 * comes last and once, since the sheet and the format go with the workbook.
 */
#include "SpreadsheetWriter.h"

#include "engine/Error.h"
#include "engine/UserText.h"

#include <QFile>
#include <QIODevice>
#include <QLocale>

#include <xlsxwriter.h>

#include <string>

namespace ardelo::io {

namespace {

constexpr double kColumnWidth = 24;

} // namespace

SpreadsheetWriter::SpreadsheetWriter(const QStringList& header)
{
    if (!m_folder.isValid())
        throw Error(UserText::tr("cannot create the spreadsheet: %1").arg(m_folder.errorString()));
    m_path = QFile::encodeName(m_folder.filePath(QStringLiteral("contatos.xlsx")));
    const QByteArray tmpdir = QFile::encodeName(m_folder.path());
    lxw_workbook_options options {};
    // In this mode a row is flushed when a later one begins, so rows have to be written in order,
    // the header first.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    m_workbook = workbook_new_opt(m_path.constData(), &options);
    if (m_workbook == nullptr)
        throw Error(UserText::spreadsheetNotCreated());
    m_sheet = workbook_add_worksheet(m_workbook, "Contatos");
    m_text = workbook_add_format(m_workbook);
    if (m_sheet == nullptr || m_text == nullptr)
        throw Error(UserText::spreadsheetNotCreated());
    // Text columns: what the user types there later stays text too.
    format_set_num_format(m_text, "@");
    // The range includes its last column: six names cover columns 0 to 5.
    check(worksheet_set_column(m_sheet, 0, lxw_col_t(header.size() - 1), kColumnWidth, m_text));
    for (qsizetype column = 0; column < header.size(); ++column)
        check(worksheet_write_string(m_sheet, 0, lxw_col_t(column), header.at(column).toUtf8().constData(), m_text));
}

SpreadsheetWriter::~SpreadsheetWriter()
{
    // Null after finish(), which has closed it already. For an abandoned export the result is
    // ignored, as a destructor must not throw.
    if (m_workbook != nullptr)
        workbook_close(m_workbook);  // frees it; the folder goes with the file
}

void SpreadsheetWriter::check(int error) const
{
    if (error != LXW_NO_ERROR)
        throw Error(UserText::tr("cannot write the spreadsheet: %1")
                        .arg(QString::fromUtf8(lxw_strerror(lxw_error(error)))));
}

void SpreadsheetWriter::addRow(const std::string_view* cells, int count)
{
    // Tested before counting up: contacts take rows 1 to 1048575, below the header in row 0.
    if (m_row == kMaxContacts)
        throw Error(UserText::tr("a spreadsheet holds at most %L1 contacts; export as vCard or CSV").arg(kMaxContacts));
    ++m_row;
    for (int column = 0; column < count; ++column) {
        if (cells[column].empty())
            continue;
        m_cell.assign(cells[column]);  // the library wants it ending in a NUL
        check(worksheet_write_string(m_sheet, lxw_row_t(m_row), lxw_col_t(column), m_cell.c_str(), m_text));
    }
}

void SpreadsheetWriter::finish(QIODevice& out)
{
    lxw_workbook* workbook = m_workbook;
    // Given up before the result is checked: workbook_close() frees the workbook even when it
    // fails, and the destructor must not close it again.
    m_workbook = nullptr;
    check(workbook_close(workbook));
    QFile file(QFile::decodeName(m_path));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(UserText::tr("cannot read the written spreadsheet: %1").arg(file.errorString()));
    QByteArray block;
    while (!(block = file.read(256 * 1024)).isEmpty()) {
        // A write the disk cut short sets no error: the rest is written
        // again, and that write fails with its cause.
        for (qint64 done = 0, wrote = 0; done < block.size(); done += wrote) {
            wrote = out.write(block.constData() + done, block.size() - done);
            if (wrote <= 0)
                throw Error(UserText::exportNotWritten(out.errorString()));
        }
    }
}

} // namespace ardelo::io
