/*
 * Gives the robustness tests their system calls, raw SQLite access and phone books to work on. A
 * book is made through the schema and ContactTable, then read back over a separate SQLite
 * connection, so a test can compare what the table reports with what is stored. Folder snapshots
 * taken before and after a step are compared entry by entry. Child owns a process and its pipes,
 * and reads its output through one buffer that fill() feeds.
 */
#include "Support.h"

#include "SharedTemp.h"

#include "table/ContactTable.h"
#include "engine/Error.h"
#include "table/Field.h"
#include "sqlite/Schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace robust {

// --- folders -------------------------------------------------------------

// Where the other local users a test runs the program as can reach it,
// also under a private TMPDIR.
TempFolder::TempFolder()
    : m_dir(ardelo::test::sharedTempPattern(QStringLiteral("ardelo-robust")))
{
    // QTemporaryDir does not throw, so without this check a test would go on with an unusable
    // path.
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder()
{
    // A test may leave folders without write or search permission behind.
    QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700);
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next());
        struct stat st {};
        // lstat looks at a link itself, so a link to a folder fails the test here. chmod follows
        // links and would otherwise change a folder outside this one.
        if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            ::chmod(path.constData(), 0700);
    }
}

FolderSnapshot snapshotFolder(const QString& folder)
{
    FolderSnapshot snapshot;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st {};
        // An entry that vanished since the listing is left out rather than recorded as zeros.
        if (::lstat(path.constData(), &st) != 0)
            continue;
        EntryState entry;
        entry.isDir = S_ISDIR(st.st_mode);
        entry.size = st.st_size;
        // Seconds and nanoseconds in one number: 5 s and 20 ns give 5000000020, so two writes
        // within one second can still be told apart.
        entry.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        entry.mode = st.st_mode;
        if (S_ISREG(st.st_mode)) {
            // Read with plain POSIX calls: the tests may run while modes bind.
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (fd >= 0) {
                char buffer[65536];
                ssize_t n;
                while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
                    hash.addData(QByteArrayView(buffer, n));
                ::close(fd);
            }
            entry.sha256 = hash.result();
        }
        snapshot[name] = entry;
    }
    return snapshot;
}

// The first pass finds vanished and changed entries, the second the new ones. A file rewritten
// with the same 5 bytes gives "banco.db changed (size 5 -> 5, mtime); ".
std::string describeChanges(const FolderSnapshot& before, const FolderSnapshot& after)
{
    std::ostringstream out;
    for (const auto& [name, entry] : before) {
        const auto found = after.find(name);
        if (found == after.end())
            out << name.toStdString() << " vanished; ";
        else if (!(found->second == entry))
            out << name.toStdString() << " changed (size " << entry.size << " -> " << found->second.size
                << (entry.sha256 != found->second.sha256 ? ", contents" : "")
                << (entry.mtimeNs != found->second.mtimeNs ? ", mtime" : "")
                << (entry.mode != found->second.mode ? ", mode" : "") << "); ";
    }
    for (const auto& [name, entry] : after)
        if (!before.count(name))
            out << name.toStdString() << " appeared (" << entry.size << " bytes); ";
    return out.str();
}

// --- SQL -------------------------------------------------------------------

std::ostream& operator<<(std::ostream& out, const Contact& c)
{
    return out << "{" << c.id << ", \"" << c.nome.toStdString() << "\", \"" << c.telefone.toStdString()
               << "\", \"" << c.telefoneComercial.toStdString() << "\", \"" << c.celular.toStdString()
               << "\", \"" << c.email.toStdString() << "\"}";
}

Sql::Sql(const QString& path, int flags)
{
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open still yields a handle unless memory ran out, hence the two sources of
        // text. The text belongs to the handle, so it is copied before the close, and the close
        // happens here because no destructor runs after a throwing constructor.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        throw std::runtime_error("open " + path.toStdString() + ": " + message);
    }
    sqlite3_busy_timeout(m_db, 5000);
}

Sql::~Sql()
{
    // Statements prepared through handle() must be finalized by now, as sqlite3_close refuses a
    // connection that still has some.
    sqlite3_close(m_db);
}

void Sql::exec(const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(sql + ": " + message);
    }
}

// Steps once, so further rows are ignored. An SQL NULL and a missing row both come back as "".
std::string Sql::scalar(const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(m_db));
    std::string value;
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        value = text ? reinterpret_cast<const char*>(text) : "";
    }
    // The column text dies with the statement, so value holds a copy by now. The step is judged
    // only afterwards, which releases the statement on the error path too.
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(m_db));
    return value;
}

