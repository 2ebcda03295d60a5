#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace ardelo {
class ContactTable;
class PrintJob;
}

// The window's "Imprimir contatos...": the system's print dialog, then every
// stored contact in name order as a paged table (ContactSheet), read as it
// is printed (by the print module, PrintModule.h), with a progress dialog whose "Cancelar" prints nothing.
// Errors are raised for the shell's error guard.
class ContactPrinting : public QObject {
    Q_OBJECT

public:
    ContactPrinting(QWidget* window, ardelo::ContactTable* table);

    void printContacts();

    // Test seam for the print dialog: while set, it sets up the printer
    // instead (false: cancelled).
    using ChoosePrinter = std::function<bool(QPrinter& printer)>;
    void setPrinterChooser(ChoosePrinter chooser) { m_choosePrinter = std::move(chooser); }

private:
    bool choosePrinter(ardelo::PrintJob& job) const;
    QString bookPath() const;

    QWidget* m_window;
    ardelo::ContactTable* m_table;
    ChoosePrinter m_choosePrinter;
};
