/*
 * Shortens a value that is over its field's size, by a rule chosen from the kind of value the
 * field holds. Sizes count code points, so a character stored as two QString units counts once. A
 * value that fits comes back untouched, even a phone with spaces, and the outcome beside it tells
 * the caller what was done.
 */
#include "ValueFit.h"

#include "table/ContactFields.h"
#include "table/Field.h"

#include <QList>

namespace ardelo::io {

namespace {

qsizetype codePoints(const QString& text)
{
    return text.toUcs4().size();
}

} // namespace

ValueKind valueKindOf(int field)
{
    switch (field) {
    case kTelefoneField:
    case kComercialField:
    case kCelularField: return ValueKind::Phone;
    case kEmailField: return ValueKind::Email;
    default: return ValueKind::Text;
    }
}

// A number without its + dials differently, so only that one sign stays.
QString compactPhone(const QString& phone)
{
    const QString trimmed = phone.trimmed();
    QString compact;
    compact.reserve(trimmed.size());
    if (trimmed.startsWith(QLatin1Char('+')))
        compact.append(QLatin1Char('+'));
    // Half of a surrogate pair is no letter or number by itself, so both halves are let through.
    for (const QChar c : trimmed)
        if (c.isLetterOrNumber() || c.isSurrogate())
            compact.append(c);
    return compact;
}

FittedValue fitValue(const QString& value, ValueKind kind, int size)
{
    if (codePoints(value) <= size)
        return FittedValue{value, FitOutcome::Kept};
    switch (kind) {
    case ValueKind::Email:
        return FittedValue{QString(), FitOutcome::LeftOut};
    case ValueKind::Phone: {
        const QString compact = compactPhone(value);
        if (codePoints(compact) <= size)
            return FittedValue{compact, FitOutcome::Compacted};
        return FittedValue{cutToCodePoints(compact, size), FitOutcome::Cut};
    }
    case ValueKind::Text:
        break;
    }
    return FittedValue{cutToCodePoints(value, size), FitOutcome::Cut};
}

} // namespace ardelo::io
