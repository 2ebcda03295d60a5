/*
 * Runs the Paradox table reader as a child process and turns the tagged stream on its standard
 * output into contacts, so a table that crashes or hangs the reading code ends that process and
 * not the importing one. The constructor starts the child and reads the header, which fixes where
 * each contact field lies in a record and which decoder its text needs. Each call to next() then
 * takes one record from the pipe until the end mark. Every read goes through readExact() and its
 * buffer, and a stream that breaks the protocol, stops or falls silent ends in childFailed(),
 * which reaps the child and throws.
 */
#include "ParadoxReader.h"

#include "table/ContactFields.h"
#include "ImportError.h"
#include "ParadoxProtocol.h"
#include "engine/UserText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ardelo::io {

namespace {

// Milliseconds of silence allowed on the pipe. The limit applies to each wait for more bytes, not
// to the whole table, so a long import is fine while data keeps coming.
constexpr int kStallMs = 10000;

QString typeName(quint8 type)
{
    switch (type) {
    case paradox::kAlpha: return QStringLiteral("Alpha");
    case paradox::kShort: return QStringLiteral("Short");
    case paradox::kLong: return QStringLiteral("Long");
    case paradox::kAutoInc: return QStringLiteral("AutoInc");
    }
    return QStringLiteral("0x%1").arg(uint(type), 2, 16, QLatin1Char('0'));
}

// Code pages by their number in the header; 3.x tables have none and were
// written under DOS.
QByteArray codecFor(int codePage)
{
    // An unlisted number still yields a name: 1250 becomes "windows-1250" and 852 becomes
    // "IBM852". Whether a decoder exists for it is settled in readHeader(), which refuses the
    // table if not.
    switch (codePage) {
    case 0:
    case 850: return "IBM850";
    case 437: return "IBM437";
    case 860: return "IBM860";
    case 1252: return "windows-1252";
    }
    if (codePage >= 1250 && codePage <= 1258)
        return "windows-" + QByteArray::number(codePage);
    return "IBM" + QByteArray::number(codePage);
}

// The reading process's message (transfer/ParadoxProtocol.h) in the user's
// language: its text translated, the number put in, the cause as the
// library or the system wrote it.
QString helperMessage(const QByteArray& message)
{
    // value() gives an empty array for a part that is absent, so a message without separators is
    // simply its text. With all three parts, "bad block %1", "7" and "read error" become "bad
    // block 7: read error", when no translation is found.
    const QList<QByteArray> parts = message.split(paradox::kMessagePart);
    QString text = QCoreApplication::translate("Ardelo", parts.value(0).constData());
    if (text.contains(QLatin1String("%1")))
        text = text.arg(QString::fromUtf8(parts.value(1)));
    const QByteArray cause = parts.value(2);
    return cause.isEmpty() ? text : text + QStringLiteral(": ") + QString::fromUtf8(cause);
}

// Paradox integers are big-endian with the sign bit flipped; all zero bytes
// are an empty field.
std::optional<qint64> integer(const char* bytes, int length)
{
    // Zero bytes must be caught before the sign bit is flipped, or an empty field would come out
    // as the most negative number. A stored zero is different: it has its top bit set, as in 80 00
    // 00 00.
    bool empty = true;
    for (int i = 0; i < length; ++i)
        empty = empty && bytes[i] == 0;
    if (empty)
        return std::nullopt;
    quint32 value = 0;
    for (int i = 0; i < length; ++i)
        value = (value << 8) | quint8(bytes[i]);
    const int bits = length * 8;
    // Works for lengths 2 and 4, the ones readHeader() admits for the number field. The four bytes
    // 80 00 00 05 give 0x80000005, and flipping the top bit leaves 5; the two bytes 7F FF become
    // 0xFFFF, which the 16-bit cast reads as -1.
    value ^= quint32(1) << (bits - 1);
    if (bits == 16)
        return qint64(qint16(quint16(value)));
    return qint64(qint32(value));
}

} // namespace

QString ParadoxReader::defaultHelper()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ardelo-paradox"));
}

