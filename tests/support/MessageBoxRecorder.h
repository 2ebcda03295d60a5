#pragma once

// Shared helpers for widget tests.
//
//   ardelo::test::MessageBoxRecorder boxes;      // every box now lands here
//   boxes.answerWith(MessageBox::Answer::No);   // the next box answers "Não"
//   ... drive the window ...
//   ardelo::test::flushReports();               // deliver queued error reports
//   ASSERT_EQ(boxes.calls().size(), 1u);
//   EXPECT_EQ(boxes.calls()[0].text, "Field 'Nome' must have a value.");
//
// Errors that escape a handler reach the box only once control is back in
// the event loop, so call flushReports() before looking at calls().

#include "Application.h"

#include <QString>

#include <deque>
#include <vector>

namespace ardelo::test {

// One call of Application::messageBox.
struct MessageBoxCall {
    QString text;
    QString caption;
    MessageBox::Flags flags = 0;
};

// Installs itself as the application's message-box handler for its lifetime
// (restoring the previous handler when destroyed), records every call and
// answers each from the queue given to answerWith(), Answer::Ok once the
// queue is empty. Needs the Application of the test main.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    // Queues the answer of the next box not answered yet.
    void answerWith(MessageBox::Answer answer);

    const std::vector<MessageBoxCall>& calls() const { return m_calls; }
    // The texts of the calls, in order (handy for EXPECT_THAT / ElementsAre).
    std::vector<QString> texts() const;
    void clear() { m_calls.clear(); }

private:
    MessageBox::Answer record(const QString& text, const QString& caption, MessageBox::Flags flags);

    Application::MessageBoxHandler m_previous;
    std::vector<MessageBoxCall> m_calls;
    std::deque<MessageBox::Answer> m_answers;
};

// Runs the event loop until every error report queued by
// Application::ReportError has been shown (bounded, so a report that keeps
// queueing new ones cannot hang the test), then processes what is left.
void flushReports();

} // namespace ardelo::test
