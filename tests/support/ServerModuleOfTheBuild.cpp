// The test programs stand in folders of their own, away from the server
// module that the build puts beside the programs: each one linked with this
// loads the build's module when it opens a phone book on a server.
#include "engine/ServerEngine.h"

namespace {

const bool kModuleOfTheBuild = (ardelo::serverengine::setModulePath(QStringLiteral(ARDELO_SERVER_MODULE)), true);

} // namespace
