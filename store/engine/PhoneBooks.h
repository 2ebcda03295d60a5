#pragma once

// The one place that opens a phone book, whoever asks: the window, the
// import, the export, the backup, the check, and the companion command's
// create and link. It alone decides what a name stands for (a Paradox
// table of the earlier release, a link to a server, a postgresql://
// connection string, a phone book file) and which engine serves it; every
// rule of opening a file (PhoneBookFile) applies to every caller.

#include <QByteArray>
#include <QString>

#include <memory>

namespace ardelo::files {
class FileInTheMaking;
class ReplacedFile;
}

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

// A new phone book file made whole under a temporary name beside `path`
// (opened there meanwhile, to be filled) and put in place under `path` by
// putInPlace(): a program killed meanwhile leaves nothing under `path`.
// Removed, with its journals, unless put in place. Raises EngineError when
// `path` exists or the file cannot be made.
class BookInTheMaking {
public:
    explicit BookInTheMaking(const QString& path);
    ~BookInTheMaking();
    BookInTheMaking(const BookInTheMaking&) = delete;
    BookInTheMaking& operator=(const BookInTheMaking&) = delete;

    const QString& temporaryPath() const;
    // Once every connection to it is closed; raises EngineError when a
    // file appeared under `path` meanwhile (it is left alone).
    void putInPlace();

private:
    const std::unique_ptr<files::FileInTheMaking> m_file;
};

// An existing phone book file the user chose to replace (an earlier
// copy): the new one is made whole under a hidden name beside it
// (stagingPath()) and renamed over it by replace() once complete. Never
// the phone book being copied (`source`, "" for a server), nor one another
// program has open: raises EngineError (Refused) then. What was made is
// removed unless it replaced the file.
class ReplacedBook {
public:
    ReplacedBook(const QString& path, const QString& source);
    ~ReplacedBook();
    ReplacedBook(const ReplacedBook&) = delete;
    ReplacedBook& operator=(const ReplacedBook&) = delete;

    const QString& stagingPath() const;
    void replace();

private:
    const std::unique_ptr<files::ReplacedFile> m_file;
};

// Whether `path` is a Paradox table of the earlier release (which
// openPhoneBook refuses to open as a phone book), or the first bytes of a
// file `head` are those of one.
bool isEarlierReleaseTable(const QString& path);
bool looksLikeEarlierReleaseTable(const QByteArray& head);

// Removes the phone book file `path` and the journals beside it (a copy or
// a conversion that failed); what is not there is no error.
void removeBookFile(const QString& path);
// Asks the system to put `path`, a phone book file or its folder, on disk.
void syncToDisk(const QString& path);

} // namespace ardelo
