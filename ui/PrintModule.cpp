/*
 * Reaches the print module through one shared RuntimeModule: a path set beforehand steers the
 * load, then each get() looks up the entry symbol and calls it, or throws the reason.
 */
#include "PrintModule.h"

#include "engine/Error.h"
#include "engine/RuntimeModule.h"

#include <QCoreApplication>

namespace ardelo::printmodule {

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

// The module's print jobs live in its code.
const PrintModule& get()
{
    const RuntimeModule::Entry found = module().entry(kEntry);
    if (found.address == nullptr)
        throw Error(QCoreApplication::translate("ContactPrinting",
                                                "Não é possível imprimir: o módulo de impressão \"%1\" não pôde ser "
                                                "carregado (%2).")
                        .arg(found.path, found.why));
    using Entry = const PrintModule& (*)();
    // Nothing checks this cast, so the exported function must keep exactly this signature.
    return reinterpret_cast<Entry>(found.address)();
}

} // namespace ardelo::printmodule
