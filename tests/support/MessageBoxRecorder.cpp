/*
 * Stands in for message boxes during a test: the constructor installs a handler that stores each
 * call and answers from a queue, and the destructor puts the earlier handler back.
 */
#include "MessageBoxRecorder.h"

#include <QCoreApplication>

namespace ardelo::test {

MessageBoxRecorder::MessageBoxRecorder()
{
    Application* const application = Application::instance();
    Q_ASSERT(application != nullptr);
    m_previous = application->messageBoxHandler();
    application->setMessageBoxHandler(
        [this](const QString& text, const QString& caption, MessageBox::Flags flags) { return record(text, caption, flags); });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    // The Application may already be gone, and then there is no handler to restore.
    if (Application* const application = Application::instance())
        application->setMessageBoxHandler(std::move(m_previous));
}

void MessageBoxRecorder::answerWith(MessageBox::Answer answer)
{
    m_answers.push_back(answer);
}

std::vector<QString> MessageBoxRecorder::texts() const
{
    std::vector<QString> texts;
    texts.reserve(m_calls.size());
    for (const MessageBoxCall& call : m_calls)
        texts.push_back(call.text);
    return texts;
}

MessageBox::Answer MessageBoxRecorder::record(const QString& text, const QString& caption, MessageBox::Flags flags)
{
    m_calls.push_back({text, caption, flags});
    // With no answer queued a box gets Ok; otherwise answers are used up in the order given.
    if (m_answers.empty())
        return MessageBox::Answer::Ok;
    const MessageBox::Answer next = m_answers.front();
    m_answers.pop_front();
    return next;
}

void flushReports()
{
    Application* const application = Application::instance();
    // Handling one report may post another, so this repeats until none are pending, with 100
    // rounds as the limit.
    for (int round = 0; round < 100 && application != nullptr && application->pendingReports() > 0; ++round)
        QCoreApplication::sendPostedEvents(application, QEvent::MetaCall);
    QCoreApplication::processEvents();
}

} // namespace ardelo::test
