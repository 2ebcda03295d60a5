/*
 * Exercises error reports, message boxes and the life of the program's windows through the one
 * Application that the tests share. While a MessageBoxRecorder lives, boxes are recorded and
 * answered from its queue; without one the real modal box opens, and a timer queued before the
 * blocking call inspects and answers it. Errors reported by handlers wait for the event loop, so
 * flushReports() comes before their boxes are counted. The window tests run the application's loop
 * with steps queued one at a time and compare a journal of what the forms did, in order.
 */
#include "Application.h"
#include "engine/Error.h"
#include "MessageBoxRecorder.h"
#include "QStringPrinter.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

using ardelo::Application;
using ardelo::test::flushReports;
using ardelo::test::MessageBoxRecorder;
using Answer = ardelo::MessageBox::Answer;

namespace {

// Dereferenced unchecked: the Application has to exist before a test calls this.
Application& app()
{
    return *Application::instance();
}

// The module name expected in startup failure texts; those tests fail if the program runs under
// another name.
QString programName()
{
    return QStringLiteral("tst_application");
}

// ---------------------------------------------------------------- texts

struct ReportTextCase {
    const char* message;
    const char* shown;
};

class ReportTextTest : public ::testing::TestWithParam<ReportTextCase> {};

// Only the last character counts: a code above that of '.' (46) gains a period. So 'o' (111) and
// '?' (63) gain one, while '!' (33), ')' (41), a space (32) and a line feed (10) do not, and an
// empty text stays empty.
TEST_P(ReportTextTest, AppendsAPeriodOnlyAfterALastCharacterAbovePeriod)
{
    const auto& [message, shown] = GetParam();
    EXPECT_EQ(Application::reportText(QString::fromUtf8(message)), QString::fromUtf8(shown));
}

INSTANTIATE_TEST_SUITE_P(Messages, ReportTextTest,
    ::testing::Values(
        ReportTextCase{"Field 'Nome' must have a value", "Field 'Nome' must have a value."},
        ReportTextCase{"Excluir?", "Excluir?."},
        ReportTextCase{"Já termina.", "Já termina."},
        ReportTextCase{"Cuidado!", "Cuidado!"},
        ReportTextCase{"Table1: falhou (5)", "Table1: falhou (5)"},
        ReportTextCase{"espaço ", "espaço "},
        ReportTextCase{"linha\n", "linha\n"},
        ReportTextCase{"", ""},
        // Around the boundary: '-' (45) and '.' (46) stay, '/' (47) gains one.
        ReportTextCase{"a-", "a-"},
        ReportTextCase{"a/", "a/."},
        ReportTextCase{"código 7", "código 7."},
        ReportTextCase{"Não", "Não."}));

TEST(StartupFailureText, NamesKindModuleAndOffsetAndEndsTheMessageWithAPeriod)
{
    const ardelo::DatabaseError error(QStringLiteral("Table1: Cannot open file \"banco.db\""));
    const QString text = Application::startupFailureText(error);

    // The message ends in a quotation mark (34), which by the rule of reportText() would gain no
    // period. Here one is expected all the same, so the two texts cannot share that rule.
    const QRegularExpression format(QStringLiteral(
        "^Exception DatabaseError in module %1 at ([0-9A-F]{8})\\.\nTable1: Cannot open file \"banco.db\"\\.$")
                                        .arg(programName()));
    const auto match = format.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    // Eight zeros are what an exception without a known origin gives, as the std::runtime_error in
    // the next test does.
    EXPECT_NE(match.captured(1), QStringLiteral("00000000")) << "the raising code should be located";
}

TEST(StartupFailureText, EdgesOfTheMessage)
{
    const QString head = QStringLiteral("Exception %1 in module %2 at ").arg(QStringLiteral("EngineError"), programName());

    const QString ended = Application::startupFailureText(ardelo::EngineError(QStringLiteral("Disk full."), ardelo::EngineFault::Other));
    EXPECT_TRUE(ended.startsWith(head)) << ended.toStdString();
    EXPECT_TRUE(ended.endsWith(QStringLiteral(".\nDisk full."))) << "no second period: " << ended.toStdString();

    // An empty message gains no period: the text stops right after the line feed that ends the
    // first line.
    const QString empty = Application::startupFailureText(ardelo::EngineError(QString(), ardelo::EngineFault::Other));
    EXPECT_TRUE(empty.endsWith(QStringLiteral(".\n"))) << empty.toStdString();

    // The first "Exception" is fixed text and the second is the kind, which for a type from
    // outside the program is just that word. The offset is zeros, so the whole text can be
    // compared.
    const QString foreign = Application::startupFailureText(std::runtime_error("bad thing"));
    EXPECT_EQ(foreign,
        QStringLiteral("Exception Exception in module %1 at 00000000.\nbad thing.").arg(programName()));

    // The cut falls inside the message: the head is whole, and the text ends in 'x' with no period
    // after it.
    const QString longText = Application::startupFailureText(ardelo::DatabaseError(QString(2000, u'x')));
    EXPECT_EQ(longText.size(), 1023);
    EXPECT_TRUE(longText.startsWith(QStringLiteral("Exception DatabaseError in module ")));
    EXPECT_TRUE(longText.endsWith(u'x'));
}

// ---------------------------------------------------------------- the seam

TEST(MessageBoxRecorder, RecordsAnswersFromItsQueueAndRestoresThePreviousHandler)
{
    MessageBoxRecorder outer;
    {
        // Takes over from `outer` for this block only. Its end has to hand the calls back to
        // `outer`; with the real box in place instead, the call after the block would wait for a
        // user.
        MessageBoxRecorder inner;
        inner.answerWith(Answer::No);
        EXPECT_EQ(app().messageBox(QStringLiteral("Excluir?"), QStringLiteral("Confirmação"), 0x2124), Answer::No);
        // The one queued answer is used up by the call before, so this one gets Ok.
        EXPECT_EQ(app().messageBox(QStringLiteral("b"), QStringLiteral("c"), 0), Answer::Ok);
        ASSERT_EQ(inner.calls().size(), 2u);
        EXPECT_EQ(inner.calls()[0].text, QStringLiteral("Excluir?"));
        EXPECT_EQ(inner.calls()[0].caption, QStringLiteral("Confirmação"));
        EXPECT_EQ(inner.calls()[0].flags, 0x2124u) << "flags are passed on unchanged";
    }
    app().messageBox(QStringLiteral("after"), QString(), 0);
    EXPECT_THAT(outer.texts(), ::testing::ElementsAre(QStringLiteral("after")));
}

// ---------------------------------------------------------------- error report

TEST(ReportError, ShowsTheTextWithTheTitleAsCaptionAndTheStopIconOnceBackInTheLoop)
{
    MessageBoxRecorder boxes;
    app().ReportError(ardelo::DatabaseError(QStringLiteral("Field 'Nome' must have a value")));
    EXPECT_TRUE(boxes.calls().empty()) << "never shown inside the failing handler";

    // Lets the waiting report be shown; before this call the recorder has nothing to check.
    flushReports();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Field 'Nome' must have a value."));
    EXPECT_EQ(boxes.calls()[0].caption, QStringLiteral("Ardelo"));
    EXPECT_EQ(boxes.calls()[0].flags, ardelo::MessageBox::Critical);
}

TEST(ReportError, DropsTheSilentKindAndShowsWhatOfForeignErrors)
{
    MessageBoxRecorder boxes;
    app().ReportError(ardelo::Abort());
    app().ReportError(std::runtime_error("falhou"));
    flushReports();
    // The list is matched whole, so a box for Abort would fail it as well.
    EXPECT_THAT(boxes.texts(), ::testing::ElementsAre(QStringLiteral("falhou.")));
}

TEST(Guarded, CatchesEveryKindOfThrowAndReportsIt)
{
    MessageBoxRecorder boxes;
    bool after = false;
    ardelo::guarded([] { throw ardelo::EngineError(QStringLiteral("Table1: Record locked by another user"), ardelo::EngineFault::Busy); });
    ardelo::guarded([] { throw std::logic_error("logic"); });
    ardelo::guarded([] { throw 42; });
    ardelo::guarded([] { throw ardelo::Abort(); });
    // Reached only if none of the four throws above got out of guarded().
    ardelo::guarded([&] { after = true; });
    EXPECT_TRUE(after);
    flushReports();
    // Three boxes for four throws, in the order thrown: Abort shows none, and the int, which has
    // no text of its own, is reported with unknownErrorText().
    EXPECT_THAT(boxes.texts(),
        ::testing::ElementsAre(QStringLiteral("Table1: Record locked by another user."), QStringLiteral("logic."),
            Application::unknownErrorText() + u'.'));
}

// A receiver whose member slots take fewer arguments than the signal has,
// from the class itself and from a base.
struct BaseReceiver : QObject {
    int bare = 0;
    // Being declared here, &Receiver::countBare is a pointer to a member of BaseReceiver, so
    // guardedConnect() has to accept a receiver whose class differs from the slot's.
    void countBare() { ++bare; }
};

struct Receiver : BaseReceiver {
    QStringList texts;
    void take(const QString& text)
    {
        // Throws before the text is stored, so "boom" is missing from `texts` when the slot has
        // failed.
        if (text == QStringLiteral("boom"))
            throw ardelo::DatabaseError(QStringLiteral("membro falhou"));
        texts << text;
    }
    // A pointer to a const member function is a type of its own, which guardedConnect() has to
    // take too.
    void inspect(const QString&) const {}
};

TEST(GuardedConnect, MemberSlotsAndLambdasRunAndTheirErrorsAreReported)
{
    MessageBoxRecorder boxes;
    QLineEdit sender;
    Receiver receiver;
    QStringList fromLambda;
    int bareLambda = 0;
    int generic = 0;

    ardelo::guardedConnect(&sender, &QLineEdit::textChanged, &receiver, &Receiver::take);
    ardelo::guardedConnect(&sender, &QLineEdit::textChanged, &receiver, &Receiver::countBare);
    ardelo::guardedConnect(&sender, &QLineEdit::textChanged, &receiver, &Receiver::inspect);
    ardelo::guardedConnect(&sender, &QLineEdit::textChanged, &receiver, [&](const QString& text) {
        if (text == QStringLiteral("boom"))
            throw std::runtime_error("lambda falhou");
        fromLambda << text;
    });
    ardelo::guardedConnect(&sender, &QLineEdit::textChanged, &receiver, [&] { ++bareLambda; });
    // Callable with or without the signal's argument, so only the number of calls is checked, not
    // what was passed.
    ardelo::guardedConnect(&sender, &QLineEdit::textChanged, &receiver, [&](auto&&...) { ++generic; });

    // The line edit starts out empty and each text differs from the one before, so textChanged is
    // emitted three times.
    sender.setText(QStringLiteral("a"));
    sender.setText(QStringLiteral("boom"));
    sender.setText(QStringLiteral("b"));

    // "boom" makes two of the six slots throw. The lists lack that text, but the counters still
    // reach 3: a failing slot must not keep the others from running, nor stop later signals.
    EXPECT_EQ(receiver.texts, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(fromLambda, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(receiver.bare, 3);
    EXPECT_EQ(bareLambda, 3);
    EXPECT_EQ(generic, 3);
    flushReports();
    // Two slots failed on the same signal; the order of their reports is left open.
    EXPECT_THAT(boxes.texts(),
        ::testing::UnorderedElementsAre(QStringLiteral("membro falhou."), QStringLiteral("lambda falhou.")));
}

TEST(GuardedConnect, AfterAFailingClickTheLoopGoesOnAndTheBoxComesAfterTheHandler)
{
    MessageBoxRecorder boxes;
    QPushButton button;
    QEventLoop loop;
    // The number of boxes recorded when each click begins. A box shown inside the first handler
    // would make the second entry 1 instead of 0.
    std::vector<std::size_t> boxesSeenInHandler;
    int clicks = 0;
    ardelo::guardedConnect(&button, &QPushButton::clicked, &button, [&] {
        boxesSeenInHandler.push_back(boxes.calls().size());
        // Comes before the throw, as nothing after it in the handler would run.
        if (++clicks == 2)
            loop.quit();
        throw ardelo::DatabaseError(QStringLiteral("Field 'Nome' must have a value"));
    });
    // Both clicks are queued before the loop starts, so the second one arrives only if the loop
    // outlives the error of the first.
    QTimer::singleShot(0, &button, [&] { button.click(); });
    QTimer::singleShot(0, &button, [&] { button.click(); });
    // Turns a hang into a failure. With `loop` as its context, the timer is dropped when the loop
    // object goes.
    QTimer::singleShot(5000, &loop, [&] {
        ADD_FAILURE() << "the loop stopped after the first error";
        loop.quit();
    });
    loop.exec();
    // The second click ends the loop, perhaps before its report is shown, so the rest is flushed
    // before two boxes are counted.
    flushReports();

    EXPECT_EQ(clicks, 2);
    EXPECT_THAT(boxesSeenInHandler, ::testing::Each(0u)) << "no box while the handler runs";
    EXPECT_EQ(boxes.calls().size(), 2u);
}

// ---------------------------------------------------------------- the real box

// A button caption in a case: the program's own text, or "qt:" and the
// standard button whose caption Qt draws in the language of its texts.
QString caption(const QString& text)
{
    static const std::map<QString, QDialogButtonBox::StandardButton> standard{
        {QStringLiteral("qt:OK"), QDialogButtonBox::Ok}, {QStringLiteral("qt:Cancel"), QDialogButtonBox::Cancel}};
    const auto found = standard.find(text);
    if (found == standard.end())
        return text;
    // The button belongs to `probe` and goes with it; only a copy of its caption is returned.
    QDialogButtonBox probe;
    return probe.addButton(found->second)->text();
}

struct BoxCase {
    ardelo::MessageBox::Flags flags;
    QStringList buttons;
    QString defaultButton;
    QMessageBox::Icon icon;
    QString press;  // empty: close the box without a button (Escape)
    Answer expected;
};

class RealMessageBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(RealMessageBox, ButtonsIconDefaultAndAnswer)
{
    const BoxCase& c = GetParam();
    QMessageBox* seen = nullptr;
    // Context of the timer: should the test end before it fires, the timer goes too and the lambda
    // never touches dead locals.
    QObject context;
    // Stays false if the timer never ran or found no box. An ASSERT_ inside the lambda leaves the
    // lambda only, so the test body needs this to know.
    bool checked = false;
    // Queued before messageBox() because that call blocks; the box's own event loop then runs the
    // lambda with the box open.
    QTimer::singleShot(0, &context, [&] {
        seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(seen, nullptr);
        checked = true;
        // No window of the program is active here, so there is none to own the box; the test with
        // an active window expects it as the parent.
        EXPECT_EQ(seen->parent(), nullptr);
        EXPECT_EQ(seen->windowModality(), Qt::ApplicationModal);
        // The window manager's dialog frame: caption and close box only.
        EXPECT_EQ(seen->windowType(), Qt::Dialog);
        EXPECT_TRUE(seen->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(seen->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(seen->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(seen->windowTitle(), QStringLiteral("Título"));
        EXPECT_EQ(seen->text(), QStringLiteral("Texto da caixa"));
        EXPECT_EQ(seen->icon(), c.icon);
        QStringList texts;
        for (QAbstractButton* button : seen->buttons())
            texts << button->text();
        QStringList expectedTexts;
        for (const QString& text : c.buttons)
            expectedTexts << caption(text);
        EXPECT_EQ(texts, expectedTexts);
        ASSERT_NE(seen->defaultButton(), nullptr);
        EXPECT_EQ(seen->defaultButton()->text(), caption(c.defaultButton));
        if (c.press.isEmpty()) {
            QTest::keyClick(seen, Qt::Key_Escape);
            return;
        }
        // The click closes the box, but messageBox() cannot return before this lambda does, so the
        // walk over the buttons can go on.
        for (QAbstractButton* button : seen->buttons()) {
            if (button->text() == caption(c.press))
                button->click();
        }
    });
    const Answer result = app().messageBox(QStringLiteral("Texto da caixa"), QStringLiteral("Título"), c.flags);
    EXPECT_TRUE(checked);
    EXPECT_EQ(result, c.expected);
}

// Some cases differ in one respect. 0x24 and 0x124 give the same two buttons, but the added 0x100
// moves the default from the first to the second. Escape answers Ok where OK is the only button
// (0x2010) and Cancel where there is a Cancel button (0x31).
INSTANTIATE_TEST_SUITE_P(Flags, RealMessageBox,
    ::testing::Values(
        BoxCase{0x10, {"qt:OK"}, "qt:OK", QMessageBox::Critical, "qt:OK", Answer::Ok},
        BoxCase{0x2010, {"qt:OK"}, "qt:OK", QMessageBox::Critical, "", Answer::Ok},
        BoxCase{0x24, {"&Sim", "&Não"}, "&Sim", QMessageBox::Question, "&Sim", Answer::Yes},
        BoxCase{0x124, {"&Sim", "&Não"}, "&Não", QMessageBox::Question, "&Não", Answer::No},
        BoxCase{0x31, {"qt:OK", "qt:Cancel"}, "qt:OK", QMessageBox::Warning, "", Answer::Cancel},
        BoxCase{0x141, {"qt:OK", "qt:Cancel"}, "qt:Cancel", QMessageBox::Information, "qt:OK", Answer::Ok},
        BoxCase{0x3, {"&Sim", "&Não", "qt:Cancel"}, "&Sim", QMessageBox::NoIcon, "qt:Cancel", Answer::Cancel}));

struct AccessKeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Answer expected;
};

class QuestionAccessKeys : public ::testing::TestWithParam<AccessKeyCase> {};

// "&Sim" and "&Não": S and N answer the question whichever button has the
// focus (Alt+S and Alt+N are tried under a window manager, tests/desktop).
TEST_P(QuestionAccessKeys, AnswerTheQuestion)
{
    const AccessKeyCase& c = GetParam();
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The key goes to the default button, which for flags 0x124 is "&Não", so S has to work
        // from a button that is not its own.
        QTest::keyClick(box->defaultButton(), c.key, c.modifiers);
        // A key that answers nothing leaves the box open: close it.
        QTimer::singleShot(500, &context, [box] {
            // If the key did answer, `box` may be gone. The pointer is therefore only compared,
            // and used only when it is still the active box.
            if (QApplication::activeModalWidget() == box)
                box->reject();
        });
    });
    EXPECT_EQ(app().messageBox(QStringLiteral("Excluir?"), QStringLiteral("Atenção!"), 0x124), c.expected);
}

// X matches neither caption, so the box stays open until the timer rejects it half a second later,
// and the call gives NoButton.
INSTANTIATE_TEST_SUITE_P(Keys, QuestionAccessKeys,
    ::testing::Values(AccessKeyCase{Qt::Key_S, Qt::NoModifier, Answer::Yes},
                      AccessKeyCase{Qt::Key_N, Qt::NoModifier, Answer::No},
                      AccessKeyCase{Qt::Key_X, Qt::NoModifier, Answer::NoButton}));

TEST(RealMessageBoxBehaviour, EscapeDoesNotAnswerAYesNoQuestionAndTheActiveWindowComesBack)
{
    QWidget window;
    window.show();
    window.activateWindow();
    // The box takes the active window as its parent, so the test cannot start until the window
    // system has really made this one active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QObject context;
    bool stillOpenAfterEscape = false;
    QTimer::singleShot(0, &context, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Owned by the window it interrupts: the window manager keeps it
        // over that window and minimises the two together.
        EXPECT_EQ(box->parentWidget(), &window);
        QTest::keyClick(box, Qt::Key_Escape);
        // Looks one turn of the loop later, so that a close set off by Escape would have had its
        // effect by then.
        QTimer::singleShot(0, &context, [&, box] {
            stillOpenAfterEscape = QApplication::activeModalWidget() == box && box->isVisible();
            // The first button is "&Sim", hence the Yes expected below. Without this click the box
            // would stay open and the call would never return.
            box->buttons().first()->click();
        });
    });
    EXPECT_EQ(app().messageBox(QStringLiteral("Excluir?"), QStringLiteral("Ardelo"), 0x24), Answer::Yes);
    EXPECT_TRUE(stillOpenAfterEscape);
    // The window system gives activation back in its own time, so the test waits for it before
    // asking for the active window.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::activeWindow(), &window);
}

// A caption longer than the text: the box is wide enough for a window
// manager's title bar to show it whole beside its buttons (checked under
// openbox in tests/desktop).
TEST(RealMessageBoxBehaviour, ALongCaptionWidensTheBox)
{
    QObject context;
    int boxWidth = 0;
    int captionWidth = 0;
    QTimer::singleShot(0, &context, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Bold text is as a rule wider than regular text of the same font, which makes this the
        // stricter measure of the caption.
        QFont bold = box->font();
        bold.setBold(true);
        captionWidth = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
        boxWidth = box->width();
        // Comes last, as the title and width have to be read while the box is open.
        box->buttons().first()->click();
    });
    app().messageBox(QStringLiteral("Feito."), QStringLiteral("Um título bem mais longo que o texto da caixa"),
                     ardelo::MessageBox::Ok | ardelo::MessageBox::Information);
    EXPECT_GT(boxWidth, captionWidth);

    // A box of Qt's own (a file dialog's question) too.
    QMessageBox own(QMessageBox::Warning, QStringLiteral("Um título muito, muito mais longo que o texto e os botões da caixa"), QStringLiteral("Sim?"),
                    QMessageBox::Yes | QMessageBox::No);
    // show() does not block as exec() would, so the width can be read right here and the box goes
    // at the end of the test.
    own.show();
    QFont bold = own.font();
    bold.setBold(true);
    EXPECT_GT(own.width(), QFontMetrics(bold).horizontalAdvance(own.windowTitle()));
}

// ---------------------------------------------------------------- windows

// What the test windows did, in order.
std::vector<std::string>& journal()
{
    // One list for all forms, which lives until the program ends; the fixture empties it before
    // each test.
    static std::vector<std::string> entries;
    return entries;
}

// Each name makes a type of its own, so createForm() can be given different window classes whose
// journal entries tell them apart.
template <const char* Name>
struct JournalForm : QWidget {
    JournalForm() { journal().push_back(std::string(Name) + " created"); }
    ~JournalForm() override
    {
        // Read in the destructor's body, while the QWidget part is still whole. A form destroyed
        // while on screen leaves a different entry, which fails the lists that expect plain
        // "destroyed".
        journal().push_back(std::string(Name) + (isVisible() ? " destroyed visible" : " destroyed"));
    }
};

// Named arrays, because a string literal cannot itself be a template argument for a pointer.
constexpr char kMain[] = "main";
constexpr char kAbout[] = "about";
constexpr char kBroken[] = "broken";
using MainForm = JournalForm<kMain>;
using AboutForm = JournalForm<kAbout>;

struct BrokenForm : JournalForm<kBroken> {
    BrokenForm()
    {
        // The base is complete by now, so its destructor still runs and "broken destroyed" follows
        // "broken created"; a throw from the base's own constructor would leave out the second
        // entry.
        throw ardelo::DatabaseError(QStringLiteral("Table1: Cannot open file \"banco.db\""));
    }
};

// A main window that refuses to close while it has something pending.
struct RefusingForm : QWidget {
    // Shared by all forms of this type and kept from test to test, so a test sets it before it
    // closes anything.
    static inline bool refuse = true;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        journal().push_back(refuse ? "close refused" : "close accepted");
        // Qt leaves a window shown when its close event is ignored, so close() then changes
        // nothing but the journal.
        if (refuse)
            event->ignore();
    }
};

