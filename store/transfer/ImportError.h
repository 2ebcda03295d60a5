#pragma once

#include "engine/Error.h"

namespace ardelo::io {

// A file that cannot be read as contacts: the message names the file and,
// when there is one, the line (or record) where reading stopped.
class ImportError : public Error {
public:
    ImportError(const QString& file, qint64 line, const QString& what);
    ImportError(const QString& file, const QString& what);
    const char* kind() const noexcept override { return "ImportError"; }
};

} // namespace ardelo::io
