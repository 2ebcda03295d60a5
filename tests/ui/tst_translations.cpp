// Qt's own texts follow the language the test run is started in (see
// CMakeLists.txt: each run sets LC_ALL and names the language it expects in
// ARDELO_TEST_QT_LANGUAGE); the program's own texts stay Portuguese.
#include "DataLineEdit.h"
#include "MainWindowFixture.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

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
        const QString language = qEnvironmentVariable("ARDELO_TEST_QT_LANGUAGE");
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

} // namespace
