// Spreadsheets (.xlsx) in and out: the export's every value is a text cell;
// the import reads the first sheet of a workbook as Excel, LibreOffice or
// Google Sheets write it (shared and inline strings, rich text, numbers,
// cells and rows left out), with the CSV headers.
#include "IoHelpers.h"

#include "transfer/Exporter.h"
#include "transfer/FileKind.h"
#include "transfer/ImportError.h"
#include "transfer/Importer.h"

#include <QBuffer>
#include <QRegularExpression>

#include <zip.h>

#include <gtest/gtest.h>

#include <map>

using namespace ardelo;
using namespace ardelo::test;

namespace {

using Parts = std::map<std::string, QByteArray>;

// A zip archive of `parts`, written with libzip.
void writeArchive(const QString& path, const Parts& parts)
{
    int error = 0;
    // ZIP_TRUNCATE drops whatever archive was at the path, so only the given parts end up in it.
    zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // A failed ASSERT leaves only this function; the calling test is marked as failed but goes on.
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, bytes] : parts) {
        // The last argument, 0, leaves the bytes with the caller: libzip neither copies nor frees
        // them and reads them only in zip_close, so parts must stay alive and unchanged until
        // then.
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    // The archive is written at this point, so errors in writing show up in this result and not in
    // the calls above.
    ASSERT_EQ(zip_close(archive), 0);
}

// Gives the unpacked bytes of one part, or an empty array if the archive cannot be opened or has
// no such part.
QByteArray partOf(const QString& path, const char* name)
{
    int error = 0;
    zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    // ASSERT cannot be used in a function that returns a value, hence EXPECT and the separate
    // return.
    EXPECT_NE(archive, nullptr);
    if (archive == nullptr)
        return {};
    zip_stat_t stat;
    zip_stat_init(&stat);
    QByteArray bytes;
    if (zip_stat(archive, name, 0, &stat) == 0) {
        zip_file_t* file = zip_fopen(archive, name, 0);
        // stat.size is the unpacked size, so a single read fills the array.
        bytes.resize(qsizetype(stat.size));
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
    }
    // Closes the archive without writing anything back.
    zip_discard(archive);
    return bytes;
}

// No part has its type declared here, so importing this workbook must work from the relationships
// alone.
const QByteArray kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
const QByteArray kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
// Two sheets; the first in the workbook's order is the file sheet2.xml.
const QByteArray kWorkbook =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Contatos\" sheetId=\"2\" r:id=\"rId7\"/><sheet name=\"Outra\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
    "</workbook>";
// The first sheet, rId7, has a target that starts at the archive's root, while the others are
// relative to the folder xl; both forms must be resolved. Neither the lowest rId nor the lowest
// sheetId nor the name sheet1.xml leads to the right sheet.
const QByteArray kWorkbookRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/>"
    "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "</Relationships>";
// Rich text runs are joined; the phonetic guide (rPh) is no part of the text.
const QByteArray kSharedStrings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<si><t>Nome</t></si><si><t>Celular</t></si><si><t>E-mail</t></si>"
    "<si><r><rPr><b/></rPr><t>João </t></r><r><t xml:space=\"preserve\">da Silva</t></r></si>"
    "<si><t>山田</t><rPh sb=\"0\" eb=\"2\"><t>ヤマダ</t></rPh></si>"
    "<si><t>joao@example.com</t></si><si><t>Business Phone</t></si>"
    "</sst>";

QByteArray sheet(const QByteArray& rows)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        + rows + "</sheetData></worksheet>";
}

// The given rows go into sheet2.xml, the first sheet in the workbook's order. The sheet1.xml here
// is a decoy: a reader that picks sheets by file name would import "Não sou a primeira".
Parts workbook(const QByteArray& firstSheetRows)
{
    return {{"[Content_Types].xml", kContentTypes},
            {"_rels/.rels", kPackageRels},
            {"xl/workbook.xml", kWorkbook},
            {"xl/_rels/workbook.xml.rels", kWorkbookRels},
            {"xl/sharedStrings.xml", kSharedStrings},
            {"xl/worksheets/sheet1.xml", sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Nome</t></is></c></row>"
                                               "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Não sou a primeira</t></is></c></row>")},
            {"xl/worksheets/sheet2.xml", sheet(firstSheetRows)}};
}

