#pragma once

#include <QCoreApplication>
#include <QString>

namespace ardelo {

// The texts the user reads are written in English where they are raised,
// each once, as UserText::tr("..."), and shown in the user's language:
// translations/ardelo_pt_BR.ts holds the Portuguese of every one of them
// (installTranslations() puts it in place at start-up). A text used in more
// than one place is a function below, so that it is spelled once.
class UserText {
    Q_DECLARE_TR_FUNCTIONS(Ardelo)

public:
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
    // The C library's text for an errno value in the user's language: ours
    // for the causes a user meets with files and drives (a C library without
    // the user's locale, or an unset language, speaks English), the
    // library's own for the rest and where Ardelo has no translation.
    static QString systemError(int error);
};

} // namespace ardelo
