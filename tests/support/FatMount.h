/*
 * Gives a test a folder on a FAT file system for as long as the object lives. The constructor
 * formats an image in a temporary folder and tries to mount it, keeping either the matching
 * unmount command or a reason to skip; the destructor runs the command if there is one. Failure is
 * reported only through skipReason, so check it before using path.
 */
#pragma once

// A FAT file system (no file modes, no hard links) in an image file, mounted
// by the kernel when it can mount vfat, else through fusefat; unmounted at
// the end, also when the test fails.
//
//   ardelo::test::FatMount fat;
//   if (!fat.skipReason().empty())
//       GTEST_SKIP() << fat.skipReason();
//   ... fat.path() ...

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <utility>

namespace ardelo::test {

class FatMount {
public:
    FatMount()
    {
        // Given folders replace the search of PATH, which for ordinary users often lacks the sbin
        // folders.
        const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (mkfs.isEmpty()) {
            m_skip = "mkfs.vfat is missing (package dosfstools)";
            return;
        }
        const QString image = m_folder.filePath(QStringLiteral("fat.img"));
        QDir().mkpath(path());
        QFile file(image);
        // The file gets its full 32 MiB first, because mkfs.vfat takes the size of the file system
        // from the image.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(32 * 1024 * 1024) || QProcess::execute(mkfs, {image}) != 0) {
            m_skip = "cannot make a FAT image";
            return;
        }
        file.close();
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), QStringLiteral("-t"),
                                                        QStringLiteral("vfat"), image, path()}) == 0) {
            m_unmount = {QStringLiteral("umount"), {QStringLiteral("-l"), path()}};
            return;
        }
        const QString fusefat = QStandardPaths::findExecutable(QStringLiteral("fusefat"));
        if (!fusefat.isEmpty() && QProcess::execute(fusefat, {QStringLiteral("-o"), QStringLiteral("rw+"), image, path()}) == 0) {
            m_unmount = {QStringLiteral("fusermount"), {QStringLiteral("-u"), QStringLiteral("-z"), path()}};
            return;
        }
        m_skip = "neither the kernel (vfat) nor fusefat can mount a FAT image here";
    }
    ~FatMount()
    {
        if (!m_unmount.first.isEmpty())
            QProcess::execute(m_unmount.first, m_unmount.second);
    }
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    const std::string& skipReason() const { return m_skip; }
    QString path() const { return m_folder.filePath(QStringLiteral("fat")); }

private:
    // Removed after the destructor's body has run, so the unmount comes before the folder is
    // deleted.
    QTemporaryDir m_folder;
    std::pair<QString, QStringList> m_unmount;
    std::string m_skip;
};

} // namespace ardelo::test
