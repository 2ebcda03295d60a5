#include "VCardReader.h"

#include "ImportError.h"
#include "engine/UserText.h"

#include <QStringDecoder>

namespace ardelo::io {

// One property line, as views into the unfolded line it was read from.
struct VCardProperty {
    QByteArrayView name;      // group removed
    QByteArrayView value;     // as in the file (after unfolding)
    QByteArrayView encoding;
    QByteArrayView charset;
    bool preferred = false;
    bool cell = false;        // TYPE=CELL, MOBILE, or 2.1's bare CELL
    bool work = false;
    bool notVoice = false;    // a fax or pager line (FAX, PAGER, workFax...)
    bool voice = false;
};

namespace {

using Property = VCardProperty;

bool same(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && qstrnicmp(a.data(), a.size(), b.data(), b.size()) == 0;
}

QByteArrayView trimmedView(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '"'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '"'))
        text.chop(1);
    return text;
}

void noteType(Property& property, QByteArrayView type)
{
    type = trimmedView(type);
    if (same(type, "PREF"))
        property.preferred = true;
    else if (same(type, "CELL") || same(type, "MOBILE"))
        property.cell = true;
    else if (same(type, "WORK"))
        property.work = true;
    else if (same(type, "VOICE"))
        property.voice = true;
    // Kinds of line that take no call, also inside names such as workFax.
    const auto contains = [&](QByteArrayView word) {
        for (qsizetype at = 0; at + word.size() <= type.size(); ++at)
            if (same(type.sliced(at, word.size()), word))
                return true;
        return false;
    };
    if (contains("FAX") || contains("PAGER") || contains("MODEM") || contains("BBS"))
        property.notVoice = true;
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
            property.preferred = value == "1";
        }
    }
    return true;
}

// The name of a property from its first line: what comes before the
// first ';' or ':', without its group.
QByteArrayView propertyName(QByteArrayView line)
{
    qsizetype end = 0;
    while (end < line.size() && line.at(end) != ';' && line.at(end) != ':')
        ++end;
    QByteArrayView name = trimmedView(line.first(end));
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.sliced(dot + 1);
}

// The properties a contact takes something from, and those that frame a card.
bool isWanted(QByteArrayView name)
{
    for (const char* wanted : {"BEGIN", "END", "VERSION", "FN", "N", "ORG", "TEL", "EMAIL"})
        if (same(name, wanted))
            return true;
    return false;
}