std::string integrityCheck(const QString& path)
{
    try {
        // Errors come back as text, so a test that expects "ok" shows the reason when it fails.
        // Without the create flag a missing file is an error and is not made.
        Sql sql(path, SQLITE_OPEN_READWRITE);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(sql.handle(), "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK)
            return sqlite3_errmsg(sql.handle());
        std::string result;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            if (!result.empty())
                result += "; ";
            result += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
        return result;
    } catch (const std::exception& error) {
        return error.what();
    }
}

std::vector<Contact> readContacts(const QString& path)
{
    Sql sql(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* statement = nullptr;
    const char* query = "SELECT ID, Nome, Telefone, TelefoneComercial, Celular, Email FROM Contatos ORDER BY ID";
    if (sqlite3_prepare_v2(sql.handle(), query, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(sql.handle()));
    // SQLite's pointer lasts only until the next step, so the value is copied; NULL becomes a null
    // QString.
    auto text = [statement](int column) {
        const auto* value = sqlite3_column_text(statement, column);
        return value ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QString();
    };
    std::vector<Contact> contacts;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        contacts.push_back({sqlite3_column_int64(statement, 0), text(1), text(2), text(3), text(4), text(5)});
    sqlite3_finalize(statement);
    // The loop also ends on an error, so a list cut short is raised instead of returned.
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(sql.handle()));
    return contacts;
}

// --- the store --------------------------------------------------------------

namespace {
// Field 0 is the ID and is left alone; 1 to 5 follow the order in which currentContact() reads
// them.
void putValues(ardelo::ContactTable& table, const Contact& contact)
{
    table.field(1).setText(contact.nome);
    table.field(2).setText(contact.telefone);
    table.field(3).setText(contact.telefoneComercial);
    table.field(4).setText(contact.celular);
    table.field(5).setText(contact.email);
}
} // namespace

void makePhoneBook(const QString& path, const std::vector<Contact>& contacts)
{
    ardelo::schema::createPhoneBook(path);
    if (contacts.empty())
        return;
    ardelo::ContactTable table;
    // The name leads the table's error messages, as in "Table1: Field 'Email' not found".
    table.setObjectName(QStringLiteral("Table1"));
    table.setFilePath(path);
    table.open();
    for (const Contact& contact : contacts)
        appendContact(table, contact);
    table.close();
}

qint64 appendContact(ardelo::ContactTable& table, const Contact& contact)
{
    table.AppendBlank();
    putValues(table, contact);
    table.WritePending();
    // Read after the write, when the record has its ID; contact.id plays no part.
    return table.field(0).text().toLongLong();
}

Contact currentContact(const ardelo::ContactTable& table)
{
    return {table.field(0).text().toLongLong(), table.field(1).text(), table.field(2).text(),
            table.field(3).text(), table.field(4).text(), table.field(5).text()};
}

void moveToName(ardelo::ContactTable& table, const QString& nome)
{
    // The search accepts prefixes, so "Ana" may land on "Ana Maria"; the exact comparison turns
    // that into an error.
    if (!table.FindNamePrefix(QStringLiteral("Nome"), nome) || table.field(1).text() != nome)
        throw std::runtime_error("no contact named " + nome.toStdString());
}

// --- child processes ---------------------------------------------------------

Child::Child(const std::string& program, const std::vector<std::string>& arguments)
{
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC closes the raw pipe ends in this child and in later ones, while the copies dup2
    // makes on 0 and 1 stay open. Otherwise the child would hold the write end of its own input
    // and never see it end.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // PATH is not searched, so program must be a path. The error is the return value, not errno.
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The child's ends are closed next: a write end left open here would keep m_out from ever
    // reporting the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_in = toChild[1];
    m_out = fromChild[0];
    if (rc != 0) {
        ::close(m_in);
        ::close(m_out);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    }
}

Child::~Child()
{
    // After wait() the pid may belong to another process, so the signal goes out only while the
    // child is unreaped.
    if (!m_reaped) {
        ::kill(m_pid, SIGKILL);
        wait();
    }
    ::close(m_in);
    ::close(m_out);
}

// Reads at most once and returns true only if bytes arrived. On false, m_eof tells the end of the
// output from a timeout.
bool Child::fill(std::chrono::milliseconds timeout)
{
    if (m_eof)
        return false;
    pollfd entry{m_out, POLLIN, 0};
    const int ready = ::poll(&entry, 1, int(timeout.count()));
    if (ready <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = ::read(m_out, buffer, sizeof buffer);
    if (n <= 0) {
        m_eof = true;
        return false;
    }
    m_buffer.append(buffer, size_t(n));
    return true;
}

std::optional<std::string> Child::readLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The buffer is searched before the clock is read, so a zero timeout still returns lines
        // already received. From "ok\nnex" it returns "ok" and keeps "nex" until the rest arrives.
        const auto end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Checked before fill(), since a negative timeout would make poll wait without limit.
        if (left.count() <= 0 || m_eof)
            return std::nullopt;
        fill(left);
    }
}

std::vector<std::string> Child::drainLines()
{
    // Only the end of the output stops this loop, not 30 quiet seconds, so the child must be
    // killed or about to finish.
    while (!m_eof)
        fill(std::chrono::seconds(30));
    std::vector<std::string> lines;
    while (auto line = readLine(std::chrono::milliseconds(0)))
        lines.push_back(*line);
    m_buffer.clear();
    return lines;
}

void Child::writeLine(const std::string& line)
{
    const std::string text = line + "\n";
    size_t done = 0;
    // A pipe may take part of the text: if 4 of 10 bytes go through, the next write starts at 4
    // with 6 left.
    while (done < text.size()) {
        const ssize_t n = ::write(m_in, text.data() + done, text.size() - done);
        if (n <= 0)
            throw std::runtime_error("child gone");
        done += size_t(n);
    }
}

std::string Child::ask(const std::string& line, std::chrono::milliseconds timeout)
{
    // The next unread line counts as the answer, so earlier output must have been read before.
    writeLine(line);
    const auto answer = readLine(timeout);
    if (!answer)
        throw std::runtime_error("no answer to \"" + line + "\"");
    return *answer;
}

// Does not reap: the pid stays reserved until wait(), and output already in the pipe can still be
// drained.
void Child::kill9()
{
    ::kill(m_pid, SIGKILL);
}

int Child::wait()
{
    int status = 0;
    // A signal can interrupt waitpid before the child is collected, so that case is tried again.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
    return status;
}

// --- limits ---------------------------------------------------

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit changes. The hard one stays, so the destructor can raise the soft limit
    // again without privileges.
    m_soft = limit.rlim_cur;
    // SIGXFSZ ends the process by default, so it is ignored before the limit takes hold; writes
    // then fail with EFBIG.
    m_previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("cannot limit file sizes");
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_soft;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, m_previousHandler);
}

