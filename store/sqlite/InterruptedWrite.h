#pragma once

#include <QString>

namespace ardelo::journal {

// Whether a rollback journal with content lies beside the phone book at
// `path`: a transaction of another program, live or interrupted.
bool isBeside(const QString& path);

// Before a phone book is read without writing it: a rollback journal left
// "hot" by a writer that was interrupted (killed, a power cut) is rolled
// back by a connection that may write, before anything is read (on a
// shared drive only while this computer holds the in-use mark). Where no
// connection may, raises EngineError (Refused) saying so,
// since the file alone holds half a transaction. The journal of a
// transaction still running is left to its writer.
void settle(const QString& path, const QString& label);

} // namespace ardelo::journal
