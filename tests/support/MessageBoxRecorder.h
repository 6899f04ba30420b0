#pragma once

#include "AppExitRecorder.h"
#include "MessageBoxes.h"

#include <QList>

// Answers and records every message box while it lives. A box with only OK is
// answered OK; a question takes the next queued answer, and one that comes with
// no answer queued fails the test at once and is answered No.
class MessageBoxRecorder final
{
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void answer(MessageBoxes::Button button);
    int pendingAnswers() const { return int(m_answers.size()); }

    QList<MessageBoxes::Request> boxes() const { return m_boxes; }
    MessageBoxes::Request last() const;
    int count() const { return int(m_boxes.size()); }
    void clear() { m_boxes.clear(); }

private:
    MessageBoxes::Button respond(const MessageBoxes::Request& request);

    QList<MessageBoxes::Button> m_answers;
    QList<MessageBoxes::Request> m_boxes;
};