// --- local users ------------------------------------------------------------

bool runQuietly(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is false for a program that did not start as well as for one still running
    // after 60 s. The exit code means something only after a normal exit.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The random part is padded to six hex digits: 42 with the tag "a" gives "ardelo-test-00002a-a".
LocalUser::LocalUser(const char* tag)
    : m_name(QStringLiteral("ardelo-test-%1-%2")
                 .arg(QRandomGenerator::global()->generate() % 0xFFFFFF, 6, 16, QLatin1Char('0'))
                 .arg(QLatin1String(tag)))
{
    if (::geteuid() != 0
        || !runQuietly(QStringLiteral("/usr/sbin/useradd"), {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                                             QStringLiteral("--user-group"), QStringLiteral("--shell"),
                                                             QStringLiteral("/usr/sbin/nologin"), m_name}))
        return;
    // Set before the lookup, so the destructor removes the account even if getpwnam finds nothing;
    // made() is then false because m_uid stays 0.
    m_made = true;
    if (const passwd* entry = ::getpwnam(m_name.toLocal8Bit().constData())) {
        m_uid = entry->pw_uid;
        m_gid = entry->pw_gid;
    }
}

LocalUser::~LocalUser()
{
    if (m_made)
        runQuietly(QStringLiteral("/usr/sbin/userdel"), {m_name});
}

// Check made() first: with m_uid still 0 these arguments would mean root. The last one drops the
// supplementary groups of the calling process.
std::vector<std::string> LocalUser::asThisUser() const
{
    return {"--reuid=" + std::to_string(m_uid), "--regid=" + std::to_string(m_gid), "--clear-groups"};
}

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> parts;
    std::istringstream in(line);
    std::string part;
    // Empty fields between tabs are kept, but not one after the last tab: "a\t\tb" gives three
    // parts, "a\t" one, an empty line none.
    while (std::getline(in, part, '\t'))
        parts.push_back(part);
    return parts;
}

} // namespace robust
