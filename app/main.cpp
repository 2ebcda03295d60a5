#include "AboutDialog.h"
#include "Application.h"
#include "MainWindow.h"

// The program's entry: no command line, environment or configuration is
// read (Qt's own platform arguments aside).
int main(int argc, char** argv)
{
    ardelo::Application application(argc, argv);
    application.setTitle(QStringLiteral("Ardelo"));
    MainWindow* Form1 = nullptr;
    if (!application.createForm(Form1))  // opens banco.db
        return 1;
    AboutDialog* AboutBox = nullptr;
    if (!application.createForm(AboutBox))
        return 1;
    // The link on the main window shows the about window, which shares the
    // main window's task-bar entry.
    Form1->setAboutBox(AboutBox);
    AboutBox->setOwnerWindow(Form1);
    return application.run();
}
