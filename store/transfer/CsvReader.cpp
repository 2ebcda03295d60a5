/*
 * Turns CSV text or spreadsheet rows into contacts. Each constructor sets up its source and runs
 * findHeader(), which reads records until mapHeader() recognises one and leaves a role for each
 * column in m_columns. After that, next() fetches a record and sorts its cells by those roles.
 * Both go through nextRecord(), which takes rows straight from m_sheet or feeds lines from m_lines
 * to libcsv, whose callbacks queue finished records in m_parsed.
 */
#include "CsvReader.h"

#include "CsvCells.h"
#include "ImportError.h"
#include "SheetRows.h"
#include "engine/UserText.h"

#include <QRegularExpression>

#include <csv.h>

#include <deque>

namespace ardelo::io {

// What a column, or the label of a phone pair, says about a value. NameOrFirst is provisional:
// mapHeader() replaces it before it returns, so next() does not meet it.
enum class Role {
    Ignored,
    Name,
    NameOrFirst,  // a first name beside a last name, else the whole name
    First,
    Middle,
    Last,
    Organization,
    Email,
    HomePhone,
    WorkPhone,
    CellPhone,
    PhoneLabel,  // Google: "Phone 1 - Label" / "- Type", its value in PhoneValue
    PhoneValue,
    EmailLabel,
    EmailValue,
};

struct CsvReader::Column {
    Role role = Role::Ignored;
    // Stays 0 for columns outside a pair. It ties a label column to its value column: "Phone 2 -
    // Label" and "Phone 2 - Value" both hold 2.
    int pair = 0;  // the n of "Phone n - Value"
};

// The state shared between nextRecord() and the libcsv callbacks, which receive it as their
// context pointer.
struct CsvReader::Parsed {
    // Cells of the record still being read; they may be collected over several lines when a quoted
    // cell contains line breaks.
    QList<QString> fields;
    std::deque<QList<QString>> records;
    // Runs parallel to records: entry i is the line on which record i began, so both are pushed
    // and popped together.
    std::deque<qint64> recordLines;
    // Error messages use this line, so quotes that were never closed are reported where the record
    // began and not where reading stopped.
    qint64 recordStartLine = 1;
    qint64 currentLine = 0;
    // Counts the bytes fed since the last finished record; nextRecord() compares it with
    // kMaxRecordBytes.
    qsizetype recordBytes = 0;
};

namespace {

// Called by libcsv for each finished cell. The cell is copied into a QString at once, because
// libcsv reuses its buffer for the next one.
void onField(void* data, size_t length, void* context)
{
    auto* parsed = static_cast<CsvReader::Parsed*>(context);
    parsed->fields.append(QString::fromUtf8(static_cast<const char*>(data), qsizetype(length)));
}

void onRecord(int, void* context)
{
    auto* parsed = static_cast<CsvReader::Parsed*>(context);
    parsed->records.push_back(std::move(parsed->fields));
    parsed->recordLines.push_back(parsed->recordStartLine);
    parsed->fields.clear();
    parsed->recordStartLine = parsed->currentLine + 1;
    parsed->recordBytes = 0;
}

// Tells libcsv that no character counts as a space. By default it strips blanks around unquoted
// cells, and cells of this program's own layout must come back unchanged; next() trims those of
// other layouts.
int noSpace(unsigned char)
{
    return 0;
}

// Guesses the delimiter from one line by counting candidates outside quotes. For Nome;"Rua, 1,
// 2";Fone the commas are not counted, and the two semicolons win. Tab has to beat both others, and
// a tie between comma and semicolon, also at zero, gives the comma.
char sniffDelimiter(const QByteArray& header)
{
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (const char c : header) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted) {
            comma += c == ',';
            semicolon += c == ';';
            tab += c == '\t';
        }
    }
    if (tab > comma && tab > semicolon)
        return '\t';
    return semicolon > comma ? ';' : ',';
}

} // namespace

// Reads from a sheet. The header is looked for at once, so a sheet without a usable one already
// fails here.
CsvReader::CsvReader(std::unique_ptr<SheetRows> rows)
    : m_sheet(std::move(rows))
    , m_parsed(std::make_unique<Parsed>())
{
    findHeader();
}

double CsvReader::progress() const
{
    return m_sheet ? m_sheet->progress() : m_lines->progress();
}

void CsvReader::fail(qint64 line, const QString& what) const
{
    // Relies on the sheet's fail() not returning: for a sheet m_lines is empty, and the call below
    // would have no object.
    if (m_sheet)
        m_sheet->fail(line, what);
    m_lines->fail(line, what);
}

