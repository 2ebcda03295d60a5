#pragma once

#include <QString>

namespace ardelo {

class Application;

// At start-up, where the phone book `path` is the earlier release's Paradox
// table: asks whether to convert it and, on "Sim", converts it with the
// reader `paradoxHelper` (io::convertParadoxTable), saying what was imported
// and where the table was kept. Returns false when a conversion was tried and failed (the box
// has said why and the table is as it was); true otherwise, also when the
// user declines: opening then finds the table and says how to convert it.
bool offerParadoxConversion(Application& application, const QString& path, const QString& paradoxHelper);

} // namespace ardelo
