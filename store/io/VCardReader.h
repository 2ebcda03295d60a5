#pragma once

// Reads vCard 2.1, 3.0 and 4.0 files, one card after another: lines
// unfolded (and quoted-printable soft breaks joined), values unescaped and
// decoded by their CHARSET and ENCODING.

#include "SourceContact.h"
#include "TextLines.h"

namespace ardelo::io {

class VCardReader : public ContactReader {
public:
    static constexpr qsizetype kMaxPropertyBytes = 4 << 20;

    VCardReader(const QString& path, const QString& label);
    bool next(SourceContact& contact) override;
    double progress() const override { return m_lines.progress(); }

private:
    // One property, unfolded; false at the end of the file.
    bool nextProperty(QByteArray& property, qint64& line);

    TextLines m_lines;
    QByteArray m_physical;
    QByteArray m_property;
    QByteArray m_lookahead;
    bool m_hasLookahead = false;
    qint64 m_lookaheadLine = 0;
};

} // namespace ardelo::io
