#pragma once

// How an imported value is made to fit its field: a name is cut; a phone
// first loses its spacing and punctuation, so that every digit is kept, and
// is cut only when its digits alone are too many; an e-mail that does not
// fit is left out, as a cut address would be another one.

#include <QString>

namespace ardelo::io {

enum class FitOutcome { Kept, Compacted, Cut, LeftOut };

struct FittedValue {
    QString value;
    FitOutcome outcome = FitOutcome::Kept;
};

enum class ValueKind { Text, Phone, Email };

// The kind of value a contact's field (its index in kContactFields) holds.
ValueKind valueKindOf(int field);

// A phone's letters and digits, with its leading + (the international
// prefix): what is left of a number once its spacing and punctuation go.
QString compactPhone(const QString& phone);

// `value` (one line already) fitted into `size` code points.
FittedValue fitValue(const QString& value, ValueKind kind, int size);

} // namespace ardelo::io