class Windows : public ::testing::Test {
protected:
    void SetUp() override
    {
        journal().clear();
        // The first completed form becomes the main one, so a leftover would take that place from
        // the next test's form. A fatal failure here keeps the test body from running.
        ASSERT_EQ(app().mainForm(), nullptr) << "a previous test left windows behind";
    }

    // Runs the loop with `steps` run one after the other from inside it;
    // gives up (and fails) if the loop is still running after five seconds.
    int runWith(std::vector<std::function<void()>> steps)
    {
        // Lives only as long as this call, so a queued step or the five-second timer cannot fire
        // in a later test.
        QObject context;
        m_steps = std::move(steps);
        QTimer::singleShot(0, &context, [this, &context] { nextStep(&context); });
        QTimer::singleShot(5000, &context, [] {
            ADD_FAILURE() << "the loop did not end";
            // The failure is recorded by ADD_FAILURE; the exit code is 0 either way and says
            // nothing about it.
            QCoreApplication::exit(0);
        });
        return app().run();
    }

private:
    void nextStep(QObject* context)
    {
        if (m_steps.empty())
            return;
        // Moved out and erased before it runs, so the list already starts at the following step
        // while this one works.
        auto step = std::move(m_steps.front());
        m_steps.erase(m_steps.begin());
        step();
        // Queued only after the step has returned, which gives the loop a turn between two steps.
        // Once the loop has ended no further step runs: the tests count on that when their last
        // step would log "still running".
        QTimer::singleShot(0, context, [this, context] { nextStep(context); });
    }

