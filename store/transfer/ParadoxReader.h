#pragma once

// Reads the contacts of a Paradox table (the earlier release's banco.db,
// versions 3.0 to 7.0) through the ardelo-paradox process: pxlib runs there,
// so that a table that crashes it cannot take this process down. The six
// fields are bound by name ignoring case; texts are decoded from the code page
// in the table's header; integers from their raw bytes.

#include "table/ContactFields.h"
#include "SourceContact.h"

#include <QString>
#include <QStringDecoder>

#include <sys/types.h>

#include <memory>
#include <vector>

namespace ardelo::io {

class ParadoxReader : public ContactReader {
public:
    // `helper` is the path of the ardelo-paradox program.
    ParadoxReader(const QString& path, const QString& label, const QString& helper);
    ~ParadoxReader() override;
    ParadoxReader(const ParadoxReader&) = delete;
    ParadoxReader& operator=(const ParadoxReader&) = delete;

    bool next(SourceContact& contact) override;
    double progress() const override;

    int fileVersion() const { return m_fileVersion; }
    int codePage() const { return m_codePage; }
    bool encrypted() const { return m_encrypted; }

    // The helper beside the running program.
    static QString defaultHelper();

private:
    struct Binding {
        int offset = -1;
        int length = 0;
        quint8 type = 0;
    };

    void stop() noexcept;
    void readExact(void* into, size_t size);
    quint32 readU32();
    [[noreturn]] void childFailed();
    void readHeader();
    QString text(const QByteArray& record, const Binding& binding);

    QString m_label;
    pid_t m_child = -1;
    int m_fd = -1;
    std::vector<char> m_buffer;
    size_t m_bufferStart = 0;
    size_t m_bufferEnd = 0;

    int m_fileVersion = 0;
    int m_codePage = 0;
    bool m_encrypted = false;
    quint32 m_recordCount = 0;
    quint32 m_recordsRead = 0;
    bool m_done = false;
    bool m_stalled = false;
    Binding m_fields[kContactFieldCount];
    std::unique_ptr<QStringDecoder> m_decoder;
};

} // namespace ardelo::io
