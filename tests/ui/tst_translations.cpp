// Qt's own texts and the messages of the store follow the language the test
// run is started in (see CMakeLists.txt: each run sets LC_ALL and names the
// language it expects in ARDELO_TEST_QT_LANGUAGE): Portuguese, or the English
// the source writes them in; the window's own captions stay Portuguese.
#include "Application.h"
#include "DataLineEdit.h"
#include "engine/Error.h"
#include "MainWindowFixture.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The language the run expects: "pt_BR" or "en", empty when the test was not
// started by ctest.
QString expectedLanguage()
{
    return qEnvironmentVariable("ARDELO_TEST_QT_LANGUAGE");
}

struct QtTexts {
    QStringList lineEditMenu;  // the search box's menu, shortcuts left out
    QStringList dataBoxMenu;   // the data boxes' menu (no redo: they undo through the table)
    QString lookIn;            // the file dialog's "Look in:"
    QString cancel;
};

const QtTexts kPortuguese{
    {"&Desfazer", "&Refazer", "Recor&tar", "&Copiar", "C&olar", "Excluir", "Selecionar tudo"},
    {"&Desfazer", "Recor&tar", "&Copiar", "C&olar", "Excluir", "Selecionar tudo"},
    "Procurar em:",
    "Cancelar",
};
const QtTexts kEnglish{
    {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"},
    {"&Undo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"},
    "Look in:",
    "Cancel",
};

QStringList actionTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    }
    return texts;
}

class QtTextsTest : public ardelo::test::MainWindowTest {
protected:
    void SetUp() override
    {
        const QString language = expectedLanguage();
        if (language.isEmpty())
            GTEST_SKIP() << "run through ctest, which names the language expected";
        if (language == QLatin1String("pt_BR")) {
            const QString qm = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_pt_BR.qm");
            if (!QFileInfo::exists(qm))
                GTEST_SKIP() << qm.toStdString() << " is missing (package qt6-translations-l10n)";
        }
        expected = language == QLatin1String("pt_BR") ? &kPortuguese : &kEnglish;
        open({QStringLiteral("Ana Souza")});
    }

    const QtTexts* expected = nullptr;
};

TEST_F(QtTextsTest, SearchBoxAndDataBoxesOfferQtsMenuInTheUsersLanguage)
{
    const std::unique_ptr<QMenu> searchMenu(form->searchEdit()->createStandardContextMenu());
    EXPECT_EQ(actionTexts(*searchMenu), expected->lineEditMenu);

    // The data box's own menu, as the user opens it.
    QStringList seen;
    DataLineEdit* const nameBox = form->fieldEdit(2);
    QTimer::singleShot(0, nameBox, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            seen = actionTexts(*menu);
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4), nameBox->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(nameBox, &event);
    EXPECT_EQ(seen, expected->dataBoxMenu);
}

TEST_F(QtTextsTest, FileDialogSpeaksTheUsersLanguage)
{
    QFileDialog dialog(form.get());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), expected->lookIn);
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), expected->cancel);
}

TEST_F(QtTextsTest, TheProgramsOwnTextsStayPortuguese)
{
    const std::pair<const char*, const char*> texts[] = {
        {"Label2", "Nome"}, {"Label4", "Telefone Comercial"}, {"Button1", "Novo"},
        {"Button2", "Gravar"}, {"Button3", "Excluir"}, {"StaticText2", "Sobre o Ardelo"},
    };
    for (const auto& [name, text] : texts) {
        const QWidget* const control = form->findChild<QWidget*>(QLatin1StringView(name));
        ASSERT_NE(control, nullptr) << name;
        const QVariant shown = control->property("text");
        EXPECT_EQ(shown.toString(), QString::fromUtf8(text)) << name;
    }
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Ardelo"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("br.com.ardelo.Ardelo"));
}

// --- the store's messages, as the message box shows them ---------------------

class StoreMessages;

struct MessageCase {
    const char* name;
    ardelo::test::FileModes modes;
    // Drives the window on a book holding "Ana Souza" until the store refuses.
    std::function<void(StoreMessages&)> provoke;
    const char* english;
    const char* portuguese;
};

class StoreMessages : public ardelo::test::MainWindowTest, public ::testing::WithParamInterface<MessageCase> {
public:
    void click(const char* button) { clickButton(button); }
    void type(int number, const char* text) { typeInto(box(number), QString::fromUtf8(text)); }
    void changeElsewhere(const char* sql) { book->execute(sql); }
    // Another table on the same book starts editing its first contact.
    void editElsewhere()
    {
        other = std::make_unique<ardelo::ContactTable>();
        ardelo::test::openTable(*other, book->path());
        other->StartEdit();
    }

protected:
    void TearDown() override
    {
        other.reset();
        MainWindowTest::TearDown();
    }

