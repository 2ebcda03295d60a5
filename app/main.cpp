#include "AboutDialog.h"
#include "Application.h"
#include "MainWindow.h"
#include "ParadoxOffer.h"
#include "PictureWidget.h"
#include "transfer/ParadoxReader.h"

#include <QIcon>
#include <QPixmap>

// The program's entry: no command line, environment or configuration is
// read (Qt's own platform arguments aside).
int main(int argc, char** argv)
{
    ardelo::Application application(argc, argv);
    application.setTitle(QStringLiteral("Ardelo"));
    // Every window, message boxes included, carries the address book.
    QIcon addressBook;
    for (const int size : {16, 32, 48, 64})
        addressBook.addPixmap(QPixmap::fromImage(PictureWidget::readPicture(QStringLiteral(":/ardelo%1.png").arg(size))));
    application.setWindowIcon(addressBook);
    // The earlier release's banco.db can be converted before it is opened.
    if (!ardelo::offerParadoxConversion(application, QStringLiteral("banco.db"), ardelo::io::ParadoxReader::defaultHelper()))
        return 1;
    MainWindow* mainWindow = nullptr;
    if (!application.createForm(mainWindow))  // opens banco.db
        return 1;
    AboutDialog* aboutDialog = nullptr;
    if (!application.createForm(aboutDialog))
        return 1;
    // The link on the main window shows the about window, which shares the
    // main window's task-bar entry.
    mainWindow->setAboutDialog(aboutDialog);
    aboutDialog->setOwnerWindow(mainWindow);
    return application.run();
}
