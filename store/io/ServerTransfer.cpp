/*
 * Gets the ServerTransfer from the server module's entry, whose signature must match the cast.
 */
#include "ServerTransfer.h"

#include "ServerEngine.h"

namespace ardelo::io {

const ServerTransfer& serverTransfer()
{
    using Entry = const ServerTransfer& (*)();
    return reinterpret_cast<Entry>(serverengine::entry(serverengine::kTransferEntry))();
}

} // namespace ardelo::io
