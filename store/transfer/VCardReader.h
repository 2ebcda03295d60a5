#pragma once

// Reads vCard 2.1, 3.0 and 4.0 files, one card after another: lines
// unfolded (and quoted-printable soft breaks joined) before anything is
// decoded, values unescaped and decoded by their own CHARSET and ENCODING.
// Only the properties a contact takes are decoded at all; the others (a
// photo of any size among them) are read past without being held.

#include "SourceContact.h"
#include "TextLines.h"

namespace ardelo::io {

struct VCardProperty;

class VCardReader : public ContactReader {
public:
    static constexpr qsizetype kMaxPropertyBytes = 4 << 20;

    VCardReader(const QString& path, const QString& label);
    bool next(SourceContact& contact) override;
    double progress() const override { return m_lines.progress(); }

private:
    // One property, unfolded (only its first line when it is not one a
    // contact takes, `wanted` false); false at the end of the file.
    bool nextProperty(QByteArray& property, qint64& line, bool& wanted);
    // The text of a value. Strict: what cannot be decoded is an error
    // naming `line`; lenient: it is read in the fallback code page.
    QString decodeValue(const VCardProperty& property, qint64 line, bool lenient) const;

    TextLines m_lines;
    QByteArray m_physical;
    QByteArray m_property;
    QByteArray m_lookahead;
    bool m_hasLookahead = false;
    bool m_lookaheadCut = false;
    qint64 m_lookaheadLine = 0;
    bool m_version4 = false;     // the card says VERSION:4.0, always UTF-8
    bool m_laterVersion = false; // the card says 3.0 or 4.0
    QByteArray m_organization;   // the card's first ORG, decoded only when it names the contact
};

} // namespace ardelo::io
