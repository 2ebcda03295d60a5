#pragma once

#include <QWidget>

#include <memory>

class QLineEdit;
class AboutDialog;
class DataLineEdit;
class ContactList;

namespace ardelo {
class ContactTable;
class DataSource;
} // namespace ardelo

namespace Ui {
class MainWindow;
}

// The phone book's main window. Shows the current contact of Table1
// in six data-bound boxes, all names in a list, the record commands, the
// name search and the link to the about window. Owns Table1 and
// DataSource1; constructing the window opens the table (and raises when it
// cannot be opened).
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ardelo::ContactTable* Table1() const { return m_table; }
    ardelo::DataSource* DataSource1() const { return m_dataSource; }
    DataLineEdit* DBEdit(int number) const;   // 1 (ID) to 6 (Email)
    ContactList* DBGrid1() const;
    QLineEdit* Edit1() const;

    // The window the link "Sobre o Ardelo" shows; it belongs to the application.
    void setAboutBox(AboutDialog* aboutBox);

    // Event handlers, each run inside the application's error guard.
    void Button1Click();      // "Novo"
    void Button2Click();      // "Gravar"
    void Button3Click();      // "Excluir"
    void Edit1Change();       // the search box's text changed
    void StaticText2Click();  // "Sobre o Ardelo"

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bindControls();
    void fitOuterSize();

    const std::unique_ptr<Ui::MainWindow> m_ui;
    ardelo::ContactTable* m_table = nullptr;     // child of this window
    ardelo::DataSource* m_dataSource = nullptr;  // child of this window
    AboutDialog* m_aboutBox = nullptr;
    bool m_linkPressed = false;
    bool m_sized = false;  // outer size fitted at the first showing
};
