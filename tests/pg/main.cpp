// GoogleTest entry of the server tests: one throwaway PostgreSQL server for
// the whole binary, started before the first test and stopped after the last.
// Started as "--hold-edit <banco.db>" the binary is instead another computer
// of the office, editing the first contact until it is killed.
#include "table/ContactTable.h"
#include "engine/Error.h"
#include "PgServer.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsSet("ARDELO_TEST_NETNS"))
            QProcess::execute(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                                                     QStringLiteral("up")});
        // Inside a network namespace of its own (a test of dropped packets
        // starts this binary so), the server listens on loopback TCP too.
        m_server = std::make_unique<ardelo::test::PgServer>(qEnvironmentVariableIsSet("ARDELO_TEST_NETNS"));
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

int holdEdit(const char* path)
{
    try {
        ardelo::ContactTable table;
        table.setFilePath(QString::fromLocal8Bit(path));
        table.open();
        table.StartEdit();
        std::printf("editing\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    } catch (const ardelo::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    return 1;
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);  // socket notifiers need an event loop
    if (argc == 3 && std::strcmp(argv[1], "--hold-edit") == 0)
        return holdEdit(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);
    return RUN_ALL_TESTS();
}
