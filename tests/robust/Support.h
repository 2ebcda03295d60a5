#pragma once
// Helpers shared by the robustness tests: scratch folders, snapshots of what
// is on disk, a raw SQLite view of a phone book (independent of the store),
// child processes driven through pipes and a way to make file modes bind
// even when the tests run as root.

#include "FileModesBind.h"

#include <QByteArray>
#include <QFile>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace ardelo {
class ContactTable;
}

namespace robust {

// A fresh folder, removed with all it holds at the end (modes are reset
// first so that a read-only test folder can go too).
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// A small tmpfs on a fresh folder, gone at the end, also when the test fails.
class SmallDisk {
public:
    SmallDisk()
    {
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", 0, "size=48m") == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
    }
    bool isMounted() const { return m_mounted; }
    QString file(const QString& name) const { return m_folder.file(name); }

    // Fills the disk, then frees `spare` bytes again: room for the log's
    // index and a little log, not for a batch of the repair.
    bool fill(off_t spare)
    {
        const QByteArray filler = QFile::encodeName(file(QStringLiteral("filler")));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const std::string block(1 << 16, 'x');
        off_t written = 0;
        for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;)
            written += n;
        const bool done = written > spare && ::ftruncate(fd, written - spare) == 0;
        ::close(fd);
        return done;
    }
    void empty() { QFile::remove(file(QStringLiteral("filler"))); }
    QString path() const { return m_folder.path(); }

private:
    TempFolder m_folder;
    bool m_mounted = false;
};


// What one directory entry looks like: enough to tell whether anything
// touched it.
struct EntryState {
    bool isDir = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    mode_t mode = 0;
    QByteArray sha256;  // of the contents; empty for folders

    bool operator==(const EntryState&) const = default;
};
using FolderSnapshot = std::map<QString, EntryState>;

// The entries of `folder` (not recursive).
// Works in `folder` for its lifetime, as the program works in the folder it
// was started from; the previous current folder comes back after.
class CurrentFolder {
public:
    explicit CurrentFolder(const QString& folder) : m_previous(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~CurrentFolder() { QDir::setCurrent(m_previous); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    QString m_previous;
};

// The fields of one line of a child process's report, split at tabs.
std::vector<std::string> splitTabs(const std::string& line);

FolderSnapshot snapshotFolder(const QString& folder);
// Human-readable list of what differs ("" when nothing does).
std::string describeChanges(const FolderSnapshot& before, const FolderSnapshot& after);

// One contact as stored.
struct Contact {
    qint64 id = 0;
    QString nome{}, telefone{}, telefoneComercial{}, celular{}, email{};
    bool operator==(const Contact&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Contact& contact);

// A plain SQLite connection, for looking at files from outside the store.
class Sql {
public:
    // Opens `path` with the given sqlite3_open_v2 flags; raises std::runtime_error.
    explicit Sql(const QString& path, int flags = 0x00000002 /* SQLITE_OPEN_READWRITE */);
    ~Sql();
    Sql(const Sql&) = delete;
    Sql& operator=(const Sql&) = delete;

    // Runs statements; raises std::runtime_error with SQLite's message.
    void exec(const std::string& sql);
    // First column of the first row as text ("" when no row); raises.
    std::string scalar(const std::string& sql);
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// "ok", or what SQLite's integrity check found.
std::string integrityCheck(const QString& path);
// Every stored contact, by ID, read with plain SQL.
std::vector<Contact> readContacts(const QString& path);

// Creates a phone book at `path` through the schema and stores `contacts`
// (their IDs are ignored) through a ContactTable.
void makePhoneBook(const QString& path, const std::vector<Contact>& contacts = {});
// Appends one contact through the table and writes it; returns its new ID.
qint64 appendContact(ardelo::ContactTable& table, const Contact& contact);
// The current record of an open table.
Contact currentContact(const ardelo::ContactTable& table);
// Makes the contact named exactly `nome` current (by a name search).
void moveToName(ardelo::ContactTable& table, const QString& nome);

// A child process with its stdin and stdout on pipes; killed with SIGKILL
// and reaped when it goes out of scope.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& arguments);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    // The next complete line of its output, without the line break; nothing
    // when the timeout passes or the output ends first.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Every complete line already written or still to come until the output
    // closes (after a kill); a cut-off last line is dropped.
    std::vector<std::string> drainLines();
    void writeLine(const std::string& line);
    // Sends a line and waits for the one-line answer.
    std::string ask(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void kill9();
    // Waits for the end; the wait status.
    int wait();

private:
    bool fill(std::chrono::milliseconds timeout);
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    bool m_eof = false;
    bool m_reaped = false;
};

// File modes that bind for root too (one helper for every test).
using FileModesBind = ardelo::test::FileModesBind;

// While alive, files this process writes may not grow beyond `bytes`
// (RLIMIT_FSIZE; SIGXFSZ ignored): writes past it fail the way they fail on
// a full disk. The previous limit comes back at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long m_soft = 0;
    void (*m_previousHandler)(int) = nullptr;
};

// Runs a program to its end (at most a minute); whether it exited with 0.
bool runQuietly(const QString& program, const QStringList& arguments);

// A local user made for the test ("ardelo-test-<random>-<tag>", with a
// group of its own), removed at its end. made() is false where users
// cannot be made (not root, no useradd).
class LocalUser {
public:
    explicit LocalUser(const char* tag);
    ~LocalUser();
    LocalUser(const LocalUser&) = delete;
    LocalUser& operator=(const LocalUser&) = delete;
    bool made() const { return m_made && m_uid != 0; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }
    const QString& name() const { return m_name; }
    // setpriv's arguments that run a program as this user.
    std::vector<std::string> asThisUser() const;

private:
    QString m_name;
    bool m_made = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

} // namespace robust