    std::vector<std::function<void()>> m_steps;
};

TEST_F(Windows, AFailingWindowIsGoneNothingIsShownAndTheFailureBoxIsRecorded)
{
    MessageBoxRecorder boxes;
    // Any non-null pointer will do, as it is never dereferenced; null would not show whether
    // createForm() resets it on failure.
    BrokenForm* broken = reinterpret_cast<BrokenForm*>(&boxes);  // must be cleared
    EXPECT_FALSE(app().createForm(broken));
    EXPECT_EQ(broken, nullptr);
    EXPECT_EQ(app().mainForm(), nullptr);
    EXPECT_THAT(journal(), ::testing::ElementsAre("broken created", "broken destroyed"));
    // Not even a hidden, half-built window may be left behind by the failed constructor.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());

    ASSERT_EQ(boxes.calls().size(), 1u) << "shown at once: the loop has not started";
    EXPECT_EQ(boxes.calls()[0].caption, QStringLiteral("Application Error"));
    EXPECT_EQ(boxes.calls()[0].flags, 0x2010u);
    EXPECT_TRUE(boxes.calls()[0].text.startsWith(
        QStringLiteral("Exception DatabaseError in module %1 at ").arg(programName())));
    EXPECT_TRUE(boxes.calls()[0].text.endsWith(QStringLiteral("\nTable1: Cannot open file \"banco.db\".")));
}

