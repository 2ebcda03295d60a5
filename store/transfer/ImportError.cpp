/*
 * Builds the message text: file first, then the line number if one is given, then what went wrong.
 */
#include "ImportError.h"
#include "engine/UserText.h"

namespace ardelo::io {

ImportError::ImportError(const QString& file, qint64 line, const QString& what)
    : Error(UserText::tr("%1, line %2: %3").arg(file, QString::number(line), what))
{
}

ImportError::ImportError(const QString& file, const QString& what)
    : Error(QStringLiteral("%1: %2").arg(file, what))
{
}

} // namespace ardelo::io
