#include "FormatVersion.h"

#include "Sqlite.h"

namespace ardelo::schema {

const std::vector<FormatStep>& formatSteps()
{
    // Version 1 is the format of the files made before the stamp: stamping
    // them is all its step does.
    static const std::vector<FormatStep> steps{
        {1, [](sqlite::Connection&) {}},
    };
    return steps;
}

int formatVersion(sqlite::Connection& connection)
{
    sqlite::Query version = connection.query("PRAGMA user_version");
    return version.step() ? int(version.integer(0)) : 0;
}

bool upgradeFormat(sqlite::Connection& connection, const std::vector<FormatStep>& steps, int target)
{
    const int seen = formatVersion(connection);
    if (seen > target)
        return false;
    if (seen == target)
        return true;
    sqlite::Transaction transaction(connection);
    // Read again under the write lock: another program may have upgraded it.
    const int version = formatVersion(connection);
    if (version > target)
        return false;
    for (const FormatStep& step : steps)
        if (step.to > version && step.to <= target)
            step.run(connection);
    const QByteArray stamp = "PRAGMA user_version = " + QByteArray::number(target);
    connection.execute(stamp.constData());
    transaction.commit();
    return true;
}

QString newerFormatReason(const QString& label, int version)
{
    if (version <= kFormatVersion)
        return QString();
    return QStringLiteral("\"%1\" was made by a newer Ardelo (its format is version %2, this one knows up to %3); "
                          "open it with that Ardelo to change it")
        .arg(label).arg(version).arg(kFormatVersion);
}

} // namespace ardelo::schema
