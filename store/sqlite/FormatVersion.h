#pragma once

// The phone book's format version: PRAGMA user_version of a file, a row of
// "ContatosFormato" on a server. A file made before the version was stamped
// holds 0 and is version 1's format.

#include <QString>

#include <functional>
#include <vector>

namespace ardelo::sqlite {
class Connection;
}

namespace ardelo::schema {

inline constexpr int kFormatVersion = 1;

// One step of the format: what turns a file of version `to` - 1 into `to`.
struct FormatStep {
    int to;
    std::function<void(sqlite::Connection&)> run;
};

// Today's steps, oldest first.
const std::vector<FormatStep>& formatSteps();

// The file's version (0: made before the stamp).
int formatVersion(sqlite::Connection& connection);

// Brings a file that may be written up to `target`: every step past its
// version, in order, and the new version, in one IMMEDIATE transaction (all
// or nothing), only when it is behind. Returns false, touching nothing,
// when the file is of a newer format than `target`. Raises EngineError.
bool upgradeFormat(sqlite::Connection& connection, const std::vector<FormatStep>& steps = formatSteps(),
                   int target = kFormatVersion);

// Why a file of version `version` is only read ("" when this build knows it).
QString newerFormatReason(const QString& label, int version);

} // namespace ardelo::schema
