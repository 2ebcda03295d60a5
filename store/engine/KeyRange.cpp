/*
 * Finds where a prefix search must stop, working on whole code points from the last one back.
 */
#include "KeyRange.h"

#include <QString>

namespace ardelo {

std::optional<QByteArray> prefixUpperBound(const QByteArray& prefix)
{
    std::u32string codePoints = QString::fromUtf8(prefix).toStdU32String();
    while (!codePoints.empty()) {
        char32_t& last = codePoints.back();
        if (last < 0x10FFFF) {
            last = last == 0xD7FF ? char32_t(0xE000) : last + 1;
            return QString::fromStdU32String(codePoints).toUtf8();
        }
        codePoints.pop_back();
    }
    // An empty prefix ends here too, since every text begins with it.
    return std::nullopt;
}

} // namespace ardelo
