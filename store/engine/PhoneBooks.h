#pragma once

// The one place that opens a phone book, whoever asks: the window, the
// import, the export, the backup, the check, and the companion command's
// create and link. It alone decides what a name stands for (a Paradox
// table of the earlier release, a link to a server, a postgresql://
// connection string, a phone book file) and which engine serves it; every
// rule of opening a file (PhoneBookFile) applies to every caller.

#include <QString>

#include <memory>

namespace ardelo {

class ContactEngine;

// What the caller does with the phone book; it decides how a file is opened.
enum class BookUse {
    Edit,    // the window: writes where it may, read-only where it may not
    Import,  // a bulk insert: as Edit
    Read,    // export, backup: only read, never marked in use; refused while another computer writes it
    Check,   // as Read, and a server's table is not required to be sound to open
};

// Whether `target` is a connection string (postgresql:// or postgres://).
bool namesServer(const QString& target);

// Opens the phone book `book` (a file, relative to the working folder, a
// link, or a connection string), named `label` in errors and `tableObject`
// in the table's own ("Table1"). Raises EngineError (PgError for a server),
// or DatabaseError when a file is not a phone book.
std::unique_ptr<ContactEngine> openPhoneBook(const QString& book, const QString& label, BookUse use,
                                             const QString& tableObject = QStringLiteral("Table1"));

// Makes a new, empty phone book: a file, or the table on the server a
// connection string names (a string with a password is refused).
struct CreatedBook {
    bool onServer = false;
    bool ownerOnly = true;  // a file: see schema::CreatedPhoneBook
};
CreatedBook createBook(const QString& target);

// Makes a link at `path` to the server `conninfo` names.
void createLinkTo(const QString& conninfo, const QString& path);

} // namespace ardelo