    std::unique_ptr<ardelo::ContactTable> other;
};

const MessageCase kMessageCases[] = {
    {"RequiredName", ardelo::test::FileModes::AsUsual,
     [](StoreMessages& test) {
         test.click("Button1");  // Novo
         test.type(3, "5555-0101");
         test.click("Button2");  // Gravar
     },
     "Field 'Nome' must have a value.", "O campo 'Nome' precisa ser preenchido."},
    {"ReadOnlyBook", ardelo::test::FileModes::Bind, [](StoreMessages& test) { test.click("Button1"); },
     "Table1: Cannot modify a read-only dataset.",
     "Table1: A agenda está aberta somente para leitura: não é possível alterá-la."},
    {"RecordLocked", ardelo::test::FileModes::AsUsual,
     [](StoreMessages& test) {
         test.editElsewhere();
         test.click("Button2");  // Gravar starts editing the same contact
     },
     "Record locked by another user.",
     "O contato está sendo alterado por outro usuário. Tente de novo quando ele terminar."},
    {"ChangedByAnotherProgram", ardelo::test::FileModes::AsUsual,
     [](StoreMessages& test) {
         test.type(3, "5555-0101");  // editing Ana Souza
         test.changeElsewhere("UPDATE Contatos SET Telefone = '9999' WHERE Nome = 'Ana Souza'");
         test.click("Button2");  // Gravar
     },
     "Cannot save the contact: another program changed it while it was being edited.",
     // What to do works from where the click on "Gravar" left the focus.
     "Não foi possível gravar o contato: outro programa o alterou enquanto ele estava sendo editado. Pressione Esc "
     "para descartar o que foi digitado e ver o contato como ele está agora."},
};

TEST_P(StoreMessages, TheBoxSpeaksTheUsersLanguage)
{
    const QString language = expectedLanguage();
    if (language.isEmpty())
        GTEST_SKIP() << "run through ctest, which names the language expected";
    const MessageCase& messageCase = GetParam();
    open({QStringLiteral("Ana Souza")}, messageCase.modes);
    if (messageCase.modes == ardelo::test::FileModes::Bind && !table().isReadOnly())
        GTEST_SKIP() << "the file did not open read-only";
    messageCase.provoke(*this);

    ASSERT_EQ(boxes.calls().size(), 1u);
    const char* const expected = language == QLatin1String("pt_BR") ? messageCase.portuguese : messageCase.english;
    EXPECT_EQ(boxes.calls()[0].text, QString::fromUtf8(expected));
    EXPECT_EQ(boxes.calls()[0].caption, QStringLiteral("Ardelo"));
}

INSTANTIATE_TEST_SUITE_P(Texts, StoreMessages, ::testing::ValuesIn(kMessageCases),
                         [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST(StartupFailureBox, SpeaksTheUsersLanguage)
{
    const QString language = expectedLanguage();
    if (language.isEmpty())
        GTEST_SKIP() << "run through ctest, which names the language expected";
    const bool portuguese = language == QLatin1String("pt_BR");
    EXPECT_EQ(ardelo::Application::startupFailureCaption(),
              portuguese ? QStringLiteral("Erro do aplicativo") : QStringLiteral("Application Error"));
    const QString text = ardelo::Application::startupFailureText(ardelo::DatabaseError(QStringLiteral("x")));
    EXPECT_TRUE(text.startsWith(portuguese ? QStringLiteral("Exceção DatabaseError no módulo ")
                                           : QStringLiteral("Exception DatabaseError in module ")))
        << text.toStdString();
}

// The system's reason for a failure speaks the user's language too, also
// where the C library has no Portuguese (an unset language, a locale that
// was never generated): a phone book that is not there.
TEST(SystemErrors, SpeakTheUsersLanguage)
{
    const QString language = expectedLanguage();
    if (language.isEmpty())
        GTEST_SKIP() << "run through ctest, which names the language expected";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("banco.db"));
    ardelo::ContactTable table;
    table.setFilePath(path);
    QString message;
    try {
        table.open();
    } catch (const ardelo::Error& error) {
        message = error.message();
    }
    EXPECT_EQ(message, (language == QLatin1String("pt_BR")
                            ? QStringLiteral("Não foi possível abrir o arquivo \"%1\": arquivo ou pasta inexistente")
                            : QStringLiteral("Cannot open file \"%1\": No such file or directory"))
                           .arg(path));
}

} // namespace