TEST(Spreadsheet, ImportReadsTheFirstSheetWithEveryKindOfCell)
{
    Workspace workspace;
    const QString book = workspace.book();
    const QString file = workspace.path(QStringLiteral("planilha.bin"));  // found by its content
    // Cells with t="s" hold an index, counted from 0, into kSharedStrings: 0, 1, 2 and 6 make the
    // header Nome, Celular, E-mail, Business Phone, and 3 is "João da Silva". In row 3 the cell D3
    // comes right after A3, so its column must come from the reference and not from its position;
    // otherwise the work phone would land under Celular. That cell has a formula too, and it is
    // its stored value that counts.
    writeArchive(file, workbook(
        // Header: shared strings, the work phone last.
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
        "<c r=\"D1\" t=\"s\"><v>6</v></c></row>"
        // Rich text, a number as written, B left out of row 3, a row left out.
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>3</v></c><c r=\"B2\"><v>5511912345678</v></c><c r=\"C2\" t=\"s\"><v>5</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>4</v></c><c r=\"D3\" t=\"str\"><f>A1</f><v>(11) 3333-4444</v></c></row>"
        "<row r=\"5\" spans=\"1:4\"><c r=\"A5\" t=\"inlineStr\"><is><r><t>Ana </t></r><r><t>Lima</t></r></is></c>"
        "<c r=\"B5\" s=\"1\"><v>1.5E+3</v></c><c r=\"C5\" t=\"b\"><v>1</v></c></row>"));
    ASSERT_EQ(io::detectFileKind(file), io::FileKind::Spreadsheet);
    const io::ImportSummary summary = io::Importer(book, QStringLiteral("banco.db"), QString()).run({file});
    EXPECT_EQ(summary.imported, 3);
    // In contactsOf's order, not the sheet's: Ana comes from row 5. Her number stays "1.5E+3" as
    // stored instead of becoming 1500, and the boolean cell gives its raw "1" as the e-mail.
    EXPECT_EQ(contactsOf(book), QList<Contact>({{"Ana Lima", "", "", "1.5E+3", "1"},
                                                {"João da Silva", "", "", "5511912345678", "joao@example.com"},
                                                {"山田", "", "(11) 3333-4444", "", ""}}));
}

struct BadSheet {
    const char* name;
    Parts parts;
    // Starts with ", line N: " when the fault lies in a row and with ": " when it concerns the
    // whole archive.
    const char* message;  // how the error goes on after the file's name
};

class BadSpreadsheets : public ::testing::TestWithParam<BadSheet> {};

TEST_P(BadSpreadsheets, AreRefusedAndChangeNothing)
{
    const BadSheet& c = GetParam();
    Workspace workspace;
    const QString book = workspace.book();
    addRaw(book, {"Bruno", "", "", "", ""});
    // The book holds a contact beforehand, so the comparison would also catch an import that
    // emptied it.
    const QString before = dumpBook(book);
    const QString file = workspace.path(QStringLiteral("ruim.xlsx"));
    writeArchive(file, c.parts);
    try {
        io::Importer(book, QStringLiteral("banco.db"), QString()).run({file});
        FAIL() << "imported";
    } catch (const io::ImportError& error) {
        EXPECT_TRUE(error.message().startsWith(file + QString::fromUtf8(c.message))) << error.message().toStdString();
    }
    EXPECT_EQ(dumpBook(book), before);
}

// Takes the whole XML of the part, not just its rows, so callers wrap them in sheet() themselves.
// It replaces the first sheet of an otherwise good workbook, which leaves that sheet as the only
// possible cause of the error.
Parts withSheet(const QByteArray& rows)
{
    Parts parts = workbook({});
    parts["xl/worksheets/sheet2.xml"] = rows;
    return parts;
}

