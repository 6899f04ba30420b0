/*
 * Stands in for the user at message boxes: the constructor installs a responder that stores each
 * request and returns a button at once. Tests queue answers before the action that asks, and they
 * are used up in that order. Answers left over at destruction only cause a warning.
 */
#include "MessageBoxRecorder.h"

#include <QTest>

namespace {

const char* buttonName(MessageBoxes::Button button)
{
    switch (button) {
    case MessageBoxes::Button::Ok:
        return "Ok";
    case MessageBoxes::Button::Yes:
        return "Yes";
    case MessageBoxes::Button::No:
        return "No";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

} // namespace

MessageBoxRecorder::MessageBoxRecorder()
{
    MessageBoxes::setResponder([this](const MessageBoxes::Request& request) { return respond(request); });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    MessageBoxes::setResponder({});
    if (!m_answers.isEmpty())
        qWarning("MessageBoxRecorder: %d queued answer(s) never used", int(m_answers.size()));
}

void MessageBoxRecorder::answer(MessageBoxes::Button button)
{
    m_answers.append(button);
}

MessageBoxes::Request MessageBoxRecorder::last() const
{
    // Gives a default request when nothing was recorded.
    return m_boxes.isEmpty() ? MessageBoxes::Request{} : m_boxes.last();
}

MessageBoxes::Button MessageBoxRecorder::respond(const MessageBoxes::Request& request)
{
    // Stored before answering, so boxes that fail the test are counted too.
    m_boxes.append(request);
    const bool okOnly = request.buttons.size() == 1 && request.buttons.first() == MessageBoxes::Button::Ok;
    // Returns before the queue is touched, so a queued Yes waits for the next real question.
    if (okOnly)
        return MessageBoxes::Button::Ok;
    if (m_answers.isEmpty()) {
        const QByteArray message = "unexpected question box: " + request.text.toUtf8();
        QTest::qFail(message.constData(), __FILE__, __LINE__);
        return MessageBoxes::Button::No;
    }
    const MessageBoxes::Button answer = m_answers.takeFirst();
    if (!request.buttons.contains(answer)) {
        const QByteArray message = QByteArray("queued answer ") + buttonName(answer) +
                                   " is not a button of the box: " + request.text.toUtf8();
        QTest::qFail(message.constData(), __FILE__, __LINE__);
        // qFail() records the failure but returns, so the caller still needs a button the box has.
        return request.buttons.contains(MessageBoxes::Button::No) ? MessageBoxes::Button::No
                                                                  : request.buttons.first();
    }
    return answer;
}
