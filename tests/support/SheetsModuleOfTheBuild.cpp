// The test programs stand in folders of their own, away from the sheets
// module that the build puts beside the programs: each one linked with this
// loads the build's module when it imports CSV or a spreadsheet, or exports
// a spreadsheet.
#include "transfer/SheetFormats.h"

namespace {

const bool kModuleOfTheBuild = (ardelo::io::sheetformats::setModulePath(QStringLiteral(ARDELO_SHEETS_MODULE)), true);

} // namespace
