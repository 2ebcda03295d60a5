#pragma once

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <limits>

namespace ardelo {

// The texts the user reads are written in English where they are raised,
// each once, as UserText::tr("..."), and shown in the user's language:
// translations/ardelo_pt_BR.ts holds the Portuguese of every one of them
// (installTranslations() puts it in place at start-up). A text used in more
// than one place is a function below, so that it is spelled once.
class UserText {
    Q_DECLARE_TR_FUNCTIONS(Ardelo)

public:
    // A count for tr()'s %n, whose n is an int (no phone book comes near
    // its limit; a larger count would show as the limit, never wrap).
    static int numerus(qint64 count) { return int(std::clamp<qint64>(count, 0, std::numeric_limits<int>::max())); }

    // Another user (or program) holds the contact being edited.
    static QString recordLocked() { return tr("Record locked by another user."); }
    // A connection string carrying a password, refused before it can be
    // stored in a link or shown in a message.
    static QString passwordInConnectionString()
    {
        return tr("The connection string holds a password (or the client key's passphrase); give it through "
                  "~/.pgpass, the server's own means or the user's key store instead");
    }
    // The table has no more numbers to give a new contact.
    static QString noMoreContactNumbers() { return tr("No more contact numbers are available"); }
    static QString fieldNotFound(const QString& field) { return tr("Field '%1' not found").arg(field); }
    static QString cannotOpen(const QString& file, const QString& why)
    {
        return tr("Cannot open file \"%1\": %2").arg(file, why);
    }
    static QString notARegularFile(const QString& file)
    {
        return tr("Cannot open file \"%1\": it is not a regular file").arg(file);
    }
    static QString alreadyExists(const QString& file) { return tr("Cannot create \"%1\": the file already exists").arg(file); }
    // A name taken by a folder: "the file already exists" would send the
    // user looking for a file that is not there.
    static QString folderExists(const QString& file)
    {
        return tr("Cannot create \"%1\": it is the name of a folder").arg(file);
    }
    static QString nameTaken(const QString& file, bool byFolder) { return byFolder ? folderExists(file) : alreadyExists(file); }
    static QString cannotCreate(const QString& file, const QString& why) { return tr("Cannot create \"%1\": %2").arg(file, why); }
    static QString cannotReplace(const QString& file, const QString& why) { return tr("Cannot replace \"%1\": %2").arg(file, why); }
    // A file (or a server's schema) without the table of contacts.
    static QString noContactTable(const char* table) { return tr("it has no contact table \"%1\"").arg(QLatin1String(table)); }
    // A server's connection string that cannot be parsed, named without quoting it.
    static QString unreadableAddress() { return tr("(unreadable address)"); }

    // The readers of files to import.
    static QString undecodableText() { return tr("text that cannot be decoded"); }
    static QString lineTooLong(int maxBytes) { return tr("line too long (over %1 bytes)").arg(maxBytes); }
    static QString lineWithoutColon() { return tr("line without ':' inside a card"); }
    static QString paradoxUnreadable(const QString& why) { return tr("the Paradox table cannot be read (%1)").arg(why); }
    static QString damagedSpreadsheet(const QString& where) { return tr("the spreadsheet is damaged (%1)").arg(where); }
    static QString spreadsheetTextTooLong() { return tr("the spreadsheet has a text too long"); }

    // The writers of exports.
    static QString exportNotWritten() { return tr("cannot write the export"); }
    static QString exportNotWritten(const QString& why) { return tr("cannot write the export: %1").arg(why); }
    static QString spreadsheetNotCreated() { return tr("cannot create the spreadsheet"); }

    // The C library's text for an errno value in the user's language: ours
    // for the causes a user meets with files and drives (a C library without
    // the user's locale, or an unset language, speaks English), the
    // library's own for the rest and where Ardelo has no translation.
    static QString systemError(int error);
};

} // namespace ardelo
