// GoogleTest entry of the store tests. Started with "--hold-lock" or
// "--append" the binary is instead a second program working on a phone book.
// The throwaway server of the cases on a server starts with the first of
// them and stops after the last test.
#include "PhoneBookFixture.h"
#include "StoreHelpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ThrowawayServerEnd : public ::testing::Environment {
public:
    void TearDown() override { ardelo::test::stopThrowawayServer(); }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);  // the server's notifications need an event dispatcher
    if (argc > 1 && std::strncmp(argv[1], "--", 2) == 0 && std::strncmp(argv[1], "--gtest", 7) != 0)
        return runStoreHelper(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ThrowawayServerEnd);
    return RUN_ALL_TESTS();
}