// True when `line` ends in a backslash that escapes nothing in it.
bool endsInEscape(QByteArrayView line)
{
    qsizetype count = 0;
    while (count < line.size() && line.at(line.size() - 1 - count) == '\\')
        ++count;
    return count % 2 == 1;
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
    : m_lines(path, label, TextLines::Decoding::Raw)
{
}

QString VCardReader::decodeValue(const Property& property, qint64 line, bool lenient) const
{
    const bool quotedPrintable = same(property.encoding, "QUOTED-PRINTABLE");
    const QByteArray bytes = quotedPrintable ? decodeQuotedPrintable(property.value) : property.value.toByteArray();
    // A UTF-16 file's lines come already as UTF-8: only bytes written as
    // quoted-printable are still in the charset the card names.
    const bool named = !property.charset.isEmpty()
        && (quotedPrintable || m_lines.encoding() != TextLines::Encoding::Utf16);
    const bool utf8 = !named || same(property.charset, "UTF-8") || same(property.charset, "UTF8");
    if (!utf8) {
        const QByteArray charset = property.charset.toByteArray();
        // Qt's own converters report bad bytes; the others come from ICU.
        const auto builtIn = QStringConverter::encodingForName(charset.constData());
        // Stateless: a sequence cut off at the end is an error, not held back.
        constexpr auto kWhole = QStringConverter::Flag::Stateless;
        QStringDecoder decoder = builtIn ? QStringDecoder(*builtIn, kWhole) : QStringDecoder(charset.constData(), kWhole);
        if (decoder.isValid()) {
            QString text = decoder.decode(bytes);
            if (!decoder.hasError())
                return text;
        }
        if (lenient)
            return fromFallbackCodePage(bytes);
        if (!decoder.isValid())
            m_lines.fail(line, UserText::tr("unknown character set: %1").arg(QString::fromLatin1(charset)));
        m_lines.fail(line, UserText::undecodableText());
    }
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    // Bytes that are not UTF-8 in a card that names no charset are in the
    // fallback code page, unless the file or the card said UTF-8.
    if (lenient || (!named && !m_version4 && m_lines.fallbackAllowed()))
        return fromFallbackCodePage(bytes);
    m_lines.fail(line, m_version4 ? UserText::tr("text that cannot be decoded (vCard 4.0 is always UTF-8)")
                                  : UserText::undecodableText());
}

bool VCardReader::nextProperty(QByteArray& property, qint64& line, bool& wanted)
{
    // The buffers are kept from line to line: reading costs no allocation.
    QByteArray& physical = m_physical;
    bool cut = false;
    // The first line; blank lines and 2.1's '#' comment lines are none.
    for (;;) {
        property.resize(0);
        if (m_hasLookahead) {
            property.append(m_lookahead);
            line = m_lookaheadLine;
            cut = m_lookaheadCut;
            m_hasLookahead = false;
        } else {
            if (!m_lines.nextHead(physical, cut))
                return false;
            property.append(physical);
            line = m_lines.lineNumber();
        }
        if (!property.trimmed().isEmpty() && !property.startsWith('#'))
            break;
    }
    wanted = isWanted(propertyName(property));
    if (cut && wanted)
        m_lines.fail(line, UserText::lineTooLong(TextLines::kMaxLineBytes));
    const bool quotedPrintable = isQuotedPrintable(property);
    // How the last line read ends says whether the next one goes on with it
    // (unknown for a line cut short, which only a skipped property has).
    bool softBreak = !cut && quotedPrintable && property.endsWith('=');
    // (2.1 only: in 3.0 and 4.0 a line never ends in an escape.)
    bool escapedEnd = !cut && !m_laterVersion && endsInEscape(property);
    for (;;) {
        if (!m_lines.nextHead(physical, cut))
            return true;
        const bool indented = physical.startsWith(' ') || physical.startsWith('\t');
        // 2.1 writers put base64 lines of a photo unindented (a line without
        // ':' can only be one of them); Android 2.1 ends a line of an address
        // with a backslash to go on in the next.
        const bool continues = softBreak || escapedEnd || indented || (!wanted && !physical.contains(':'));
        if (!continues && physical.trimmed().isEmpty())
            continue;  // a blank line ends nothing and continues nothing
        if (!continues) {
            m_lookahead.resize(0);
            m_lookahead.append(physical);
            m_lookaheadLine = m_lines.lineNumber();
            m_lookaheadCut = cut;
            m_hasLookahead = true;
            return true;
        }
        if (wanted) {
            if (cut)
                m_lines.fail(line, UserText::lineTooLong(TextLines::kMaxLineBytes));
            if (softBreak) {
                property.chop(1);
                property.append(QByteArrayView(physical).sliced(indented ? 1 : 0));
            } else if (escapedEnd) {
                property.append('\n');
                property.append(physical);
            } else {
                property.append(QByteArrayView(physical).sliced(indented ? 1 : 0));
            }
            if (property.size() > kMaxPropertyBytes)
                m_lines.fail(line, UserText::tr("property too long (over %1 bytes)").arg(kMaxPropertyBytes));
        }
        softBreak = !cut && quotedPrintable && physical.endsWith('=');
        escapedEnd = !cut && !m_laterVersion && endsInEscape(physical);
    }
}

bool VCardReader::next(SourceContact& contact)
{
    contact.clear();
    QByteArray& line = m_property;
    qint64 lineNumber = 0;
    bool wanted = false;
    // Outside a card: only BEGIN:VCARD.
    if (!nextProperty(line, lineNumber, wanted))
        return false;
    if (line.trimmed().compare("BEGIN:VCARD", Qt::CaseInsensitive) != 0)
        m_lines.fail(lineNumber, UserText::tr("expected BEGIN:VCARD"));
    const qint64 begin = lineNumber;
    contact.line = begin;
    m_version4 = false;
    m_laterVersion = false;
    m_organization.clear();
    qint64 organizationLine = 0;
    int nested = 0;  // an embedded card (2.1's AGENT) is skipped
    for (;;) {
        if (!nextProperty(line, lineNumber, wanted))
            m_lines.fail(begin, UserText::tr("card without END:VCARD"));
        if (!wanted) {
            if (!line.contains(':'))
                m_lines.fail(lineNumber, UserText::lineWithoutColon());
            continue;
        }
        Property property;
        if (!parseProperty(line, property))
            m_lines.fail(lineNumber, UserText::lineWithoutColon());
        const bool aboutACard = (same(property.name, "BEGIN") || same(property.name, "END"))
            && same(trimmedView(property.value), "VCARD");
        if (aboutACard && same(property.name, "BEGIN")) {
            ++nested;
            continue;
        }
        if (aboutACard) {
            if (nested-- > 0)
                continue;
            break;
        }
        if (nested > 0)
            continue;
        if (same(property.name, "VERSION")) {
            m_version4 = trimmedView(property.value) == "4.0";
            m_laterVersion = m_version4 || trimmedView(property.value) == "3.0";
            continue;
        }
        if (same(property.encoding, "B") || same(property.encoding, "BASE64"))
            continue;
        if (same(property.name, "ORG")) {
            // Only a name of last resort: decoded if it comes to that.
            if (m_organization.isEmpty()) {
                m_organization = line;
                organizationLine = lineNumber;
            }
            continue;
        }
        if (same(property.name, "TEL") && property.notVoice && !property.voice)
            continue;  // a fax or a pager is not a phone
        const QString text = decodeValue(property, lineNumber, false);
        if (same(property.name, "FN")) {
            contact.name = joinNonEmpty(splitAndUnescape(text, false));
        } else if (same(property.name, "N")) {
            // Family; Given; Middle; Prefix; Suffix, read as a person says it.
            const QStringList parts = splitAndUnescape(text, true);
            auto part = [&](int i) { return i < parts.size() ? parts.at(i) : QString(); };
            contact.composedName = joinNonEmpty({part(3), part(1), part(2), part(0), part(4)});
        } else if (same(property.name, "EMAIL")) {
            addPreferred(contact.emails, joinNonEmpty(splitAndUnescape(text, false)), property.preferred);
        } else if (same(property.name, "TEL")) {
            QString number = joinNonEmpty(splitAndUnescape(text, false));
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            if (property.cell)
                addPreferred(contact.cellPhones, number, property.preferred);
            else if (property.work)
                addPreferred(contact.workPhones, number, property.preferred);
            else
                addPreferred(contact.homePhones, number, property.preferred);
        }
    }
    if (contact.name.trimmed().isEmpty() && contact.composedName.trimmed().isEmpty() && !m_organization.isEmpty()) {
        Property property;
        if (parseProperty(m_organization, property))
            contact.organization = joinNonEmpty(splitAndUnescape(decodeValue(property, organizationLine, true), true));
    }
    return true;
}

} // namespace ardelo::io
