/*
 * Reads a vCard file one card at a time into a SourceContact. next() expects BEGIN:VCARD, then
 * takes property lines until the matching END:VCARD, splitting each with parseProperty() and
 * decoding the values it wants. nextProperty() lies beneath it and joins folded lines into one,
 * which means reading one physical line too far; that line is kept as the look-ahead for the
 * following call, across cards too. TextLines delivers the lines already in UTF-8, so just
 * quoted-printable values need a character set here. Malformed cards raise through m_lines.fail()
 * with the line number.
 */
#include "VCardReader.h"

#include "ImportError.h"

#include <QStringDecoder>

namespace ardelo::io {

namespace {

// One property line, as views into the unfolded line it was read from.
struct Property {
    // The views point into the line given to parseProperty() and end with it: nextProperty()
    // refills that buffer, so nothing here may be kept past the call.
    QByteArrayView name;      // group removed
    QByteArrayView value;     // as in the file (after unfolding)
    QByteArrayView encoding;
    QByteArrayView charset;
    bool preferred = false;
    bool cell = false;        // TYPE=CELL, MOBILE, or 2.1's bare CELL
    bool work = false;
};

bool same(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && qstrnicmp(a.data(), a.size(), b.data(), b.size()) == 0;
}

// Strips double quotes along with blanks, so that TYPE="cell,work" becomes cell,work and can then
// be split at the comma.
QByteArrayView trimmedView(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '"'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '"'))
        text.chop(1);
    return text;
}

// Flags are set here, not cleared, so several types add up. A type not named here, such as HOME,
// leaves no trace.
void noteType(Property& property, QByteArrayView type)
{
    type = trimmedView(type);
    if (same(type, "PREF"))
        property.preferred = true;
    else if (same(type, "CELL") || same(type, "MOBILE"))
        property.cell = true;
    else if (same(type, "WORK"))
        property.work = true;
}

// Splits "group.NAME;PARAM=A,B;BARE:value". Quoted parameter values (4.0)
// may hold ':' and ';'.
bool parseProperty(const QByteArray& line, Property& property)
{
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon < 0)
        return false;
    const QByteArrayView all(line);
    property.value = all.sliced(colon + 1);
    qsizetype start = 0;
    bool first = true;
    quoted = false;
    // The colon itself is taken as a closing ';', so the last parameter needs no code of its own.
    // "item1.TEL;TYPE=CELL,PREF:123" gives the parts "item1.TEL" and "TYPE=CELL,PREF": name TEL,
    // cell and preferred set, value "123".
    for (qsizetype i = 0; i <= colon; ++i) {
        const char c = i < colon ? line.at(i) : ';';
        if (c == '"')
            quoted = !quoted;
        if (c != ';' || (quoted && i < colon))
            continue;
        const QByteArrayView part = all.sliced(start, i - start);
        start = i + 1;
        if (first) {
            first = false;
            const QByteArrayView name = trimmedView(part);
            const qsizetype dot = name.lastIndexOf('.');
            property.name = dot < 0 ? name : name.sliced(dot + 1);
            continue;
        }
        const qsizetype equals = part.indexOf('=');
        const QByteArrayView key = trimmedView(equals < 0 ? part : part.first(equals));
        const QByteArrayView value = equals < 0 ? QByteArrayView() : trimmedView(part.sliced(equals + 1));
        if (equals < 0) {
            if (same(key, "QUOTED-PRINTABLE") || same(key, "BASE64") || same(key, "8BIT") || same(key, "7BIT"))
                property.encoding = key;
            else
                noteType(property, key);
        } else if (same(key, "TYPE")) {
            qsizetype from = 0;
            for (qsizetype comma; (comma = value.indexOf(',', from)) >= 0; from = comma + 1)
                noteType(property, value.sliced(from, comma - from));
            noteType(property, value.sliced(from));
        } else if (same(key, "ENCODING")) {
            property.encoding = value;
        } else if (same(key, "CHARSET")) {
            property.charset = value;
        } else if (same(key, "PREF")) {
            // Unlike the bare or TYPE form this carries a rank, and just rank 1 counts as
            // preferred.
            property.preferred = value == "1";
        }
    }
    return true;
}

