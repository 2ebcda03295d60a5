// Placeholder until the store lands.
#include "Schema.h"
#include "Error.h"
namespace ardelo::schema {
void createPhoneBook(const QString&) { throw EngineError(QStringLiteral("not built yet"), 0); }
QString foldedKey(const QString& name) { return name.toCaseFolded(); }
}
