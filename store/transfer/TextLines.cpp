#include "TextLines.h"

#include "ImportError.h"
#include "engine/UserText.h"

namespace ardelo::io {

namespace {

constexpr qint64 kBlock = 64 * 1024;

QString describeByte(unsigned char byte)
{
    return UserText::tr("the file is not text (byte 0x%1)").arg(uint(byte), 2, 16, QLatin1Char('0'));
}

QString undecodable()
{
    return UserText::undecodableText();
}

// Windows-1252 between 0x80 and 0x9F; the five bytes it leaves undefined
// keep their Latin-1 meaning, as Windows itself reads them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

bool isBinaryByte(unsigned char byte)
{
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') || byte == 0x7f;
}

bool isValidUtf8(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length;
        char32_t value;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > size)
            return false;
        for (int k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (data[i + k] & 0x3F);
        }
        if ((length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF)))
            || (length == 4 && (value < 0x10000 || value > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

QString fromFallbackCodePage(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = byte >= 0x80 && byte < 0xA0 ? QChar(kWindows1252High[byte - 0x80]) : QChar(byte);
    }
    return text;
}

TextLines::TextLines(const QString& path, const QString& label, Decoding decoding)
    : m_file(path)
    , m_label(label)
    , m_decoding(decoding)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw ImportError(m_label, UserText::tr("cannot open the file: %1").arg(m_file.errorString()));
    const QByteArray head = m_file.peek(3);
    if (head.startsWith("\xEF\xBB\xBF")) {
        m_encoding = Encoding::Utf8WithBom;
        m_file.seek(3);
    } else if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        m_encoding = Encoding::Utf16;
        m_file.seek(2);
        m_decoder = std::make_unique<QStringDecoder>(head.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                                                 : QStringConverter::Utf16BE);
    }
}

void TextLines::fail(qint64 line, const QString& what) const
{
    throw ImportError(m_label, line, what);
}

double TextLines::progress() const
{
    const qint64 size = m_file.size();
    return size <= 0 ? 1.0 : double(m_file.pos()) / double(size);
}

// Moves one more block of the file into m_pending (UTF-16 as UTF-8); false
// at the end of the file.
bool TextLines::fill()
{
    if (m_atEnd)
        return false;
    const QByteArray block = m_file.read(kBlock);
    if (m_file.error() != QFileDevice::NoError)
        throw ImportError(m_label, UserText::tr("read error: %1").arg(m_file.errorString()));
    if (block.isEmpty()) {
        m_atEnd = true;
        // UTF-16 cut off in the middle of a character: its line is refused.
        if (m_encoding == Encoding::Utf16 && (m_file.size() % 2 != 0 || !m_carry.isEmpty()))
            m_pending.append('\xFF');
        return false;
    }
    if (!m_decoder) {
        m_pending.append(block);
        return true;
    }
    QString decoded = m_carry + QString(m_decoder->decode(block));
    m_carry.clear();
    // Half of a surrogate pair waits for its other half in the next block.
    if (!decoded.isEmpty() && decoded.back().isHighSurrogate()) {
        m_carry = decoded.back();
        decoded.chop(1);
    }
    // Qt's UTF-16 decoder lets lone surrogates through: each becomes a byte
    // that is never UTF-8, so that its line is refused.
    qsizetype from = 0;
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar c = decoded.at(i);
        if (c.isHighSurrogate() && i + 1 < decoded.size() && decoded.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            m_pending.append(QStringView(decoded).sliced(from, i - from).toUtf8());
            m_pending.append('\xFF');
            from = i + 1;
        }
    }
    m_pending.append(QStringView(decoded).sliced(from).toUtf8());
    return true;
}

void TextLines::check(QByteArray& line) const
{
    bool ascii = true;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            ascii = false;
        else if (isBinaryByte(byte))
            fail(m_lineNumber, describeByte(byte));
    }
    if (ascii || isValidUtf8(line))
        return;
    // A file that said what it is written in is held to it; in raw lines
    // a value may still be put together from pieces, and is checked then.
    if (m_encoding == Encoding::Utf16 || (m_decoding == Decoding::Text && m_encoding == Encoding::Utf8WithBom))
        fail(m_lineNumber, undecodable());
    if (m_decoding == Decoding::Text)
        line = fromFallbackCodePage(line).toUtf8();
}

bool TextLines::take(QByteArray& line, bool allowCut, bool& cut)
{
    cut = false;
    qsizetype scanned = m_start;
    for (;;) {
        const char* data = m_pending.constData();
        const qsizetype size = m_pending.size();
        // Where the line from m_start ends, and where the next begins.
        qsizetype end = -1;
        qsizetype after = 0;
        qsizetype resume = size;  // where to look again once more is read
        for (qsizetype i = scanned; i < size; ++i) {
            if (data[i] == '\n') {
                end = i;
                after = i + 1;
                break;
            }
            if (data[i] == '\r') {
                qsizetype j = i + 1;
                while (j < size && data[j] == '\r')
                    ++j;
                if (j < size || m_atEnd) {
                    end = i;
                    after = j < size && data[j] == '\n' ? j + 1 : i + 1;
                } else {
                    resume = i;  // CRs last in what is read: what follows decides
                }
                break;
            }
        }
        if (end < 0 && m_atEnd) {
            if (m_skipping || m_start >= size) {
                m_pending.clear();
                m_start = 0;
                m_skipping = false;
                return false;
            }
            end = after = size;
        }
        if (end >= 0 && m_skipping) {
            m_start = scanned = after;
            m_skipping = false;
            continue;
        }
        const qsizetype length = (end >= 0 ? end : resume) - m_start;
        if (length > kMaxLineBytes && !m_skipping) {
            if (!allowCut)
                fail(m_lineNumber + 1, UserText::lineTooLong(kMaxLineBytes));
            line.resize(0);
            line.append(data + m_start, kMaxLineBytes);
            ++m_lineNumber;
            cut = true;
            if (end >= 0) {
                m_start = after;
            } else {
                m_start = resume;
                m_skipping = true;
            }
            check(line);
            return true;
        }
        if (end >= 0) {
            // Into the caller's buffer: a line read costs no allocation.
            line.resize(0);
            line.append(data + m_start, end - m_start);
            m_start = after;
            ++m_lineNumber;
            check(line);
            return true;
        }
        // What was returned (or is being read past) goes before more is read.
        if (m_skipping)
            m_start = resume;
        m_pending.remove(0, m_start);
        scanned = resume - m_start;
        m_start = 0;
        fill();
    }
}

bool TextLines::next(QByteArray& line)
{
    bool cut = false;
    return take(line, false, cut);
}

bool TextLines::nextHead(QByteArray& line, bool& cut)
{
    return take(line, true, cut);
}

} // namespace ardelo::io
