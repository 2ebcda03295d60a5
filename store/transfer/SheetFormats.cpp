/*
 * Hands out the sheet formats by asking one shared RuntimeModule for the module's entry and
 * calling it; a path set beforehand goes to that same object.
 */
#include "SheetFormats.h"

#include "engine/Error.h"
#include "engine/RuntimeModule.h"
#include "engine/UserText.h"

namespace ardelo::io::sheetformats {

namespace {

RuntimeModule& module()
{
    static RuntimeModule loaded(kModuleName);
    return loaded;
}

} // namespace

void setModulePath(const QString& path)
{
    module().setPath(path);
}

// The readers, the writer and their errors live in the module's code.
const SheetFormats& get()
{
    const RuntimeModule::Entry found = module().entry(kEntry);
    if (found.address == nullptr)
        throw Error(UserText::tr("CSV and spreadsheet files cannot be read, nor spreadsheets written: their module "
                                 "\"%1\" cannot be loaded (%2)")
                        .arg(found.path, found.why));
    using Entry = const SheetFormats& (*)();
    // The address carries no type, so this signature has to match the exported function's.
    return reinterpret_cast<Entry>(found.address)();
}

} // namespace ardelo::io::sheetformats
