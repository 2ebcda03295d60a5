/*
 * Turns a text file of several possible encodings into UTF-8 lines. The constructor settles the
 * encoding through sniff(), which for a file without a byte-order mark reads it whole once and
 * then goes back to its start. After that next() cuts lines out of m_pending and calls fill() for
 * another block when no line end is left there. fill() decodes and checks according to the
 * encoding found, counting line ends in m_linesDecoded so that an error names the right line even
 * though decoding runs ahead of the lines returned.
 */
#include "TextLines.h"

#include "ImportError.h"

namespace ardelo::io {

namespace {

constexpr qint64 kBlock = 64 * 1024;

QString describeByte(unsigned char byte)
{
    return QStringLiteral("o arquivo não é texto (byte 0x%1)").arg(uint(byte), 2, 16, QLatin1Char('0'));
}

// True when `data` ends in the middle of a UTF-8 sequence.
bool endsInsideUtf8Sequence(const QByteArray& data)
{
    // Looks back for the lead byte. Data ending in E2 82 meets 82, then E2, which starts a
    // sequence of 3 bytes with just 2 present: cut off. Data ending in C3 A9 is whole, 2 of 2.
    for (qsizetype back = 1; back <= 4 && back <= data.size(); ++back) {
        const auto byte = static_cast<unsigned char>(data.at(data.size() - back));
        if ((byte & 0xC0) == 0x80)
            continue;  // a continuation byte: the lead is further back
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back;
    }
    return false;
}

} // namespace

bool isBinaryByte(unsigned char byte)
{
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') || byte == 0x7f;
}

TextLines::TextLines(const QString& path, const QString& label)
    : m_file(path)
    , m_label(label)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw ImportError(m_label, QStringLiteral("não foi possível abrir o arquivo: %1").arg(m_file.errorString()));
    sniff();
}

void TextLines::fail(qint64 line, const QString& what) const
{
    throw ImportError(m_label, line, what);
}

// Measures the bytes read from the file, which run ahead of the lines returned by what still waits
// in m_pending. An empty file counts as done.
double TextLines::progress() const
{
    const qint64 size = m_file.size();
    return size <= 0 ? 1.0 : double(m_file.pos()) / double(size);
}

// A byte-order mark decides; otherwise one pass over the file tells UTF-8
// from Windows-1252 and finds overlong lines and binary bytes before anything
// is imported. Nothing of the file is held beyond one block.
void TextLines::sniff()
{
    const QByteArray head = m_file.peek(3);
    if (head.startsWith("\xEF\xBB\xBF")) {
        m_encoding = Encoding::Utf8WithBom;
        m_file.seek(3);
        m_decoder = std::make_unique<QStringDecoder>(QStringConverter::Utf8);
        return;
    }
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        m_encoding = Encoding::Utf16;
        m_file.seek(2);
        m_decoder = std::make_unique<QStringDecoder>(head.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                                                 : QStringConverter::Utf16BE);
        return;
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    bool valid = true;
    qint64 line = 1;
    qint64 lineBytes = 0;
    QByteArray block;
    QByteArray last;
    while (!(block = m_file.read(kBlock)).isEmpty()) {
        last = block;
        for (const char c : block) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte == '\n') {
                ++line;
                lineBytes = 0;
                continue;
            }
            if (++lineBytes > kMaxLineBytes)
                fail(line, QStringLiteral("linha longa demais (mais de %1 bytes)").arg(kMaxLineBytes));
            if (isBinaryByte(byte))
                fail(line, describeByte(byte));
        }
        // One bad block settles that the file is not UTF-8, but the loop runs on to look for long
        // lines and binary bytes.
        if (valid) {
            const QString decoded = utf8.decode(block);  // decoding happens on conversion
            valid = !utf8.hasError();
        }
    }
    if (m_file.error() != QFileDevice::NoError)
        throw ImportError(m_label, QStringLiteral("erro de leitura: %1").arg(m_file.errorString()));
    // A sequence cut off at the end of the file.
    valid = valid && !endsInsideUtf8Sequence(last);
    m_file.seek(0);
    // Plain ASCII counts as UTF-8. No decoder is set for UTF-8, and fill() then passes the bytes
    // through unchanged.
    m_encoding = valid ? Encoding::Utf8 : Encoding::Windows1252;
    if (!valid)
        m_decoder = std::make_unique<QStringDecoder>("windows-1252");
}

