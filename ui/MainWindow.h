#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class AboutDialog;
class ContactList;
class ContactPrinting;
class ContactTransfer;
class DataLineEdit;
class QLineEdit;
class QMargins;

namespace ardelo {
class ContactTable;
class DataSource;
} // namespace ardelo

namespace Ui {
class MainWindow;
}

// The phone book's main window. Shows the current contact of the table in
// six data-bound boxes, all names in a list, the commands "Novo", "Gravar"
// and "Excluir", the name search and the link to the about window. Owns the
// table and its data source; constructing the window opens the table (and
// raises when it cannot be opened).
//
// Object names: window Form1, table Table1, dataSource DataSource1, idEdit..emailEdit DBEdit1..DBEdit6, contactList DBGrid1, newButton/saveButton/deleteButton Button1/Button2/Button3, searchGroup GroupBox1, searchEdit Edit1, searchPicture Image1, logoPicture Image2, idLabel..emailLabel Label1..Label6, versionLabel Label7, titleLabel StaticText1, aboutLink StaticText2.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ardelo::ContactTable* table() const { return m_table; }
    ardelo::DataSource* dataSource() const { return m_dataSource; }
    // The box of a field, in the table's order: 1 (ID), 2 (Nome), 3 (Telefone),
    // 4 (TelefoneComercial), 5 (Celular), 6 (Email).
    DataLineEdit* fieldEdit(int number) const;
    ContactList* contactList() const;
    QLineEdit* searchEdit() const;

    // The window the link "Sobre o Ardelo" shows; it belongs to the application.
    void setAboutDialog(AboutDialog* aboutDialog);
    // Or what makes it the first time it is shown (raises as its
    // construction does; the command's guard reports it).
    using AboutDialogMaker = std::function<AboutDialog*()>;
    void setAboutDialogMaker(AboutDialogMaker maker);

    // The commands, each run inside the application's error guard.
    void newContact();         // "Novo": appends a blank contact, the name box takes the focus
    void saveContact();        // "Gravar": writes the pending contact, or starts editing the current one
    void deleteContact();      // "Excluir": asks, then deletes the current contact
    void searchTextChanged();  // the search box's text changed: jumps to the first name it begins
    void showAbout();          // "Sobre o Ardelo" and F1: shows the about window
    void focusList();          // F6 and Alt+L: the list takes the focus
    // The list's context menu: "Importar contatos...", "Exportar contatos..."
    ContactTransfer* transfer() const { return m_transfer; }
    // ... and "Imprimir contatos...".
    ContactPrinting* printing() const { return m_printing; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Escape that no control took (on a button, in the search box) drops
    // the pending contact, as in the list.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void nameControls();
    void bindControls();
    void addKeys();
    void placeOuterFrame(const QMargins& frame);
    void showListMenu(const QPoint& at);
    // The "Atenção!" question with Sim and Não, Não the default; true for Sim.
    bool askYesNo(const QString& question) const;
    // Whether the pending contact holds anything the user typed.
    bool anythingTyped() const;

    const std::unique_ptr<Ui::MainWindow> m_ui;
    ardelo::ContactTable* m_table = nullptr;     // child of this window
    ardelo::DataSource* m_dataSource = nullptr;  // child of this window
    AboutDialog* m_aboutDialog = nullptr;
    AboutDialogMaker m_makeAboutDialog;
    ContactTransfer* m_transfer = nullptr;        // child of this window
    ContactPrinting* m_printing = nullptr;        // child of this window
    bool m_placed = false;  // placed at the first showing
};
