#pragma once

// Writes every contact of a phone book, in name order, as vCard 3.0 or as
// CSV for spreadsheets. Reads as it goes.

#include "engine/Error.h"
#include "engine/UserText.h"

#include <QString>

#include <functional>

class QIODevice;

namespace ardelo::io {

class ExportCancelled : public Error {
public:
    ExportCancelled() : Error(UserText::tr("Export cancelled.")) {}
    const char* kind() const noexcept override { return "ExportCancelled"; }
};

enum class ExportFormat { VCard, Csv, Xlsx };

// vCard 3.0: UTF-8 without a byte-order mark (it breaks some phones), CRLF,
// lines folded at 75 octets, FN and N for every contact.
// CSV as Excel in Brazil opens it: UTF-8 with a byte-order mark, ';', CRLF,
// a header of the six field names; a cell that a spreadsheet would run as a
// formula or turn into a number (phones with their leading zeros) begins
// with an apostrophe, which our own import takes away again.
// A spreadsheet (.xlsx): one sheet, the same header, every value a text
// cell as it is (no apostrophe needed).
// Returns the number of contacts written. `progress` gets [0, 1] now and
// then; returning false raises ExportCancelled (the output is then
// incomplete; the caller drops it). Raises EngineError or Error (a write
// failed).
qint64 exportContacts(const QString& book, const QString& bookLabel, ExportFormat format, QIODevice& out,
                      const std::function<bool(double)>& progress = {});

// One contact as a vCard 3.0 card, for the tests and the benchmarks.
QByteArray vcardFor(const QString& nome, const QString& telefone, const QString& comercial,
                    const QString& celular, const QString& email);

} // namespace ardelo::io
