#pragma once

#include "EngineFault.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>

namespace ardelo {

// Every failure the program reports is an Error carrying the text the user
// sees. The address of the code that raised it is kept so that a start-up
// failure can name the place (an offset into the program's image).
class Error : public std::exception {
public:
    explicit Error(QString message);

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

    // Short name of the kind of error, shown in the start-up failure box.
    virtual const char* kind() const noexcept { return "Error"; }

    // Offset of the raising code from the start of the image that holds it.
    std::uintptr_t raiseOffset() const noexcept { return m_raiseOffset; }

private:
    QString m_message;
    QByteArray m_utf8;
    std::uintptr_t m_raiseOffset = 0;
};

// An error about the contact table or one of its fields (the dataset's own
// rules: required field, read-only table, empty table, missing field ...).
class DatabaseError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "DatabaseError"; }
};

// An error reported by a storage engine (SQLite, the server, the record
// locks, the file's rules). Its fault says what it means to the table,
// whatever the engine; an engine's own code, where it raised one (SQLite's
// result code, SqliteError), is kept beside it for the engine itself, and
// the operating system's errno only as the cause.
class EngineError : public Error {
public:
    EngineError(QString message, EngineFault fault, int systemError = 0);
    const char* kind() const noexcept override { return "EngineError"; }
    EngineFault fault() const noexcept { return m_fault; }
    // The engine's own code (SQLite's extended result code), 0 when it
    // raised none.
    int engineCode() const noexcept { return m_engineCode; }
    // The operating system's errno behind the failure, 0 when unknown.
    int systemError() const noexcept { return m_systemError; }

protected:
    EngineError(QString message, EngineFault fault, int engineCode, int systemError);

private:
    EngineFault m_fault;
    int m_engineCode;
    int m_systemError;
};

// The silent kind: ends the current handler without a word to the user.
class Abort : public Error {
public:
    Abort();
    const char* kind() const noexcept override { return "Abort"; }
};

} // namespace ardelo