bool isQuotedPrintable(const QByteArray& property)
{
    static constexpr char kEncoding[] = "QUOTED-PRINTABLE";
    constexpr qsizetype kLength = sizeof kEncoding - 1;
    const qsizetype colon = property.indexOf(':');
    const qsizetype end = colon < 0 ? property.size() : colon;
    for (qsizetype at = property.indexOf(';'); at >= 0 && at + kLength <= end; ++at)
        if (qstrnicmp(property.constData() + at, kEncoding, kLength) == 0)
            return true;
    return false;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray decodeQuotedPrintable(QByteArrayView value)
{
    QByteArray bytes;
    bytes.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        // An '=' without two hex digits after it is kept as it stands. "=C3=A9" becomes the two
        // bytes C3 A9, which are one character once decoded as UTF-8.
        if (c == '=' && i + 2 < value.size() + 0 && hexDigit(value.at(i + 1)) >= 0 && hexDigit(value.at(i + 2)) >= 0) {
            bytes.append(char(hexDigit(value.at(i + 1)) * 16 + hexDigit(value.at(i + 2))));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    return bytes;
}

// Unescapes \n \N \, \; \\ and splits a structured value at unescaped ';'.
QStringList splitAndUnescape(const QString& value, bool structured)
{
    // Most values hold nothing to unescape or split.
    bool plain = true;
    for (const QChar c : value)
        plain = plain && c != QLatin1Char('\\') && c != QLatin1Char('\n') && c != QLatin1Char('\r')
            && !(structured && c == QLatin1Char(';'));
    if (plain)
        return {value};
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // The character after a backslash is taken here, before the test for ';', so an escaped
        // one does not split: "Silva;Ana\; Maria" gives "Silva" and "Ana; Maria". A backslash at
        // the very end is kept.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar escaped = value.at(++i);
            if (escaped == QLatin1Char('n') || escaped == QLatin1Char('N'))
                part.append(QLatin1Char(' '));
            else
                part.append(escaped);
            continue;
        }
        if (structured && c == QLatin1Char(';')) {
            parts.append(part);
            part.clear();
            continue;
        }
        // Quoted-printable can bring in real line breaks (=0D=0A); they become spaces, as an
        // escaped \n does.
        part.append(c == QLatin1Char('\n') || c == QLatin1Char('\r') ? QLatin1Char(' ') : c);
    }
    parts.append(part);
    return parts;
}

QString joinNonEmpty(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty())
            kept.append(part.trimmed());
    return kept.join(QLatin1Char(' '));
}

// A preferred value goes to the front, so with two of them the later one in the card comes first.
// Empty values are dropped.
void addPreferred(QStringList& list, const QString& value, bool preferred)
{
    if (value.isEmpty())
        return;
    if (preferred)
        list.prepend(value);
    else
        list.append(value);
}

} // namespace

VCardReader::VCardReader(const QString& path, const QString& label)
    : m_lines(path, label)
{
}

// Puts one whole property, unfolded, into `property` and the number of its first physical line
// into `line`. Whether a property is complete shows only at the next line that does not continue
// it, or at the end of the file. False means that the file ended before another property began.
bool VCardReader::nextProperty(QByteArray& property, qint64& line)
{
    // The buffers are kept from line to line: reading costs no allocation.
    QByteArray& physical = m_physical;
    property.resize(0);
    if (m_hasLookahead) {
        property.append(m_lookahead);
        line = m_lookaheadLine;
        m_hasLookahead = false;
    } else {
        do {
            if (!m_lines.next(physical))
                return false;
        } while (physical.trimmed().isEmpty());
        property.append(physical);
        line = m_lines.lineNumber();
    }
    const bool quotedPrintable = isQuotedPrintable(property);
    for (;;) {
        // 2.1's quoted-printable soft line break: '=' at the end.
        const bool softBreak = quotedPrintable && property.endsWith('=');
        if (!m_lines.next(physical))
            return true;
        const bool indented = physical.startsWith(' ') || physical.startsWith('\t');
        if (softBreak) {
            property.chop(1);
            // Unlike folding, a soft break needs no indent on the next line; if there is one, a
            // single blank goes.
            property.append(QByteArrayView(physical).sliced(indented ? 1 : 0));
        } else if (indented) {
            property.append(QByteArrayView(physical).sliced(1));
        } else if (physical.trimmed().isEmpty()) {
            continue;  // a blank line ends nothing and continues nothing
        } else {
            m_lookahead.resize(0);
            m_lookahead.append(physical);
            m_lookaheadLine = m_lines.lineNumber();
            m_hasLookahead = true;
            return true;
        }
        // TextLines bounds a physical line, but a property may be folded over any number of them.
        if (property.size() > kMaxPropertyBytes)
            m_lines.fail(line, QStringLiteral("propriedade longa demais (mais de %1 bytes)").arg(kMaxPropertyBytes));
    }
}

