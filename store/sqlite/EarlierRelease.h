#pragma once

#include <QByteArray>
#include <QString>

namespace ardelo {

// The earlier Windows release kept banco.db as a Paradox table. Such a file
// is recognised by its header so that the user learns how to convert it
// instead of reading "file is not a database".

// True when `head` (the first bytes of a file) is the header of a Paradox
// table (.db), versions 3.0 to 7.0.
bool looksLikeParadoxTable(const QByteArray& head);

// True when the file at `path` is a regular file holding a Paradox table
// (false also when it cannot be read).
bool isParadoxTable(const QString& path);

// Raises EngineError naming `label` and the command that converts the file
// when the file at `path` is a Paradox table; does nothing otherwise (also
// when the file cannot be read: opening then says why).
void rejectParadoxTable(const QString& path, const QString& label);

} // namespace ardelo
