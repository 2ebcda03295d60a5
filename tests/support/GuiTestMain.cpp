// GoogleTest entry for tests that need widgets: one Application for the
// whole run, on the offscreen platform unless another one is asked for.
#include "Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ardelo::Application application(argc, argv);
    application.setTitle(QStringLiteral("Ardelo"));
    return RUN_ALL_TESTS();
}