TEST_F(Windows, TheFirstCompletedWindowIsTheMainOneAndWindowsStartHidden)
{
    MessageBoxRecorder boxes;
    BrokenForm* broken = nullptr;
    MainForm* main = nullptr;
    AboutForm* about = nullptr;
    // Fails first on purpose: the failed form must not take the place of the main one, which goes
    // to the next form that completes.
    ASSERT_FALSE(app().createForm(broken));
    ASSERT_TRUE(app().createForm(main));
    ASSERT_TRUE(app().createForm(about));
    EXPECT_EQ(app().mainForm(), main);
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(about->isVisible());

    // The first step finds the main window already shown, by run() itself. Closing it in the
    // second ends the loop with 0 and leaves no main form for the next test to trip over.
    EXPECT_EQ(runWith({[&] { EXPECT_TRUE(main->isVisible()); }, [&] { main->close(); }}), 0);
}

TEST_F(Windows, ClosingTheMainWindowEndsTheLoopEvenWithTheOtherShownAndTheLastCreatedGoesFirst)
{
    MainForm* main = nullptr;
    AboutForm* about = nullptr;
    ASSERT_TRUE(app().createForm(main));
    ASSERT_TRUE(app().createForm(about));
    // Drops the two "created" entries, so the list below holds only what happens from the run
    // onwards.
    journal().clear();

    const int code = runWith({
        [&] { about->show(); },
        [&] { about->close(); },  // only hides it
        [&] {
            journal().push_back(about->isVisible() ? "about visible" : "about hidden");
            about->show();
        },
        [&] { main->close(); },
        [&] { journal().push_back("still running"); },
    });

    EXPECT_EQ(code, 0);
    // "about" was shown again before the main window closed, yet its entry is not "destroyed
    // visible", so it has to be hidden before it is destroyed. It was created last and goes first.
    // "still running" is missing because the loop ended before that step.
    EXPECT_THAT(journal(), ::testing::ElementsAre("about hidden", "about destroyed", "main destroyed"));
    EXPECT_EQ(app().mainForm(), nullptr);
}

TEST_F(Windows, AMainWindowThatRefusesToCloseKeepsTheLoopRunning)
{
    RefusingForm* main = nullptr;
    ASSERT_TRUE(app().createForm(main));
    RefusingForm::refuse = true;

    // The first close is refused, so the next step still runs, finds the window shown and lifts
    // the refusal. The second close is accepted and ends the loop before the last step.
    const int code = runWith({
        [&] { main->close(); },
        [&] {
            journal().push_back(main->isVisible() ? "still shown" : "hidden");
            RefusingForm::refuse = false;
        },
        [&] { main->close(); },
        [&] { journal().push_back("still running"); },
    });

    EXPECT_EQ(code, 0);
    // RefusingForm logs neither its creation nor its end, so the list holds just the two attempts
    // to close and the entry of the step between them.
    EXPECT_THAT(journal(), ::testing::ElementsAre("close refused", "still shown", "close accepted"));
}

} // namespace
