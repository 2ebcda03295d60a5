/*
 * Turns the rows of a CSV file or of a spreadsheet into contacts. The constructor reads the first
 * record and gives each column a role; next() then sorts the fields of each later record by those
 * roles. Both get their records from nextRecord(), which asks the sheet, or feeds text lines to
 * libcsv until its callbacks have queued a record. An input without a first record leaves no
 * columns, which next() takes as the end.
 */
#include "CsvReader.h"

#include "ImportError.h"
#include "SheetRows.h"

#include <QRegularExpression>

#include <csv.h>

#include <deque>

namespace ardelo::io {

enum class Role {
    Ignored,
    Name,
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
    int pair = 0;  // the n of "Phone n - Value"
};

// What the libcsv callbacks and nextRecord() share. `fields` gathers the record being read;
// `records` and `recordLines` are queues in step, so a push or pop on one needs the same on the
// other. A quoted field may span lines, which is why the record's first line is kept apart from
// the current one.
struct CsvReader::Parsed {
    QList<QString> fields;
    std::deque<QList<QString>> records;
    std::deque<qint64> recordLines;
    qint64 recordStartLine = 1;
    qint64 currentLine = 0;
    qsizetype recordBytes = 0;
};

namespace {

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

// libcsv trims what this function calls a space around unquoted fields; answering 0 for every byte
// keeps the blanks, and next() decides about trimming.
int noSpace(unsigned char)
{
    return 0;
}

// Counts only outside quotes; a doubled quote flips the state twice and so changes nothing. The
// header "Name, full";Email;Phone counts no comma and two semicolons, giving ';'. A tab must
// outnumber both others, and a tie between comma and semicolon, or a single column, gives the
// comma.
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

QString normalizedHeader(const QString& name)
{
    return name.trimmed().toLower();
}

} // namespace

const QStringList& CsvReader::ownHeader()
{
    static const QStringList header{QStringLiteral("ID"), QStringLiteral("Nome"), QStringLiteral("Telefone"),
                                    QStringLiteral("TelefoneComercial"), QStringLiteral("Celular"),
                                    QStringLiteral("Email")};
    return header;
}

// Tells which cells carry a leading apostrophe as guard: "+55" and "0123" do, "12-3" does not. The
// apostrophe is itself among the starts, so that a text beginning with one gets a second and
// unguard() gives back the first.
bool CsvReader::needsGuard(const QString& cell)
{
    if (cell.isEmpty())
        return false;
    static const QString formulaStarts = QStringLiteral("=+-@\t\r'");
    if (formulaStarts.contains(cell.front()))
        return true;
    // Digits alone become a number: leading zeros go, long ones turn into 1E+11.
    for (const QChar c : cell)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Must agree with the QString overload, by which unguard() decides. Bytes can be compared singly
// because no byte of a multi-byte UTF-8 character is in the ASCII range.
bool CsvReader::needsGuard(QByteArrayView utf8Cell)
{
    if (utf8Cell.isEmpty())
        return false;
    if (QByteArrayView("=+-@\t\r'").contains(utf8Cell.front()))
        return true;
    for (const char c : utf8Cell)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Takes the apostrophe off only where the rest would have needed it: "'0123" becomes "0123", while
// "'Brien" stays whole.
QString CsvReader::unguard(const QString& cell)
{
    if (cell.startsWith(QLatin1Char('\'')) && needsGuard(cell.mid(1)))
        return cell.mid(1);
    return cell;
}

CsvReader::CsvReader(std::unique_ptr<SheetRows> rows)
    : m_sheet(std::move(rows))
    , m_parsed(std::make_unique<Parsed>())
{
    QList<QString> header;
    qint64 line = 0;
    if (!nextRecord(header, line))
        return;  // an empty sheet: no contacts
    mapHeader(header);
}

double CsvReader::progress() const
{
    return m_sheet ? m_sheet->progress() : m_lines->progress();
}

// The sheet's fail() has to raise: m_lines holds nothing when m_sheet is set.
void CsvReader::fail(qint64 line, const QString& what) const
{
    if (m_sheet)
        m_sheet->fail(line, what);
    m_lines->fail(line, what);
}

CsvReader::CsvReader(const QString& path, const QString& label)
    : m_lines(std::in_place, path, label)
    , m_parsed(std::make_unique<Parsed>())
{
    auto* parser = new csv_parser;
    // CSV_STRICT makes a misplaced quote an error, and CSV_STRICT_FINI one still open at the end;
    // libcsv would otherwise accept both. Until csv_init() succeeds the parser is deleted by hand,
    // as ParserRelease also calls csv_free().
    if (csv_init(parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0) {
        delete parser;
        throw ImportError(label, QStringLiteral("sem memória"));
    }
    m_parser.reset(parser);
    csv_set_space_func(m_parser.get(), noSpace);
    QList<QString> header;
    qint64 line = 0;
    if (!nextRecord(header, line))
        return;  // an empty file: no contacts
    mapHeader(header);
}

CsvReader::~CsvReader() = default;

void CsvReader::ParserRelease::operator()(csv_parser* parser) const
{
    // csv_free() releases the parser's inner buffer, not the structure, which was made with new.
    csv_free(parser);
    delete parser;
}

bool CsvReader::nextRecord(QList<QString>& fields, qint64& line)
{
    if (m_sheet)
        return m_sheet->next(fields, line);
    Parsed& parsed = *m_parsed;
    QByteArray text;
    while (parsed.records.empty()) {
        if (!m_lines->next(text)) {
            // Each line was fed with its newline, so complete records are queued by now; this call
            // finds a quote left open.
            if (csv_fini(m_parser.get(), onField, onRecord, m_parsed.get()) != 0)
                m_lines->fail(parsed.recordStartLine, QStringLiteral("aspas sem fechamento"));
            if (parsed.records.empty())
                return false;
            break;
        }
        // The delimiter must be set before the first line is parsed, or the header would be split
        // wrongly.
        if (m_lines->lineNumber() == 1)
            csv_set_delim(m_parser.get(), static_cast<unsigned char>(sniffDelimiter(text)));
        parsed.currentLine = m_lines->lineNumber();
        // For libcsv this newline ends the record or, inside open quotes, belongs to the field.
        text.append('\n');
        parsed.recordBytes += text.size();
        // An unclosed quote would draw the rest of the file into one field. The error names the
        // record's first line, since the limit may be reached far below the quote.
        if (parsed.recordBytes > kMaxRecordBytes)
            m_lines->fail(parsed.recordStartLine, QStringLiteral("registro longo demais ou aspas sem fechamento"));
        // libcsv stops at an error, so a count below the length given means failure.
        if (csv_parse(m_parser.get(), text.constData(), size_t(text.size()), onField, onRecord, m_parsed.get())
            != size_t(text.size()))
            m_lines->fail(parsed.recordStartLine, QStringLiteral("aspas fora do lugar"));
    }
    fields = std::move(parsed.records.front());
    line = parsed.recordLines.front();
    parsed.records.pop_front();
    parsed.recordLines.pop_front();
    return true;
}

void CsvReader::mapHeader(const QList<QString>& header)
{
    static const QRegularExpression pairPattern(
        QStringLiteral("^(phone|e-mail|email) (\\d+) - (label|type|value)$"));
    struct Named {
        const char* name;
        Role role;
    };
    // Compared with the normalized heading, so names here must be in lower case without outer
    // blanks.
    static const Named named[] = {
        {"nome", Role::Name}, {"name", Role::Name}, {"full name", Role::Name}, {"display name", Role::Name},
        {"first name", Role::First}, {"given name", Role::First},
        {"middle name", Role::Middle}, {"additional name", Role::Middle},
        {"last name", Role::Last}, {"family name", Role::Last},
        {"company", Role::Organization}, {"organization name", Role::Organization},
        {"organization 1 - name", Role::Organization},
        {"email", Role::Email}, {"e-mail", Role::Email}, {"e-mail address", Role::Email},
        {"e-mail 2 address", Role::Email}, {"e-mail 3 address", Role::Email},
        {"telefone", Role::HomePhone}, {"home phone", Role::HomePhone}, {"home phone 2", Role::HomePhone},
        {"primary phone", Role::HomePhone}, {"other phone", Role::HomePhone},
        {"telefonecomercial", Role::WorkPhone}, {"business phone", Role::WorkPhone},
        {"business phone 2", Role::WorkPhone}, {"company main phone", Role::WorkPhone},
        {"celular", Role::CellPhone}, {"mobile phone", Role::CellPhone},
    };
    // True only for the six own names in their order, whatever their case; next() then keeps the
    // values' blanks.
    m_ownLayout = header.size() == ownHeader().size();
    for (qsizetype i = 0; m_ownLayout && i < header.size(); ++i)
        m_ownLayout = header.at(i).trimmed().compare(ownHeader().at(i), Qt::CaseInsensitive) == 0;

    bool useful = false;
    for (const QString& raw : header) {
        Column column;
        const QString name = normalizedHeader(raw);
        for (const Named& entry : named)
            if (name == QLatin1String(entry.name))
                column.role = entry.role;
        // "E-mail 2 - Value" becomes EmailValue with pair 2, to be matched with the label of the
        // same number.
        const QRegularExpressionMatch pair = pairPattern.match(name);
        if (pair.hasMatch()) {
            const bool phone = pair.captured(1) == QLatin1String("phone");
            const bool value = pair.captured(3) == QLatin1String("value");
            column.role = phone ? (value ? Role::PhoneValue : Role::PhoneLabel)
                                : (value ? Role::EmailValue : Role::EmailLabel);
            column.pair = pair.captured(2).toInt();
        }
        // A label says nothing without its value, so label columns alone do not make a header
        // usable.
        useful = useful || (column.role != Role::Ignored && column.role != Role::PhoneLabel
                            && column.role != Role::EmailLabel);
        // Ignored columns are added too: a column's index here must equal its field's index in the
        // record.
        m_columns.push_back(column);
    }
    if (!useful)
        fail(1, QStringLiteral("o cabeçalho não tem nenhuma coluna de contatos conhecida (nome, telefone ou e-mail)"));
}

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
    // Labels are gathered in a pass of their own, so a value finds its label even in a column
    // further right. Both bounds matter, as a record may have fewer or more fields than the
    // header.
    for (qsizetype i = 0; i < fields.size() && i < qsizetype(m_columns.size()); ++i) {
        if (m_columns[i].role == Role::PhoneLabel)
            phoneLabels[m_columns[i].pair] = fields.at(i);
        else if (m_columns[i].role == Role::EmailLabel)
            emailLabels[m_columns[i].pair] = fields.at(i);
    }
    for (qsizetype i = 0; i < fields.size() && i < qsizetype(m_columns.size()); ++i) {
        const Column& column = m_columns[i];
        // Other programs' values are trimmed. In the own layout they stay as they are, except that
        // CSV cells lose their guard; sheet cells are not unguarded, so an apostrophe there is
        // kept as text.
        const QString value = !m_ownLayout ? fields.at(i).trimmed() : m_sheet ? fields.at(i) : unguard(fields.at(i));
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
            // A label starting with '*' marks the preferred value, which goes ahead of those from
            // earlier columns.
            const bool primary = emailLabels.value(column.pair).trimmed().startsWith(QLatin1Char('*'));
            for (const QString& email : values)
                primary ? contact.emails.prepend(email) : contact.emails.append(email);
            break;
        }
        case Role::PhoneValue: {
            const QString label = phoneLabels.value(column.pair).toLower();
            const bool primary = label.trimmed().startsWith(QLatin1Char('*'));
            // Mobile is looked for before work, so "Work Mobile" counts as a cell phone. A missing
            // or unknown label means a home phone.
            QStringList& into = label.contains(QLatin1String("mobile")) || label.contains(QLatin1String("cell"))
                ? contact.cellPhones
                : label.contains(QLatin1String("work")) ? contact.workPhones : contact.homePhones;
            for (const QString& phone : values)
                primary ? into.prepend(phone) : into.append(phone);
            break;
        }
        }
    }
    // Empty parts are left out so that no double space appears: "Ana", "" and "Silva" give "Ana
    // Silva". It stays apart from contact.name, as a file may have both.
    QStringList parts;
    for (const QString& part : {first, middle, last})
        if (!part.isEmpty())
            parts.append(part);
    contact.composedName = parts.join(QLatin1Char(' '));
    return true;
}

} // namespace ardelo::io