// The line in a message is the row of the sheet. The shared strings have indices 0 to 6, so text
// 99 does not exist, and the row is named although the header before it was good. The broken XML
// closes the cell while its value is still open. These cells carry no reference, so their position
// alone gives the column.
INSTANTIATE_TEST_SUITE_P(Import, BadSpreadsheets, ::testing::Values(
    BadSheet{"zip_without_a_workbook", {{"leiame.txt", "nada"}},
             ": not an .xlsx spreadsheet (the archive has no workbook)"},
    BadSheet{"broken_xml_names_the_row",
             withSheet(sheet("<row r=\"1\"><c t=\"inlineStr\"><is><t>Nome</t></is></c></row><row r=\"2\"><c><v>1</c></row>")),
             ", line 2: the spreadsheet is damaged (Opening and ending tag mismatch.)"},
    BadSheet{"shared_string_that_is_not_there",
             withSheet(sheet("<row r=\"1\"><c t=\"s\"><v>0</v></c></row><row r=\"2\"><c t=\"s\"><v>99</v></c></row>")),
             ", line 2: the spreadsheet is damaged (text 99 does not exist)"},
    BadSheet{"header_without_contact_columns",
             withSheet(sheet("<row r=\"1\"><c t=\"inlineStr\"><is><t>Produto</t></is></c>"
                             "<c t=\"inlineStr\"><is><t>Preço</t></is></c></row>")),
             ", line 1: the header has no known contact column (name, phone or e-mail); "
             "columns found: Produto, Preço;"}),
    [](const ::testing::TestParamInfo<BadSheet>& info) { return std::string(info.param.name); });

TEST(Spreadsheet, ExportWritesEveryValueAsATextCell)
{
    Workspace workspace;
    const QString book = workspace.book();
    // Typed into a spreadsheet, these would turn into a date, a number without its zero and a
    // formula, and the apostrophe would vanish. The mobile phone is left empty on purpose, for the
    // count of cells below.
    addRaw(book, {"10/12", "0800123456", "=1+1", "", "'x"});
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_EQ(io::exportContacts(book, QStringLiteral("banco.db"), io::ExportFormat::Xlsx, buffer), 1);
    // partOf opens archives by path, so the bytes have to go to a file first.
    const QString file = workspace.write(QStringLiteral("c.xlsx"), bytes);
    const QString cells = QString::fromUtf8(partOf(file, "xl/worksheets/sheet1.xml"));
    // Header and values as typed, no apostrophe; every written cell a string.
    for (const char* text : {"ID", "Nome", "TelefoneComercial", "10/12", "0800123456", "=1+1", "'x"})
        EXPECT_TRUE(cells.contains(QStringLiteral("<t>%1</t>").arg(QString::fromUtf8(text)))
                    || cells.contains(QStringLiteral(">%1<").arg(QString::fromUtf8(text))))
            << text;
    // The blank after "<c" keeps elements such as <cols> and <col> out of the count.
    const qsizetype written = cells.count(QRegularExpression(QStringLiteral("<c ")));
    // Six header cells, then ID, name, two phones and e-mail; the empty mobile phone gets no cell.
    EXPECT_EQ(written, 6 + 5);
    // [^>]* cannot run past the end of the tag, so each match belongs to one cell, and equal
    // counts mean that none has another type.
    EXPECT_EQ(cells.count(QRegularExpression(QStringLiteral("<c [^>]*t=\"inlineStr\""))), written);
    EXPECT_FALSE(cells.contains(QLatin1String("<f>")));
    // The columns are formatted as text, so that what is typed there later stays text.
    const QString styles = QString::fromUtf8(partOf(file, "xl/styles.xml"));
    // "@" is the number format code for text.
    EXPECT_TRUE(styles.contains(QLatin1String("formatCode=\"@\""))) << styles.toStdString();
}

TEST(Spreadsheet, TheCommandExportsAndImportsIt)
{
    Workspace workspace;
    const QString book = workspace.book();
    addRaw(book, {"Ana", "0800123456", "", "", ""});
    const QString file = workspace.path(QStringLiteral("agenda.xlsx"));
    QByteArray out;
    ASSERT_EQ(runProgram(QStringLiteral(ARDELO_BANCO), {"export", "--format", "xlsx", "--from", book, "-o", file}, &out), 0);
    // Only a path, unlike the source book: the import command has to create the new book itself.
    const QString copy = workspace.path(QStringLiteral("copia.db"));
    ASSERT_EQ(runProgram(QStringLiteral(ARDELO_BANCO), {"import", file, "--into", copy}, &out), 0);
    EXPECT_EQ(out, "Contacts imported: 1.\n");
    // Covers the zero at the start of the number, which has to survive both commands.
    EXPECT_EQ(contactsOf(copy), contactsOf(book));
}

} // namespace