void TextLines::checkText(const QString& decoded, qint64 firstLine)
{
    qint64 line = firstLine;
    for (const QChar c : decoded) {
        if (c == QLatin1Char('\n')) {
            ++line;
        } else if (c.unicode() < 0x80 && isBinaryByte(static_cast<unsigned char>(c.unicode()))) {
            fail(line, describeByte(static_cast<unsigned char>(c.unicode())));
        } else if (c == QChar::ReplacementCharacter && m_decoder->hasError()) {
            // A U+FFFD may stand in the file itself, so it is an error only when the decoder has
            // also met bytes it could not decode.
            fail(line, QStringLiteral("texto que não pode ser decodificado"));
        }
    }
    // Qt's UTF-16 decoder lets lone surrogates through.
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar c = decoded.at(i);
        const bool paired = c.isHighSurrogate() ? i + 1 < decoded.size() && decoded.at(i + 1).isLowSurrogate()
            : c.isLowSurrogate()                ? i > 0 && decoded.at(i - 1).isHighSurrogate()
                                                : true;
        if (!paired)
            fail(firstLine + decoded.first(i).count(QLatin1Char('\n')), QStringLiteral("texto que não pode ser decodificado"));
    }
}

// Moves one more block of the file, as UTF-8, into m_pending.
bool TextLines::fill()
{
    if (m_atEnd)
        return false;
    const QByteArray block = m_file.read(kBlock);
    if (m_file.error() != QFileDevice::NoError)
        throw ImportError(m_label, QStringLiteral("erro de leitura: %1").arg(m_file.errorString()));
    if (block.isEmpty()) {
        // The UTF-16 mark is itself 2 bytes, so a whole file has an even size. A surrogate still
        // in m_carry has no partner left to come.
        m_atEnd = true;
        // Text cut off in the middle of a character.
        const bool cut = m_encoding == Encoding::Utf16 ? m_file.size() % 2 != 0
            : m_encoding == Encoding::Utf8WithBom     ? endsInsideUtf8Sequence(m_lastBlock)
                                                      : false;
        if (cut || !m_carry.isEmpty())
            fail(m_linesDecoded + 1, QStringLiteral("texto que não pode ser decodificado"));
        return false;
    }
    m_lastBlock = block;
    if (!m_decoder) {
        m_pending.append(block);
        return true;
    }
    if (m_encoding == Encoding::Utf8WithBom) {
        // Checked as UTF-8 and for binary bytes, then taken as it is.
        const QString decoded = m_decoder->decode(block);
        qint64 line = m_linesDecoded + 1;
        for (const char c : block) {
            if (c == '\n')
                ++line;
            else if (isBinaryByte(static_cast<unsigned char>(c)))
                fail(line, describeByte(static_cast<unsigned char>(c)));
        }
        if (m_decoder->hasError())
            checkText(decoded, m_linesDecoded + 1);
        m_linesDecoded = line - 1;
        m_pending.append(block);
        return true;
    }
    // The decoder itself keeps an incomplete byte sequence for the next call; m_carry is for a
    // high surrogate it has already given out.
    QString decoded = m_carry + QString(m_decoder->decode(block));
    m_carry.clear();
    // Half of a surrogate pair waits for its other half in the next block.
    if (!decoded.isEmpty() && decoded.back().isHighSurrogate()) {
        m_carry = decoded.back();
        decoded.chop(1);
    }
    // sniff() has searched a Windows-1252 file for binary bytes, so there just a decoding error
    // calls for this look.
    if (m_encoding != Encoding::Windows1252 || m_decoder->hasError())
        checkText(decoded, m_linesDecoded + 1);
    m_linesDecoded += decoded.count(QLatin1Char('\n'));
    m_pending.append(decoded.toUtf8());
    return true;
}

bool TextLines::next(QByteArray& line)
{
    // No line end lies between m_start and `scanned`, so a long line is not searched again from
    // its start after each block.
    qsizetype scanned = m_start;
    for (;;) {
        const qsizetype end = m_pending.indexOf('\n', scanned);
        if (end >= 0) {
            // For an empty line the byte before `end` belongs to the line before, or does not
            // exist, so it must not be looked at.
            qsizetype length = end - m_start;
            if (length > 0 && m_pending.at(end - 1) == '\r')
                --length;
            // Into the caller's buffer: a line read costs no allocation.
            line.resize(0);
            line.append(m_pending.constData() + m_start, length);
            m_start = end + 1;
            ++m_lineNumber;
            return true;
        }
        scanned = m_pending.size();
        // For a file with a byte-order mark this is the one length check, as sniff() returns
        // before its own.
        if (scanned - m_start > kMaxLineBytes)
            fail(m_lineNumber + 1, QStringLiteral("linha longa demais (mais de %1 bytes)").arg(kMaxLineBytes));
        // What was returned already goes before more is read.
        if (m_start > 0) {
            m_pending.remove(0, m_start);
            // Shifted along with the data, to stay on the same byte.
            scanned -= m_start;
            m_start = 0;
        }
        if (!fill())
            break;
    }
    // A line feed at the end of the file starts no further line: "a\nb\n" and "a\nb" both give two
    // lines.
    if (m_start >= m_pending.size())
        return false;
    line = m_pending.mid(m_start);
    if (line.endsWith('\r'))
        line.chop(1);
    m_start = m_pending.size();
    ++m_lineNumber;
    return true;
}

} // namespace ardelo::io
