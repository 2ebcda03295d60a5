#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ardelo {
class ContactTable;
}

// The window's "Importar contatos..." and "Exportar contatos...": the
// system's file dialog, a progress dialog with a cancel button while the work
// lasts (a cancelled import changes nothing), and the summary in the
// application's message box. Errors are raised for the shell's error guard.
class ContactTransfer : public QObject {
public:
    ContactTransfer(QWidget* window, ardelo::ContactTable* table);

    void importContacts();
    void exportContacts();

    // Test seams for the file dialogs: while set, they are asked instead.
    // Import: the files chosen (none: cancelled). Export: the file chosen
    // ("" cancelled) and, through `filter`, the filter it was chosen with.
    using ChooseImport = std::function<QStringList()>;
    using ChooseExport = std::function<QString(QString* filter)>;
    void setImportChooser(ChooseImport chooser) { m_chooseImport = std::move(chooser); }
    void setExportChooser(ChooseExport chooser) { m_chooseExport = std::move(chooser); }

    static const QString kImportCaption;
    static const QString kExportCaption;

private:
    QString bookPath() const;

    QWidget* m_window;
    ardelo::ContactTable* m_table;
    ChooseImport m_chooseImport;
    ChooseExport m_chooseExport;
};