// Returns only once the header has been read and accepted; otherwise throws ImportError. The
// helper must be given as a path, because posix_spawn does not search PATH.
ParadoxReader::ParadoxReader(const QString& path, const QString& label, const QString& helper)
    : m_label(label)
    , m_buffer(64 * 1024)
{
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child, and out of other programs started
    // meanwhile. The copy that dup2 places on descriptor 1 does not inherit the flag, so the child
    // can still write there.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw ImportError(m_label, UserText::tr("cannot read the table: %1").arg(UserText::systemError(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const QByteArray program = QFile::encodeName(helper);
    const QByteArray table = QFile::encodeName(path);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(table.constData()), nullptr};
    const int spawned = posix_spawn(&m_child, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // posix_spawn returns its error number instead of setting errno. By now the parent's write end
    // is closed, without which read() would never report end of file after the child exits.
    if (spawned != 0) {
        ::close(out[0]);
        m_child = -1;
        throw ImportError(m_label, UserText::tr("cannot start the Paradox table reader %1: %2")
                                       .arg(helper, UserText::systemError(spawned)));
    }
    m_fd = out[0];
    // A constructor that throws gets no destructor call, so the child and the pipe have to be
    // released here.
    try {
        readHeader();
    } catch (...) {
        stop();
        throw;
    }
}

ParadoxReader::~ParadoxReader()
{
    stop();
}

// Can be called repeatedly, and after childFailed(), since both members are set to -1 once
// released. The child is killed without asking because it may still be in the middle of the table;
// waitpid then keeps it from staying a zombie.
void ParadoxReader::stop() noexcept
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_child > 0) {
        ::kill(m_child, SIGKILL);
        int status = 0;
        while (::waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
        }
        m_child = -1;
    }
}

double ParadoxReader::progress() const
{
    // An empty table counts as finished, which also avoids dividing by zero.
    return m_recordCount == 0 ? 1.0 : double(m_recordsRead) / double(m_recordCount);
}

// Always throws. The pipe is closed before the wait so that a child blocked writing into a full
// pipe gets an error or SIGPIPE instead of keeping waitpid waiting. A stall is tested before the
// exit status, since the SIGKILL sent for it would otherwise be reported as the reader's own
// crash.
void ParadoxReader::childFailed()
{
    ::close(m_fd);
    m_fd = -1;
    int status = 0;
    while (::waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
    }
    m_child = -1;
    if (m_stalled)
        throw ImportError(m_label, UserText::tr("the Paradox table is damaged: its reader stopped answering"));
    if (WIFSIGNALED(status))
        throw ImportError(m_label, UserText::tr("the Paradox table is damaged: its reader ended with signal %1 (%2)")
                                       .arg(WTERMSIG(status))
                                       .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status)))));
    throw ImportError(m_label, UserText::tr("the Paradox table is damaged: the reading stopped halfway"));
}

// Fills all `size` bytes or throws, however the pipe splits them. The buffer is refilled only when
// used up, so many small reads share one system call; a size of zero reads nothing.
void ParadoxReader::readExact(void* into, size_t size)
{
    auto* out = static_cast<char*>(into);
    while (size > 0) {
        if (m_bufferStart == m_bufferEnd) {
            // A reader that sends nothing for this long is stuck in a
            // damaged table.
            pollfd ready{m_fd, POLLIN, 0};
            int polled;
            do
                polled = ::poll(&ready, 1, kStallMs);
            while (polled < 0 && errno == EINTR);
            // After the kill, the read below normally meets end of file and goes on to
            // childFailed(), where m_stalled selects the message.
            if (polled == 0) {
                ::kill(m_child, SIGKILL);
                m_stalled = true;
            }
            ssize_t got;
            do
                got = ::read(m_fd, m_buffer.data(), m_buffer.size());
            while (got < 0 && errno == EINTR);
            if (got <= 0)
                childFailed();
            m_bufferStart = 0;
            m_bufferEnd = size_t(got);
        }
        const size_t take = std::min(size, m_bufferEnd - m_bufferStart);
        std::memcpy(out, m_buffer.data() + m_bufferStart, take);
        m_bufferStart += take;
        out += take;
        size -= take;
    }
}

quint32 ParadoxReader::readU32()
{
    quint32 value = 0;
    readExact(&value, sizeof value);
    return value;
}

