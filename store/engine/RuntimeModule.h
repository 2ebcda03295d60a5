#pragma once

#include <QMutex>
#include <QString>

namespace ardelo {

// A shared library of the program's own, loaded on first use from the
// program's folder (or from a path a test chooses) and never unloaded:
// what it hands out lives in its code.
class RuntimeModule {
public:
    explicit RuntimeModule(const char* fileName) : m_fileName(fileName) {}
    RuntimeModule(const RuntimeModule&) = delete;
    RuntimeModule& operator=(const RuntimeModule&) = delete;

    void setPath(const QString& path);

    struct Entry {
        void* address = nullptr;  // null when it cannot be had
        QString path;             // the module's file
        QString why;              // the loader's cause, when null
    };
    // The entry `symbol`, loading the module the first time.
    Entry entry(const char* symbol);

private:
    const char* const m_fileName;
    QMutex m_mutex;
    QString m_path;  // chosen by setPath(), else beside the program
    void* m_handle = nullptr;
};

} // namespace ardelo