CsvReader::CsvReader(const QString& path, const QString& label)
    : m_lines(std::in_place, path, label)
    , m_parsed(std::make_unique<Parsed>())
{
    auto* parser = new csv_parser;
    // Strict mode makes misplaced quotes an error, and CSV_STRICT_FINI does the same for quotes
    // still open at the end of the input. Without them libcsv would accept such text and cells
    // could run together.
    if (csv_init(parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0) {
        delete parser;
        throw ImportError(label, UserText::tr("out of memory"));
    }
    // Handed over only after csv_init() has succeeded, because the deleter calls csv_free(), which
    // expects an initialised parser. Until then a plain delete is right.
    m_parser.reset(parser);
    // Has to come before findHeader(), which already parses lines.
    csv_set_space_func(m_parser.get(), noSpace);
    findHeader();
}

// Looks for the header among the first records. Up to kMaxNotes records with at most one filled
// cell are skipped; a record with two or more filled cells that mapHeader() does not know is taken
// for a foreign header and refused immediately.
void CsvReader::findHeader()
{
    QList<QString> header;
    qint64 line = 0;
    // LinkedIn writes notes (records of one cell, blank lines) before its
    // header: a few of them are passed over.
    for (int notes = 0;; ++notes) {
        // m_columns is empty at this point, since mapHeader() clears it for a record it rejects,
        // so next() returns false from its first call.
        if (!nextRecord(header, line))
            return;  // an empty file or sheet: no contacts
        if (mapHeader(header))
            break;
        qsizetype cells = 0;
        for (const QString& cell : header)
            cells += cell.trimmed().isEmpty() ? 0 : 1;
        if (cells > 1 || notes == kMaxNotes)
            refuseHeader(header, line);
    }
    // Fixes the delimiter: from now on nextRecord() no longer guesses it from each line.
    m_headerFound = true;
}

// Defined here because destroying the unique_ptr to Parsed needs the complete type, which only
// this source file has.
CsvReader::~CsvReader() = default;

void CsvReader::ParserRelease::operator()(csv_parser* parser) const
{
    // csv_free() releases the buffer inside the parser, not the struct itself, so both calls are
    // needed.
    csv_free(parser);
    delete parser;
}

// Delivers the next record and the line it began on, or false at the end of the input. For CSV it
// feeds lines until at least one record is queued, as a line inside open quotes finishes none.
bool CsvReader::nextRecord(QList<QString>& fields, qint64& line)
{
    if (m_sheet)
        return m_sheet->next(fields, line);
    Parsed& parsed = *m_parsed;
    QByteArray text;
    while (parsed.records.empty()) {
        if (!m_lines->next(text)) {
            // Ends the input. A record still pending is passed to the callbacks and delivered
            // below; open quotes make the call fail because of the strict flags.
            if (csv_fini(m_parser.get(), onField, onRecord, m_parsed.get()) != 0)
                m_lines->fail(parsed.recordStartLine, UserText::tr("quotes never closed"));
            if (parsed.records.empty())
                return false;
            break;
        }
        // Must run before the line is parsed. It is repeated for each line until the header is
        // found, so the commas in a sentence of a note do not settle the delimiter of the table
        // below it.
        if (!m_headerFound)
            csv_set_delim(m_parser.get(), static_cast<unsigned char>(sniffDelimiter(text)));
        parsed.currentLine = m_lines->lineNumber();
        // A blank line between records is none: the next starts after it.
        constexpr int kRowNotBegun = 0;  // libcsv's state between records
        if (text.isEmpty() && m_parser->pstate == kRowNotBegun && parsed.fields.isEmpty())
            parsed.recordStartLine = parsed.currentLine + 1;
        // Puts back the line end, which libcsv needs to finish a record and which, inside quotes,
        // belongs to the cell.
        text.append('\n');
        parsed.recordBytes += text.size();
        // Without a limit, one quote left open near the top would gather the rest of a large file
        // into a single cell before the error showed.
        if (parsed.recordBytes > kMaxRecordBytes)
            m_lines->fail(parsed.recordStartLine, UserText::tr("record too long, or quotes never closed"));
        // csv_parse() returns how many bytes it consumed; fewer than given means it stopped at an
        // error.
        if (csv_parse(m_parser.get(), text.constData(), size_t(text.size()), onField, onRecord, m_parsed.get())
            != size_t(text.size()))
            m_lines->fail(parsed.recordStartLine, UserText::tr("quotes out of place"));
    }
    fields = std::move(parsed.records.front());
    line = parsed.recordLines.front();
    parsed.records.pop_front();
    parsed.recordLines.pop_front();
    return true;
}

namespace {

// What the column names of the exports people have mean, whatever program
// and language wrote them: compared in lower case, spaces trimmed. A name
// that is both a full name and a first name ("Nome" in Outlook's Portuguese
// and this program's own export, "Nombre") is a first name beside a column
// of last names.
struct HeaderWord {
    const char* name;
    Role role;
};

// mapHeader() compares for equality with normalizedName(), so an entry must be in lower case with
// single spaces, or it will not match. The text is read as UTF-8.
constexpr HeaderWord kHeaderVocabulary[] = {
    // Whole names.
    {"name", Role::Name}, {"full name", Role::Name}, {"display name", Role::Name}, {"nome completo", Role::Name},
    {"nome de exibição", Role::Name}, {"anzeigename", Role::Name}, {"nom à afficher", Role::Name},
    {"nombre mostrado", Role::Name}, {"nome", Role::NameOrFirst}, {"nombre", Role::NameOrFirst},
    // Parts of names: Outlook, Google, Thunderbird, LinkedIn, Windows Live Mail.
    {"first name", Role::First}, {"given name", Role::First}, {"primeiro nome", Role::First},
    {"vorname", Role::First}, {"prénom", Role::First},
    {"middle name", Role::Middle}, {"additional name", Role::Middle}, {"segundo nome", Role::Middle},
    {"last name", Role::Last}, {"family name", Role::Last}, {"sobrenome", Role::Last}, {"nachname", Role::Last},
    {"nom de famille", Role::Last}, {"apellidos", Role::Last}, {"apellido", Role::Last},
    {"company", Role::Organization}, {"organization", Role::Organization}, {"organisation", Role::Organization},
    {"organization name", Role::Organization}, {"organization 1 - name", Role::Organization},
    {"empresa", Role::Organization}, {"organização", Role::Organization}, {"organización", Role::Organization},
    {"société", Role::Organization},
    // E-mail.
    {"email", Role::Email}, {"e-mail", Role::Email}, {"e-mail address", Role::Email}, {"email address", Role::Email},
    {"e-mail 2 address", Role::Email}, {"e-mail 3 address", Role::Email}, {"primary email", Role::Email},
    {"secondary email", Role::Email}, {"endereço de email", Role::Email}, {"endereço de e-mail", Role::Email},
    {"endereço de email 2", Role::Email}, {"endereço de e-mail 2", Role::Email}, {"endereço de email 3", Role::Email},
    {"endereço de e-mail 3", Role::Email}, {"email principal", Role::Email}, {"e-mail principal", Role::Email},
    {"email secundário", Role::Email}, {"primäre e-mail-adresse", Role::Email},
    {"sekundäre e-mail-adresse", Role::Email}, {"adresse e-mail principale", Role::Email},
    {"adresse e-mail secondaire", Role::Email}, {"dirección de correo electrónico principal", Role::Email},
    {"dirección de correo electrónico secundaria", Role::Email},
    // Phones at home, or of no kind.
    {"telefone", Role::HomePhone}, {"fone", Role::HomePhone}, {"home phone", Role::HomePhone},
    {"home phone 2", Role::HomePhone}, {"primary phone", Role::HomePhone}, {"other phone", Role::HomePhone},
    {"phone", Role::HomePhone}, {"telefone residencial", Role::HomePhone}, {"telefone residencial 2", Role::HomePhone},
    {"telefone principal", Role::HomePhone}, {"outro telefone", Role::HomePhone}, {"fone residencial", Role::HomePhone},
    {"tel. privat", Role::HomePhone}, {"tél. personnel", Role::HomePhone}, {"teléfono particular", Role::HomePhone},
    // Phones at work.
    {"telefonecomercial", Role::WorkPhone}, {"telefone comercial", Role::WorkPhone},
    {"telefone comercial 2", Role::WorkPhone}, {"fone comercial", Role::WorkPhone},
    {"telefone principal da empresa", Role::WorkPhone}, {"business phone", Role::WorkPhone},
    {"business phone 2", Role::WorkPhone}, {"company main phone", Role::WorkPhone}, {"work phone", Role::WorkPhone},
    {"tel. dienstlich", Role::WorkPhone}, {"tél. professionnel", Role::WorkPhone},
    {"teléfono (trabajo)", Role::WorkPhone},
    // Mobile phones.
    {"celular", Role::CellPhone}, {"mobile phone", Role::CellPhone}, {"mobile number", Role::CellPhone},
    {"mobile", Role::CellPhone}, {"número do celular", Role::CellPhone}, {"telefone celular", Role::CellPhone},
    {"mobil-tel.-nr.", Role::CellPhone}, {"portable", Role::CellPhone}, {"teléfono móvil", Role::CellPhone},
};

// What the label of one of Google's pairs says of its value ("* " marks the
// primary): words looked for anywhere in it, the first that matches wins.
struct LabelWord {
    const char* word;
    Role role;  // Ignored: not a phone
};

// The order decides: "Work Fax" contains both "fax" and "work" and is left out because fax stands
// first, and "Work Mobile" becomes a cell phone. A label that matches nothing, such as "Home",
// counts as a home phone in next().
constexpr LabelWord kPhoneLabels[] = {
    {"fax", Role::Ignored}, {"pager", Role::Ignored}, {"bip", Role::Ignored},
    {"mobile", Role::CellPhone}, {"cell", Role::CellPhone}, {"celular", Role::CellPhone}, {"móvel", Role::CellPhone},
    {"work", Role::WorkPhone}, {"trabalho", Role::WorkPhone}, {"comercial", Role::WorkPhone},
    {"business", Role::WorkPhone},
};

QString normalizedName(const QString& name)
{
    // simplified() also joins runs of inner blanks, so "  E-mail   Address " becomes "e-mail
    // address".
    return name.simplified().toLower();
}

} // namespace

// Gives each column a role and returns whether the record can serve as a header. It also sets
// m_ownLayout, which tells next() whether cells are to be kept exact or trimmed.
bool CsvReader::mapHeader(const QList<QString>& header)
{
    static const QRegularExpression pairPattern(
        QStringLiteral("^(phone|e-mail|email) (\\d+) - (label|type|value)$"));
    // Holds only if the number, the order and the names of the columns all agree, ignoring case.
    // The same names in another order are read like any other program's file.
    m_ownLayout = header.size() == CsvCells::ownHeader().size();
    for (qsizetype i = 0; m_ownLayout && i < header.size(); ++i)
        m_ownLayout = header.at(i).trimmed().compare(CsvCells::ownHeader().at(i), Qt::CaseInsensitive) == 0;

    m_columns.clear();
    bool useful = false;
    bool hasLast = false;
    for (const QString& raw : header) {
        Column column;
        const QString name = normalizedName(raw);
        for (const HeaderWord& word : kHeaderVocabulary)
            if (name == QString::fromUtf8(word.name))
                column.role = word.role;
        // Numbered pairs cannot be listed in the vocabulary, so a pattern finds them: "Phone 2 -
        // Value" gives PhoneValue with pair 2. "Label" and "Type" are treated alike.
        const QRegularExpressionMatch pair = pairPattern.match(name);
        if (pair.hasMatch()) {
            const bool phone = pair.captured(1) == QLatin1String("phone");
            const bool value = pair.captured(3) == QLatin1String("value");
            column.role = phone ? (value ? Role::PhoneValue : Role::PhoneLabel)
                                : (value ? Role::EmailValue : Role::EmailLabel);
            column.pair = pair.captured(2).toInt();
        }
        hasLast = hasLast || column.role == Role::Last;
        // Label columns do not count, since without values they bring nothing into a contact.
        useful = useful || (column.role != Role::Ignored && column.role != Role::PhoneLabel
                            && column.role != Role::EmailLabel);
        m_columns.push_back(column);
    }
    // Needs a second pass, because the column of last names may stand to the right of "Nome". With
    // "Sobrenome" present "Nome" becomes a first name, without it the whole name.
    for (Column& column : m_columns)
        if (column.role == Role::NameOrFirst)
            column.role = hasLast ? Role::First : Role::Name;
    if (!useful)
        m_columns.clear();
    return useful;
}

// Ends the import with a message listing the columns found and the names understood. The pair
// names are added by hand, as they come from the pattern and not from the vocabulary.
void CsvReader::refuseHeader(const QList<QString>& header, qint64 line) const
{
    QStringList found;
    for (const QString& raw : header)
        found.append(raw.trimmed());
    QStringList known;
    for (const HeaderWord& word : kHeaderVocabulary)
        known.append(QString::fromUtf8(word.name));
    known.append(QStringLiteral("phone n - value"));
    known.append(QStringLiteral("e-mail n - value"));
    fail(line, UserText::tr("the header has no known contact column (name, phone or "
                            "e-mail); columns found: %1; names known: %2")
                   .arg(found.join(QStringLiteral(", ")), known.join(QStringLiteral(", "))));
}

// Fills contact from the next record that is not blank and returns false when there is none. The
// contact is cleared first, so nothing of the previous one remains.
bool CsvReader::next(SourceContact& contact)
{
    QList<QString> fields;
    qint64 line = 0;
    for (;;) {
        contact.clear();
        if (m_columns.empty() || !nextRecord(fields, line))
            return false;
        contact.line = line;
        bool any = false;
        for (const QString& field : fields)
            any = any || !field.trimmed().isEmpty();
        if (any)
            break;  // a blank row is no contact
    }

    QString first, middle, last;
    // Google's pairs: the label of pair n decides where its value goes.
    QMap<int, QString> phoneLabels, emailLabels;
    // Labels are collected in a pass of their own, because a label column may stand after its
    // value column. The double bound allows rows shorter or longer than the header: missing cells
    // count as empty, surplus ones are dropped.
    for (qsizetype i = 0; i < fields.size() && i < qsizetype(m_columns.size()); ++i) {
        if (m_columns[i].role == Role::PhoneLabel)
            phoneLabels[m_columns[i].pair] = fields.at(i);
        else if (m_columns[i].role == Role::EmailLabel)
            emailLabels[m_columns[i].pair] = fields.at(i);
    }
    for (qsizetype i = 0; i < fields.size() && i < qsizetype(m_columns.size()); ++i) {
        const Column& column = m_columns[i];
        // Three cases: cells of other layouts are trimmed, own cells from a sheet are taken as
        // they are, and own cells from CSV lose the apostrophe added on export.
        const QString value = !m_ownLayout ? fields.at(i).trimmed() : m_sheet ? fields.at(i) : CsvCells::unguard(fields.at(i));
        // Skipping empty cells also keeps an empty second column from wiping out a name or
        // organization that an earlier column supplied.
        if (value.isEmpty())
            continue;
        // Google joins several values of one pair with " ::: ".
        QStringList values;
        if (column.role == Role::PhoneValue || column.role == Role::EmailValue)
            for (const QString& part : value.split(QStringLiteral(" ::: ")))
                if (!part.trimmed().isEmpty())
                    values.append(part.trimmed());
        switch (column.role) {
        case Role::Ignored:
        case Role::NameOrFirst:
        case Role::PhoneLabel:
        case Role::EmailLabel:
            break;
        case Role::Name: contact.name = value; break;
        case Role::First: first = value; break;
        case Role::Middle: middle = value; break;
        case Role::Last: last = value; break;
        case Role::Organization: contact.organization = value; break;
        case Role::Email: contact.emails.append(value); break;
        case Role::HomePhone: contact.homePhones.append(value); break;
        case Role::WorkPhone: contact.workPhones.append(value); break;
        case Role::CellPhone: contact.cellPhones.append(value); break;
        case Role::EmailValue: {
            // The values of a primary pair go first, in their own order.
            const bool primary = emailLabels.value(column.pair).trimmed().startsWith(QLatin1Char('*'));
            // With emails holding a, a primary cell "b ::: c" gives b, c, a; a cell that is not
            // primary gives a, b, c.
            contact.emails = primary ? values + contact.emails : contact.emails + values;
            break;
        }
        case Role::PhoneValue: {
            // A missing label reads as an empty string, which makes the value a home phone that is
            // not primary.
            const QString label = phoneLabels.value(column.pair).toLower();
            const bool primary = label.trimmed().startsWith(QLatin1Char('*'));
            Role kind = Role::HomePhone;
            for (const LabelWord& word : kPhoneLabels)
                if (label.contains(QString::fromUtf8(word.word))) {
                    kind = word.role;
                    break;
                }
            if (kind == Role::Ignored)
                break;  // a fax or a pager is not a phone
            QStringList& into = kind == Role::CellPhone ? contact.cellPhones
                : kind == Role::WorkPhone               ? contact.workPhones
                                                        : contact.homePhones;
            into = primary ? values + into : into + values;
            break;
        }
        }
    }
    QStringList parts;
    for (const QString& part : {first, middle, last})
        if (!part.isEmpty())
            parts.append(part);
    // Empty parts were left out, so "Ana", no middle name and "Silva" give "Ana Silva" with one
    // space. The result is kept apart from contact.name, which comes from a column of whole names.
    contact.composedName = parts.join(QLatin1Char(' '));
    return true;
}

} // namespace ardelo::io
