#pragma once

// Phone books on a PostgreSQL server are worked by a module of their own
// (ardelo-server.so, with libpq and what it pulls in), loaded the first time
// a link or a postgresql:// book is opened: a program that only ever opens
// files never maps it. This is the whole of what the program asks of it,
// for PhoneBooks.cpp, which alone opens and makes phone books.

#include "ContactEngine.h"
#include "PhoneBooks.h"

#include <QString>

#include <memory>

namespace ardelo {

class ServerEngine {
public:
    virtual ~ServerEngine() = default;

    // The contact engine on the phone book `conninfo` names, opened for
    // `use`; `tableObject` names the table in table-wide errors ("Table1").
    // Raises EngineError (a PgError) naming the server when it cannot be
    // opened.
    virtual std::unique_ptr<ContactEngine> open(const QString& conninfo, const QString& tableObject, BookUse use) const = 0;
    // Creates the phone book's table in the database `conninfo` names;
    // raises when the server cannot be reached or the table exists.
    virtual void createPhoneBook(const QString& conninfo) const = 0;
    // Raises when `target` carries a secret (a password, the client key's
    // passphrase), and, when it is meant as a server (`server`), when it
    // cannot be read either.
    virtual void refuseSecrets(const QString& target, bool server) const = 0;
    // True when `conninfo` carries a password; raises when it cannot be read.
    virtual bool carriesPassword(const QString& conninfo) const = 0;
    // Raises when the database `conninfo` names could not hold every name.
    virtual void requireUtf8Database(const QString& conninfo) const = 0;
};

namespace serverengine {

// The module's file name, and the one symbol it exports: a function taking
// no arguments that returns its ServerEngine (a static object: the module
// stays loaded until the program ends).
inline constexpr const char* kModuleName = "ardelo-server.so";
inline constexpr const char* kEntry = "ardelo_server_engine";

// The server engine, loaded on first use from the folder of the running
// program (where the package installs it, and the build puts it), unless
// the program has it linked in (ardelo_server_builtin). Raises EngineError
// saying which module is missing or broken, and why.
const ServerEngine& get();

// Where to load the module from instead, for programs that do not stand
// beside it (the tests); before the first get().
void setModulePath(const QString& path);

} // namespace serverengine
} // namespace ardelo
