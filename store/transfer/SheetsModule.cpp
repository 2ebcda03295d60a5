// The entry of the sheets module (ardelo-sheets.so): the CSV and spreadsheet
// readers and the spreadsheet writer, with the libraries they need, behind
// the interface of SheetFormats.h. The only symbol the module exports is
// the function at the end.

#include "SheetFormats.h"

#include "CsvReader.h"
#include "SheetRows.h"
#include "SpreadsheetWriter.h"

namespace ardelo::io {

namespace {

class LibrarySheetFormats final : public SheetFormats {
public:
    std::unique_ptr<ContactReader> csvReader(const QString& path, const QString& label) const override
    {
        return std::make_unique<CsvReader>(path, label);
    }

    std::unique_ptr<ContactReader> spreadsheetReader(const QString& path, const QString& label) const override
    {
        return std::make_unique<CsvReader>(std::make_unique<SheetRows>(path, label));
    }

    std::unique_ptr<SheetWriter> spreadsheetWriter(const QStringList& header) const override
    {
        return std::make_unique<SpreadsheetWriter>(header);
    }
};

} // namespace

} // namespace ardelo::io

extern "C" __attribute__((visibility("default"))) const ardelo::io::SheetFormats& ardelo_sheet_formats()
{
    static const ardelo::io::LibrarySheetFormats formats;
    return formats;
}
