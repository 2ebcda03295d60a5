// The entry of the server module (ardelo-server.so): the engine of phone
// books on a PostgreSQL server behind the interface of ServerEngine.h. The
// only symbol the module exports is the function at the end.

#include "engine/ServerEngine.h"

#include "PgEngine.h"
#include "PgSchema.h"
#include "Pq.h"
#include "engine/UserText.h"

namespace ardelo::pg {

namespace {

class PgServerEngine final : public ServerEngine {
public:
    std::unique_ptr<ContactEngine> open(const QString& conninfo, const QString& tableObject, BookUse use) const override
    {
        return std::make_unique<PgEngine>(conninfo, tableObject,
                                                use == BookUse::Check ? PgEngine::Opening::Unchecked
                                                                      : PgEngine::Opening::Checked,
                                                use == BookUse::Edit ? ServerTimeouts() : ServerTimeouts::forBulkJobs());
    }

    void createPhoneBook(const QString& conninfo) const override { pg::createPhoneBook(conninfo); }

    void refuseSecrets(const QString& target, bool server) const override
    {
        bool secret = false;
        try {
            secret = carriesPassword(target);
        } catch (const PgError&) {
            if (server)
                throw;
        }
        if (secret)
            throw PgError(UserText::passwordInConnectionString(), "28P01", EngineFault::Refused);
    }

    bool carriesPassword(const QString& conninfo) const override { return pg::carriesPassword(conninfo); }
    void requireUtf8Database(const QString& conninfo) const override { pg::requireUtf8Database(conninfo); }
};

} // namespace

} // namespace ardelo::pg

extern "C" __attribute__((visibility("default"))) const ardelo::ServerEngine& ardelo_server_engine()
{
    static const ardelo::pg::PgServerEngine engine;
    return engine;
}
