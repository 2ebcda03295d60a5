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
    // Every window, message boxes included, carries the address book, at
    // the sizes a window's icon is drawn at (title bar, task bar, window
    // list); the larger ones the menu entry's icon theme files hold, and
    // the window manager scales these. Each size is stored as its
    // premultiplied pixels, taken by the pixmap as they are, and sent to
    // the X server with the window.
    QIcon addressBook;
    for (const int size : {16, 32})
        addressBook.addPixmap(QPixmap::fromImage(PictureWidget::readPicture(QStringLiteral(":/ardelo%1.pixels").arg(size))));
    application.setWindowIcon(addressBook);
    // The earlier release's banco.db can be converted before it is opened.
    if (!ardelo::offerParadoxConversion(application, QStringLiteral("banco.db"), ardelo::io::ParadoxReader::defaultHelper()))
        return 1;
    MainWindow* mainWindow = nullptr;
    if (!application.createForm(mainWindow))  // opens banco.db
        return 1;
    // The link on the main window (and F1) shows the about window, which
    // shares the main window's task-bar entry. It is made the first time it
    // is asked for: the first painted window needs nothing of it.
    mainWindow->setAboutDialogMaker([&application, mainWindow] {
        AboutDialog* const aboutDialog = application.addForm<AboutDialog>();
        aboutDialog->setOwnerWindow(mainWindow);
        return aboutDialog;
    });
    return application.run();
}
