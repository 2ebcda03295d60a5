// Record locks between programs that do not share a /dev/shm (containers,
// Flatpak, a mount namespace of their own), and against another local user
// who plants files where an earlier release kept its lock file: every
// program on a phone book meets the others' locks, and nobody who may not
// write the book can make it read-only.

#include "Support.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;
using robust::Child;

TEST(RecordLocks, MetByAProgramWithItsOwnDevShmWhateverAnotherUserPlantedThere)
{
    if (!robust::runQuietly(QStringLiteral("/usr/bin/unshare"), {QStringLiteral("--mount"), QStringLiteral("/bin/true")}))
        GTEST_SKIP() << "cannot start a program in a mount namespace of its own here (unshare -m)";
    robust::LocalUser other("l");
    if (!other.made())
        GTEST_SKIP() << "cannot make a local user here (useradd, as root)";
    robust::TempFolder folder;
    const QString path = folder.file(QStringLiteral("banco.db"));
    robust::makePhoneBook(path, {{0, "Ana", "1000"}, {0, "Bruno", "2000"}});
    const std::string owner = std::to_string(::geteuid());
    const std::string asOther = "setpriv --reuid=" + std::to_string(other.uid()) + " --regid=" + std::to_string(other.uid())
        + " --clear-groups /bin/sh -c ";
    struct Case {
        const char* what;
        std::string plant;  // run in the program's own /dev/shm before it starts
    };
    const std::vector<Case> cases = {
        {"nothing planted", ":"},
        {"a file only that user may open", asOther + "'umask 077; : > /dev/shm/ardelo-record-locks-" + owner + "'"},
        {"a FIFO", asOther + "'mkfifo -m 600 /dev/shm/ardelo-record-locks-" + owner + "'"},
        {"a folder", asOther + "'mkdir -m 700 /dev/shm/ardelo-record-locks-" + owner + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Child holder(ARDELO_PEER, {path.toStdString()});
        ASSERT_EQ(holder.ask("open"), "ok");
        ASSERT_EQ(holder.ask("goto\tAna").substr(0, 3), "ok\t");
        ASSERT_EQ(holder.ask("edit"), "ok\tEditing");

        // Its own empty /dev/shm, the other user's file in it, and file
        // modes that bind (as for any user but root).
        Child other(
            "/usr/bin/unshare",
            {"--mount", "--fork", "--kill-child", "/bin/sh", "-c",
             "mount -t tmpfs -o mode=1777 tmpfs /dev/shm && " + c.plant
                 + " && exec setpriv --bounding-set=-dac_override,-dac_read_search \"$0\" \"$@\"",
             ARDELO_PEER, path.toStdString()});
        ASSERT_EQ(other.ask("open", 60s), "ok");
        ASSERT_EQ(other.ask("goto\tAna").substr(0, 3), "ok\t");
        EXPECT_NE(other.ask("edit").find("locked"), std::string::npos) << "two programs edit one contact at once";
        ASSERT_EQ(other.ask("goto\tBruno").substr(0, 3), "ok\t");
        EXPECT_EQ(other.ask("edit"), "ok\tEditing") << "the phone book was made read-only";
        EXPECT_EQ(other.ask("discard"), "ok\tBrowsing");
        ASSERT_EQ(holder.ask("discard"), "ok\tBrowsing");
        ASSERT_EQ(other.ask("goto\tAna").substr(0, 3), "ok\t");
        EXPECT_EQ(other.ask("edit"), "ok\tEditing") << "still locked once let go";
        // Let go before the next case's holder starts: a program ended by
        // its namespace's end drops its locks only some time later.
        EXPECT_EQ(other.ask("discard"), "ok\tBrowsing");
    }
}
