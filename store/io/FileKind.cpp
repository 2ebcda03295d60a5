/*
 * Tells what kind of contact file a path holds from its first 4096 bytes, with the extension as a
 * fallback. The tests run from the most specific to the least: SQLite signature, Paradox header,
 * opening text of a card, extension, and CSV when nothing else fits. A file that cannot be opened
 * raises nothing here and is classified by its name alone.
 */
#include "FileKind.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace ardelo::io {

namespace {

quint16 littleEndian16(const QByteArray& bytes, int at)
{
    return quint16(quint8(bytes.at(at)) | (quint8(bytes.at(at + 1)) << 8));
}

QString textHead(const QByteArray& head)
{
    if (head.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(head.mid(2));
    if (head.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(head.mid(2));
    if (head.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(head.mid(3));
    return QString::fromLatin1(head);
}

} // namespace

bool looksLikeParadoxTable(const QByteArray& head)
{
    // Makes the reads below valid, the furthest of which is at 0x39.
    if (head.size() < 0x58)
        return false;
    const quint16 recordSize = littleEndian16(head, 0x00);
    const quint16 headerSize = littleEndian16(head, 0x02);
    const quint8 fileType = quint8(head.at(0x04));
    const quint8 maxTableSize = quint8(head.at(0x05));
    const quint8 version = quint8(head.at(0x39));
    return recordSize > 0 && headerSize >= 0x58 && headerSize % 0x800 == 0 && (fileType == 0 || fileType == 2)
        && maxTableSize >= 1 && maxTableSize <= 32 && version >= 3 && version <= 12;
}

FileKind detectFileKind(const QString& path)
{
    QFile file(path);
    QByteArray head;
    if (file.open(QIODevice::ReadOnly))
        head = file.read(4096);
    // The length is explicit because the signature ends in a zero byte, which a plain C string
    // would lose.
    if (head.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return FileKind::PhoneBook;
    if (looksLikeParadoxTable(head))
        return FileKind::Paradox;
    const QString text = textHead(head).trimmed();
    if (text.startsWith(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive))
        return FileKind::VCard;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard"))
        return FileKind::VCard;
    // The zero byte marks binary content; a ".db" file of plain text goes on to CSV.
    if (suffix == QLatin1String("db") && head.contains('\0'))
        return FileKind::Paradox;
    return FileKind::Csv;
}

} // namespace ardelo::io