void ParadoxReader::readHeader()
{
    char tag = 0;
    readExact(&tag, 1);
    if (tag == paradox::kError) {
        // An overlong error message is cut to the limit rather than rejected, so its beginning
        // still reaches the user.
        const quint32 length = std::min(readU32(), paradox::kMaxChunk);
        QByteArray message(qsizetype(length), Qt::Uninitialized);
        readExact(message.data(), length);
        throw ImportError(m_label, UserText::paradoxUnreadable(helperMessage(message)));
    }
    if (tag != paradox::kHeader)
        childFailed();
    m_fileVersion = int(readU32());
    qint32 codePage = 0;
    readExact(&codePage, sizeof codePage);
    m_codePage = codePage;
    m_encrypted = readU32() != 0;
    const quint32 fieldCount = readU32();
    m_recordCount = readU32();
    // This bound, with the limit on each length below, keeps the sum of offsets within an int: 255
    // times 1048576 is 267386880.
    if (fieldCount > 255)
        childFailed();
    int offset = 0;
    for (quint32 i = 0; i < fieldCount; ++i) {
        quint8 type = 0;
        readExact(&type, 1);
        const quint32 length = readU32();
        const quint32 nameLength = readU32();
        if (nameLength > paradox::kMaxChunk || length > paradox::kMaxChunk)
            childFailed();
        QByteArray name(qsizetype(nameLength), Qt::Uninitialized);
        readExact(name.data(), nameLength);
        // Columns are matched by name without regard to case, so their order in the table is free
        // and extra ones are ignored; of two with the same name the first wins. The offset
        // advances for unmatched columns too: after fields of 4 and 50 bytes the next starts at
        // 54.
        for (int field = 0; field < kContactFieldCount; ++field)
            if (m_fields[field].offset < 0 && name.compare(kContactFields[field].name, Qt::CaseInsensitive) == 0)
                m_fields[field] = Binding{offset, int(length), type};
        offset += int(length);
    }
    for (int field = 0; field < kContactFieldCount; ++field) {
        const Binding& binding = m_fields[field];
        const QString name = QLatin1String(kContactFields[field].name);
        if (binding.offset < 0)
            throw ImportError(m_label, UserText::tr("not a phone book: the field '%1' is missing").arg(name));
        // Field 0 is the contact's number and must have a width integer() can decode; the others
        // must be text.
        const bool accepted = field == 0
            ? ((binding.type == paradox::kAutoInc || binding.type == paradox::kLong) && binding.length == 4)
                || (binding.type == paradox::kShort && binding.length == 2)
            : binding.type == paradox::kAlpha;
        if (!accepted)
            throw ImportError(m_label, UserText::tr("not a phone book: the field '%1' is of type %2")
                                           .arg(name, typeName(binding.type)));
    }
    m_decoder = std::make_unique<QStringDecoder>(codecFor(m_codePage).constData());
    if (!m_decoder->isValid())
        throw ImportError(m_label, UserText::tr("the table's code page %1 is not known").arg(m_codePage));
}

// Text ends at the first zero byte, or fills the whole field when there is none. The caller must
// have checked that the field lies inside the record.
QString ParadoxReader::text(const QByteArray& record, const Binding& binding)
{
    const char* begin = record.constData() + binding.offset;
    const char* end = static_cast<const char*>(std::memchr(begin, 0, size_t(binding.length)));
    const qsizetype length = end == nullptr ? binding.length : end - begin;
    return QString(m_decoder->decode(QByteArrayView(begin, length))).trimmed();
}

// Returns false at the end mark, and on later calls without touching the pipe again. The contact
// is cleared first, so nothing of the previous one remains.
bool ParadoxReader::next(SourceContact& contact)
{
    contact.clear();
    if (m_done)
        return false;
    char tag = 0;
    readExact(&tag, 1);
    if (tag == paradox::kEnd) {
        m_done = true;
        return false;
    }
    if (tag == paradox::kError) {
        const quint32 length = std::min(readU32(), paradox::kMaxChunk);
        QByteArray message(qsizetype(length), Qt::Uninitialized);
        readExact(message.data(), length);
        // The record being waited for is the one after those already read, hence the added one.
        throw ImportError(m_label, qint64(m_recordsRead) + 1,
                          UserText::paradoxUnreadable(helperMessage(message)));
    }
    if (tag != paradox::kRecord)
        childFailed();
    const quint32 length = readU32();
    if (length > paradox::kMaxChunk)
        childFailed();
    QByteArray record(qsizetype(length), Qt::Uninitialized);
    readExact(record.data(), length);
    // Offsets come from the header but the length from this record, so each field is checked
    // against it before integer() and text() read at those offsets.
    for (const Binding& binding : m_fields)
        if (binding.offset + binding.length > int(length))
            childFailed();
    ++m_recordsRead;
    // A table has no text lines, so the record's position, counted from 1, stands in for one.
    contact.line = m_recordsRead;
    contact.id = integer(record.constData() + m_fields[0].offset, m_fields[0].length);
    contact.name = text(record, m_fields[1]);
    // Empty columns add nothing, so each list holds at most one value and never a blank one.
    auto add = [&](QStringList& list, const Binding& binding) {
        const QString value = text(record, binding);
        if (!value.isEmpty())
            list.append(value);
    };
    add(contact.homePhones, m_fields[2]);
    add(contact.workPhones, m_fields[3]);
    add(contact.cellPhones, m_fields[4]);
    add(contact.emails, m_fields[5]);
    return true;
}

} // namespace ardelo::io
