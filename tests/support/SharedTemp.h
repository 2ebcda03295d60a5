#pragma once

// Temporary folders that another local user can reach: the unprivileged
// user a test runs a reader as, the `postgres` user that runs the test
// server. The temporary folder itself when others may pass through it and
// every folder above it; else /tmp, since a private TMPDIR (mode 0700, as
// job runners give each job) keeps every other user out.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace ardelo::test {

inline QString folderOtherUsersReach()
{
    const QString temp = QDir::tempPath();
    for (QString folder = QDir::cleanPath(temp); !folder.isEmpty(); folder = folder.section(QLatin1Char('/'), 0, -2)) {
        struct stat status {};
        if (::stat(QFile::encodeName(folder).constData(), &status) != 0 || (status.st_mode & S_IXOTH) == 0)
            return QStringLiteral("/tmp");
    }
    return temp;
}

// A pattern for QTemporaryDir under that folder.
inline QString sharedTempPattern(const QString& name)
{
    return folderOtherUsersReach() + QLatin1Char('/') + name + QStringLiteral("-XXXXXX");
}

} // namespace ardelo::test
