/*
 * Asks for one line of text and limits it by its encoded size instead of its character count. The
 * validator on the field passes each edit to fits, so typing and pasting obey the same rule. ask
 * builds the box, runs it and hands back the text.
 */
#include "InputBox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QValidator>
#include <QVBoxLayout>

namespace {

// Refuses every edit that would leave a text the field may not hold.
class GbkLimit final : public QValidator
{
public:
    using QValidator::QValidator;
    // Never Intermediate: a text either fits or the edit is refused. The empty text takes 0 bytes
    // and is accepted, so OK works on an empty field.
    State validate(QString& input, int&) const override
    {
        return InputBox::fits(input) ? Acceptable : Invalid;
    }
};

QString shownPrompt(QString prompt)
{
    // A lone CR breaks the line in the prompt as LF does.
    prompt.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Runs after each CRLF has become one LF; the other way round, one CRLF would show as two line
    // breaks.
    prompt.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return prompt;
}

} // namespace

InputBox::InputBox(const QString& caption, const QString& prompt, const QString& preset, QWidget* parent)
    : QDialog(parent), m_prompt(new QLabel(shownPrompt(prompt), this)), m_field(new QLineEdit(this))
{
    setObjectName(QStringLiteral("InputBox"));
    setWindowTitle(caption);
    setModal(true);
    m_prompt->setObjectName(QStringLiteral("Prompt"));
    m_field->setObjectName(QStringLiteral("Edit"));
    m_field->setValidator(new GbkLimit(m_field));
    m_field->setText(preset);
    m_field->selectAll();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_field);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_field->setFocus();
}

QString InputBox::text() const
{
    return m_field->text();
}

std::optional<QString> InputBox::ask(QWidget* parent, const QString& caption, const QString& prompt,
                                     const QString& preset)
{
    InputBox box(caption, prompt, preset, parent);
    // nullopt means cancelled; an empty string means OK on an empty field.
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.text();
}

bool InputBox::fits(const QString& text)
{
    // A fresh encoder for each call, since an error stays recorded in it. The conversion happens
    // on assignment to bytes, so hasError is read afterwards. 127 Chinese characters and one Latin
    // letter make 255 bytes and fit; 128 Chinese characters make 256 and do not.
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.encode(text);
    return !gbk.hasError() && bytes.size() <= kMaxBytes;
}
