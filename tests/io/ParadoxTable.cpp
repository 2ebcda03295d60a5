/*
 * Builds Paradox table files with pxlib from plain text rows, so tests have real input to read.
 * The layout supplies the fields, version, code page, password and keying. Each row is packed into
 * one fixed-size record buffer, texts encoded and integers in Paradox byte order, and handed to
 * pxlib. The header settings must be in place before the first record is put, and the primary
 * index can be written only once all the records are there.
 */
#include "ParadoxTable.h"

extern "C" {
#include <paradox.h>
}

#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ardelo::test {

QList<ParadoxField> ParadoxTableLayout::phoneBookFields()
{
    return {{"ID", pxfAutoInc, 4},        {"Nome", pxfAlpha, 60},   {"Telefone", pxfAlpha, 15},
            {"TelefoneComercial", pxfAlpha, 15}, {"Celular", pxfAlpha, 15}, {"Email", pxfAlpha, 60}};
}

namespace {

// Every member is set, because malloc leaves the array unfilled. The names are duplicated through
// doc, so they don't depend on the caller's list.
pxfield_t* makeFields(pxdoc_t* doc, const QList<ParadoxField>& fields)
{
    auto* out = static_cast<pxfield_t*>(std::malloc(sizeof(pxfield_t) * size_t(fields.size())));
    for (qsizetype i = 0; i < fields.size(); ++i) {
        out[i].px_fname = PX_strdup(doc, fields[i].name.constData());
        out[i].px_ftype = fields[i].type;
        out[i].px_flen = fields[i].length;
        out[i].px_fdc = 0;
    }
    return out;
}

void putInteger(char* at, int length, qint64 value)
{
    const int bits = length * 8;
    // Flipping the sign bit and storing the high byte first makes stored bytes compare in numeric
    // order. With length 4, 1 becomes 80 00 00 01. The length must be 1 to 4, as the value is held
    // in 32 bits.
    quint32 raw = quint32(value) ^ (quint32(1) << (bits - 1));
    for (int i = length - 1; i >= 0; --i) {
        at[i] = char(raw & 0xff);
        raw >>= 8;
    }
}

} // namespace

// A failed ASSERT returns from this function only; the calling test carries on unless it checks
// for a fatal failure.
void writeParadoxTable(const QString& path, const ParadoxTableLayout& layout, const QList<QStringList>& rows)
{
    PX_boot();
    pxdoc_t* doc = PX_new();
    ASSERT_NE(doc, nullptr);
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "w+");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(PX_create_fp(doc, makeFields(doc, layout.fields), int(layout.fields.size()), file,
                           layout.keyed ? pxfFileTypIndexDB : pxfFileTypNonIndexDB),
              0);
    PX_set_value(doc, "codepage", float(layout.codePage));
    doc->px_head->px_fileversion = layout.version;
    if (layout.keyed)
        doc->px_head->px_primarykeyfields = 1;
    if (!layout.password.isEmpty())
        PX_set_parameter(doc, "password", layout.password.constData());

    // Code page 850, for example, gives "IBM850".
    const QByteArray codec = layout.codePage == 1252 ? QByteArray("windows-1252") : "IBM" + QByteArray::number(layout.codePage);
    int recordSize = 0;
    for (const ParadoxField& field : layout.fields)
        recordSize += field.length;
    std::vector<char> record(static_cast<size_t>(recordSize));
    for (const QStringList& row : rows) {
        // Without this, a short text would keep the tail of the previous row's longer one.
        std::fill(record.begin(), record.end(), 0);
        int offset = 0;
        for (qsizetype i = 0; i < layout.fields.size(); ++i) {
            const ParadoxField& field = layout.fields[i];
            const QString value = i < row.size() ? row[i] : QString();
            if (field.type == pxfAlpha) {
                QStringEncoder encoder(codec.constData());
                const QByteArray bytes = encoder.encode(value);
                std::memcpy(record.data() + offset, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), field.length)));
            } else if (!value.isEmpty()) {
                putInteger(record.data() + offset, field.length, value.toLongLong());
            }
            offset += field.length;
        }
        ASSERT_GE(PX_put_record(doc, record.data()), 0);
    }
    if (layout.keyed) {
        // "banco.db" gets its index in "banco.PX" beside it.
        const QByteArray indexPath = QFile::encodeName(path.left(path.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".PX"));
        pxdoc_t* index = PX_new();
        FILE* indexFile = std::fopen(indexPath.constData(), "w+");
        ASSERT_NE(indexFile, nullptr);
        ASSERT_EQ(PX_create_fp(index, makeFields(index, {layout.fields.front()}), 1, indexFile, pxfFileTypPrimIndex), 0);
        ASSERT_EQ(PX_write_primary_index(doc, index), 0);
        PX_close(index);
        std::fclose(indexFile);
    }
    // pxlib works through the stream, so the document is closed before the file.
    PX_close(doc);
    std::fclose(file);
}

} // namespace ardelo::test
