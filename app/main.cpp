#include "Application.h"
#include "Unit1.h"
#include "uPrincipal.h"

int main(int argc, char** argv)
{
    ardelo::Application application(argc, argv);
    application.setTitle(QStringLiteral("Ardelo"));
    TForm1* Form1 = nullptr;
    if (!application.createForm(Form1))
        return 1;
    TAboutBox* AboutBox = nullptr;
    if (!application.createForm(AboutBox))
        return 1;
    Form1->setAboutBox(AboutBox);
    AboutBox->setOwnerWindow(Form1);
    return application.run();
}