// Fills `contact` from one card and returns false when no card is left. Anything but BEGIN:VCARD
// between cards is an error, and so is a file that ends inside one, reported at the line where the
// card began.
bool VCardReader::next(SourceContact& contact)
{
    contact.clear();
    QByteArray& line = m_property;
    qint64 lineNumber = 0;
    // Outside a card: only BEGIN:VCARD.
    if (!nextProperty(line, lineNumber))
        return false;
    if (line.trimmed().compare("BEGIN:VCARD", Qt::CaseInsensitive) != 0)
        m_lines.fail(lineNumber, QStringLiteral("esperava BEGIN:VCARD"));
    const qint64 begin = lineNumber;
    contact.line = begin;
    int nested = 0;  // an embedded card (2.1's AGENT) is skipped
    for (;;) {
        if (!nextProperty(line, lineNumber))
            m_lines.fail(begin, QStringLiteral("cartão sem END:VCARD"));
        Property property;
        if (!parseProperty(line, property))
            m_lines.fail(lineNumber, QStringLiteral("linha sem ':' dentro de um cartão"));
        const bool aboutACard = (same(property.name, "BEGIN") || same(property.name, "END"))
            && same(trimmedView(property.value), "VCARD");
        if (aboutACard && same(property.name, "BEGIN")) {
            ++nested;
            continue;
        }
        if (aboutACard) {
            // Tested before it is lowered: after one embedded BEGIN `nested` is 1, so the first
            // END makes it 0 and reading goes on, and the second END finds 0 and closes the outer
            // card.
            if (nested-- > 0)
                continue;
            return true;
        }
        if (nested > 0)
            continue;
        if (same(property.name, "VERSION")) {
            // Windows-1252 here means that the file failed as UTF-8, so a 4.0 card in it is
            // damaged; reading on would give wrong letters.
            if (trimmedView(property.value) == "4.0" && m_lines.encoding() == TextLines::Encoding::Windows1252)
                m_lines.fail(lineNumber, QStringLiteral("texto que não pode ser decodificado (vCard 4.0 é sempre UTF-8)"));
            continue;
        }
        const bool wanted = same(property.name, "FN") || same(property.name, "N") || same(property.name, "ORG")
            || same(property.name, "TEL") || same(property.name, "EMAIL");
        if (!wanted || same(property.encoding, "B") || same(property.encoding, "BASE64"))
            continue;

        QString text;
        if (same(property.encoding, "QUOTED-PRINTABLE")) {
            // Decoded to bytes first and to text after, since one character may be spread over
            // several =XX groups.
            const QByteArray bytes = decodeQuotedPrintable(property.value);
            const QByteArray charset = property.charset.isEmpty() ? QByteArray("UTF-8") : property.charset.toByteArray();
            // Qt's own converters (UTF-8 above all) report bad bytes; others come from ICU.
            const auto builtIn = QStringConverter::encodingForName(charset.constData());
            // Stateless: a sequence cut off at the end is an error, not held back.
            constexpr auto kWhole = QStringConverter::Flag::Stateless;
            QStringDecoder decoder = builtIn ? QStringDecoder(*builtIn, kWhole) : QStringDecoder(charset.constData(), kWhole);
            if (!decoder.isValid())
                m_lines.fail(lineNumber, QStringLiteral("conjunto de caracteres desconhecido: %1").arg(QString::fromLatin1(charset)));
            text = decoder.decode(bytes);
            if (decoder.hasError())
                m_lines.fail(lineNumber, QStringLiteral("texto que não pode ser decodificado"));
        } else {
            // Already UTF-8 from TextLines, so a CHARSET parameter has no say here.
            text = QString::fromUtf8(property.value);
        }

        if (same(property.name, "FN")) {
            contact.name = joinNonEmpty(splitAndUnescape(text, false));
        } else if (same(property.name, "N")) {
            // Family; Given; Middle; Prefix; Suffix, read as a person says it.
            const QStringList parts = splitAndUnescape(text, true);
            auto part = [&](int i) { return i < parts.size() ? parts.at(i) : QString(); };
            // "Silva;Ana;Maria;Dra.;" becomes "Dra. Ana Maria Silva". Missing components read as
            // empty and are dropped in the joining.
            contact.composedName = joinNonEmpty({part(3), part(1), part(2), part(0), part(4)});
        } else if (same(property.name, "ORG")) {
            contact.organization = joinNonEmpty(splitAndUnescape(text, true));
        } else if (same(property.name, "EMAIL")) {
            addPreferred(contact.emails, joinNonEmpty(splitAndUnescape(text, false)), property.preferred);
        } else {
            QString number = joinNonEmpty(splitAndUnescape(text, false));
            // A number may come as a tel: URI; the four characters of the scheme are cut off.
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            // Cell is tested before work, so a number marked TYPE=WORK,CELL goes to the cell
            // phones. One with neither mark counts as a home phone.
            if (property.cell)
                addPreferred(contact.cellPhones, number, property.preferred);
            else if (property.work)
                addPreferred(contact.workPhones, number, property.preferred);
            else
                addPreferred(contact.homePhones, number, property.preferred);
        }
    }
}

} // namespace ardelo::io
