#include "VCardReader.h"

#include "ImportError.h"

#include <QStringDecoder>

namespace ardelo::io {

namespace {

struct Property {
    QByteArray name;  // upper case, group removed
    QList<QByteArray> types;  // upper case: TYPE values and 2.1's bare parameters
    QByteArray encoding;      // upper case
    QByteArray charset;
    bool preferred = false;
    QByteArray value;         // as in the file (after unfolding)
};

bool isQuotedPrintable(const QByteArray& property)
{
    static constexpr char kEncoding[] = "QUOTED-PRINTABLE";
    constexpr qsizetype kLength = sizeof kEncoding - 1;
    const qsizetype colon = property.indexOf(':');
    const qsizetype end = colon < 0 ? property.size() : colon;
    for (qsizetype at = property.indexOf(';'); at >= 0 && at + kLength < end + 1; ++at)
        if (qstrnicmp(property.constData() + at, kEncoding, kLength) == 0)
            return true;
    return false;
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
    property.value = line.mid(colon + 1);
    if (line.lastIndexOf(';', colon) < 0 && line.lastIndexOf('.', colon) < 0) {
        property.name = line.left(colon).trimmed().toUpper();
        return true;
    }
    QList<QByteArray> parts;
    {
        QByteArray part;
        quoted = false;
        for (qsizetype i = 0; i < colon; ++i) {
            const char c = line.at(i);
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            if (c == ';' && !quoted) {
                parts.append(part);
                part.clear();
                continue;
            }
            part.append(c);
        }
        parts.append(part);
    }
    QByteArray name = parts.takeFirst().trimmed().toUpper();
    const qsizetype dot = name.lastIndexOf('.');
    property.name = dot < 0 ? name : name.mid(dot + 1);
    for (const QByteArray& raw : parts) {
        const qsizetype equals = raw.indexOf('=');
        const QByteArray key = (equals < 0 ? raw : raw.left(equals)).trimmed().toUpper();
        const QByteArray value = equals < 0 ? QByteArray() : raw.mid(equals + 1).trimmed();
        if (equals < 0) {
            if (key == "QUOTED-PRINTABLE" || key == "BASE64" || key == "8BIT" || key == "7BIT")
                property.encoding = key;
            else if (key == "PREF")
                property.preferred = true;
            else
                property.types.append(key);
        } else if (key == "TYPE") {
            for (const QByteArray& type : value.split(',')) {
                const QByteArray upper = type.trimmed().toUpper();
                if (upper == "PREF")
                    property.preferred = true;
                else
                    property.types.append(upper);
            }
        } else if (key == "ENCODING") {
            property.encoding = value.toUpper();
        } else if (key == "CHARSET") {
            property.charset = value;
        } else if (key == "PREF") {
            property.preferred = value.trimmed() == "1";
        }
    }
    return true;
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

QByteArray decodeQuotedPrintable(const QByteArray& value)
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
    : m_lines(path, label)
{
}

bool VCardReader::nextProperty(QByteArray& property, qint64& line)
{
    QByteArray physical;
    if (m_hasLookahead) {
        property = m_lookahead;
        line = m_lookaheadLine;
        m_hasLookahead = false;
    } else {
        do {
            if (!m_lines.next(physical))
                return false;
        } while (physical.trimmed().isEmpty());
        property = physical;
        line = m_lines.lineNumber();
    }
    const bool quotedPrintable = isQuotedPrintable(property);
    for (;;) {
        // 2.1's quoted-printable soft line break: '=' at the end.
        const bool softBreak = quotedPrintable && property.endsWith('=');
        if (!m_lines.next(physical))
            return true;
        if (softBreak) {
            property.chop(1);
            property.append(physical.startsWith(' ') || physical.startsWith('\t') ? physical.mid(1) : physical);
        } else if (physical.startsWith(' ') || physical.startsWith('\t')) {
            property.append(physical.mid(1));
        } else if (physical.trimmed().isEmpty()) {
            continue;  // a blank line ends nothing and continues nothing
        } else {
            m_lookahead = physical;
            m_lookaheadLine = m_lines.lineNumber();
            m_hasLookahead = true;
            return true;
        }
        if (property.size() > kMaxPropertyBytes)
            m_lines.fail(line, QStringLiteral("propriedade longa demais (mais de %1 bytes)").arg(kMaxPropertyBytes));
    }
}

bool VCardReader::next(SourceContact& contact)
{
    contact.clear();
    QByteArray line;
    qint64 lineNumber = 0;
    // Outside a card: only BEGIN:VCARD.
    if (!nextProperty(line, lineNumber))
        return false;
    if (line.trimmed().compare("BEGIN:VCARD", Qt::CaseInsensitive) != 0)
        m_lines.fail(lineNumber, QStringLiteral("esperava BEGIN:VCARD"));
    const qint64 begin = lineNumber;
    contact.line = begin;
    QByteArray version = "2.1";
    int nested = 0;  // an embedded card (2.1's AGENT) is skipped
    for (;;) {
        if (!nextProperty(line, lineNumber))
            m_lines.fail(begin, QStringLiteral("cartão sem END:VCARD"));
        Property property;
        if (!parseProperty(line, property))
            m_lines.fail(lineNumber, QStringLiteral("linha sem ':' dentro de um cartão"));
        const bool aboutACard = (property.name == "BEGIN" || property.name == "END")
            && property.value.trimmed().compare("VCARD", Qt::CaseInsensitive) == 0;
        if (aboutACard && property.name == "BEGIN") {
            ++nested;
            continue;
        }
        if (aboutACard) {
            if (nested-- > 0)
                continue;
            return true;
        }
        if (nested > 0)
            continue;
        if (property.name == "VERSION") {
            version = property.value.trimmed();
            if (version == "4.0" && m_lines.encoding() == TextLines::Encoding::Windows1252)
                m_lines.fail(lineNumber, QStringLiteral("texto que não pode ser decodificado (vCard 4.0 é sempre UTF-8)"));
            continue;
        }
        const bool wanted = property.name == "FN" || property.name == "N" || property.name == "ORG"
            || property.name == "TEL" || property.name == "EMAIL";
        if (!wanted || property.encoding == "B" || property.encoding == "BASE64")
            continue;

        QString text;
        if (property.encoding == "QUOTED-PRINTABLE") {
            const QByteArray bytes = decodeQuotedPrintable(property.value);
            const QByteArray charset = property.charset.isEmpty() ? QByteArray("UTF-8") : property.charset;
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
            text = QString::fromUtf8(property.value);
        }

        if (property.name == "FN") {
            contact.name = joinNonEmpty(splitAndUnescape(text, false));
        } else if (property.name == "N") {
            // Family; Given; Middle; Prefix; Suffix, read as a person says it.
            const QStringList parts = splitAndUnescape(text, true);
            auto part = [&](int i) { return i < parts.size() ? parts.at(i) : QString(); };
            contact.composedName = joinNonEmpty({part(3), part(1), part(2), part(0), part(4)});
        } else if (property.name == "ORG") {
            contact.organization = joinNonEmpty(splitAndUnescape(text, true));
        } else if (property.name == "EMAIL") {
            addPreferred(contact.emails, joinNonEmpty(splitAndUnescape(text, false)), property.preferred);
        } else {
            QString number = joinNonEmpty(splitAndUnescape(text, false));
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            if (property.types.contains("CELL") || property.types.contains("MOBILE"))
                addPreferred(contact.cellPhones, number, property.preferred);
            else if (property.types.contains("WORK"))
                addPreferred(contact.workPhones, number, property.preferred);
            else
                addPreferred(contact.homePhones, number, property.preferred);
        }
    }
}

} // namespace ardelo::io
