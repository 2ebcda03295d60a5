/*
 * Decides the kind of a file from its first 4096 bytes, going to the extension only when they
 * match no known signature. A file that cannot be opened gives empty bytes and no error, and CSV
 * is the answer when nothing else fits.
 */
#include "FileKind.h"

#include "engine/PhoneBooks.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace ardelo::io {

namespace {

QString textHead(const QByteArray& head)
{
    if (head.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(head.mid(2));
    if (head.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(head.mid(2));
    if (head.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(head.mid(3));
    // Latin-1 gives every byte a character, and the card's opening words are ASCII, so they can be
    // compared without knowing the encoding.
    return QString::fromLatin1(head);
}

} // namespace

FileKind detectFileKind(const QString& path)
{
    QFile file(path);
    QByteArray head;
    if (file.open(QIODevice::ReadOnly))
        head = file.read(4096);
    // The length is given because the signature ends in a zero byte, which counts as its
    // sixteenth.
    if (head.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return FileKind::PhoneBook;
    if (looksLikeEarlierReleaseTable(head))
        return FileKind::Paradox;
    if (head.startsWith(QByteArrayView("PK\x03\x04", 4)))
        return FileKind::Spreadsheet;
    const QString text = textHead(head).trimmed();
    if (text.startsWith(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive))
        return FileKind::VCard;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard"))
        return FileKind::VCard;
    if (suffix == QLatin1String("db") && head.contains('\0'))
        return FileKind::Paradox;
    return FileKind::Csv;
}

} // namespace ardelo::io
