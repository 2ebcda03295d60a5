// GoogleTest entry of the server tests: one throwaway PostgreSQL server for
// the whole binary, started before the first test and stopped after the last.
#include "PgServer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_server = std::make_unique<ardelo::test::PgServer>();
        ardelo::test::PgServer::setCurrent(m_server.get());
    }
    void TearDown() override
    {
        ardelo::test::PgServer::setCurrent(nullptr);
        m_server.reset();
    }

private:
    std::unique_ptr<ardelo::test::PgServer> m_server;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);  // socket notifiers need an event loop
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);
    return RUN_ALL_TESTS();
}
