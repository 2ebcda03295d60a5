#pragma once

// A text file read line by line, as it goes (a line is bounded, so a huge
// file of one line is an error, not a huge allocation). A line ends at LF,
// CRLF, a lone CR (old Macs) or CR CR LF (iOS). A byte-order mark says UTF-8
// or UTF-16; without one, the encoding is decided line by line: a line of
// valid UTF-8 is UTF-8, any other is in the fallback code page
// (Windows-1252), so one stray byte never changes how the rest of the file
// reads. Bytes that are no text are an error naming their line.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <memory>

namespace ardelo::io {

class TextLines {
public:
    enum class Encoding { Utf8, Utf8WithBom, Utf16 };
    // Text: every line is handed out as UTF-8. Raw: lines are handed out as
    // the file has them (UTF-16 turned into UTF-8), for a reader that
    // decodes values itself with decodeValue().
    enum class Decoding { Text, Raw };
    static constexpr qsizetype kMaxLineBytes = 1 << 20;

    // `label` names the file in errors. Raises ImportError when the file
    // cannot be opened.
    TextLines(const QString& path, const QString& label, Decoding decoding = Decoding::Text);

    // The next line without its line end; false at the end. Raises
    // ImportError for a line longer than kMaxLineBytes, bytes that are no
    // text, or (after a byte-order mark) text that is not in its encoding.
    bool next(QByteArray& line);
    // As next(), but a longer line gives its first kMaxLineBytes and sets
    // `cut`; the rest is read past without being held.
    bool nextHead(QByteArray& line, bool& cut);

    // The number of the line last returned, from 1.
    qint64 lineNumber() const { return m_lineNumber; }
    Encoding encoding() const { return m_encoding; }
    // True when bytes that are not UTF-8 may be read in the fallback code
    // page: the file did not say what it is written in.
    bool fallbackAllowed() const { return m_encoding == Encoding::Utf8; }
    const QString& label() const { return m_label; }
    double progress() const;

    [[noreturn]] void fail(qint64 line, const QString& what) const;

private:
    bool take(QByteArray& line, bool allowCut, bool& cut);
    bool fill();
    void check(QByteArray& line) const;

    QFile m_file;
    QString m_label;
    Decoding m_decoding;
    Encoding m_encoding = Encoding::Utf8;
    std::unique_ptr<QStringDecoder> m_decoder;  // UTF-16 only
    QString m_carry;                            // a high surrogate waiting for its pair
    QByteArray m_pending;                       // bytes not yet returned
    qsizetype m_start = 0;                      // first byte of m_pending not yet returned
    qint64 m_lineNumber = 0;
    bool m_skipping = false;                    // dropping the rest of a cut line
    bool m_atEnd = false;
};

// True for bytes that never appear in a text file: C0 controls other than
// tab, line feed, form feed and carriage return, and DEL.
bool isBinaryByte(unsigned char byte);

// True for well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool isValidUtf8(QByteArrayView bytes);

// Text in the fallback code page of files that do not say theirs.
QString fromFallbackCodePage(QByteArrayView bytes);

} // namespace ardelo::io
