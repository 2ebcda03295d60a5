#pragma once

// A text file read line by line in UTF-8, whatever it was written in: UTF-8
// with or without a byte-order mark, UTF-16 with one, Windows-1252 when it is
// not UTF-8. Reads as it goes (a line is bounded, so a huge file of one line
// is an error, not a huge allocation); binary content is an error.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <memory>

namespace ardelo::io {

class TextLines {
public:
    enum class Encoding { Utf8, Utf8WithBom, Utf16, Windows1252 };
    static constexpr qsizetype kMaxLineBytes = 1 << 20;

    // `label` names the file in errors. Raises ImportError when the file
    // cannot be opened, holds a line longer than kMaxLineBytes or bytes that
    // are no text.
    TextLines(const QString& path, const QString& label);

    // The next line in UTF-8 without its line end; false at the end.
    bool next(QByteArray& line);
    // The number of the line last returned, from 1.
    qint64 lineNumber() const { return m_lineNumber; }
    Encoding encoding() const { return m_encoding; }
    const QString& label() const { return m_label; }
    double progress() const;

    [[noreturn]] void fail(qint64 line, const QString& what) const;

private:
    void sniff();
    bool fill();
    void checkText(const QString& decoded, qint64 firstLine);

    QFile m_file;
    QString m_label;
    Encoding m_encoding = Encoding::Utf8;
    std::unique_ptr<QStringDecoder> m_decoder;  // none for UTF-8 checked beforehand
    QString m_carry;                            // a high surrogate waiting for its pair
    QByteArray m_lastBlock;                     // the raw block read last
    QByteArray m_pending;                       // UTF-8 not yet returned
    qsizetype m_start = 0;                      // first byte of m_pending not yet returned
    qint64 m_lineNumber = 0;
    qint64 m_linesDecoded = 0;                  // line ends decoded so far
    bool m_atEnd = false;
};

// True for bytes that never appear in a text file: C0 controls other than
// tab, line feed, form feed and carriage return, and DEL.
bool isBinaryByte(unsigned char byte);

} // namespace ardelo::io
