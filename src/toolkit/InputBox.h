#pragma once

#include <optional>
#include <QDialog>

class QLabel;
class QLineEdit;

// The standard input box: a caption, a prompt, one text field with a preset text
// wholly selected, OK (default, Enter) and Cancel (Esc). The field takes at most
// 255 bytes in GBK, a Chinese character counting two; a character GBK cannot hold
// is refused as it is typed or pasted.
class InputBox final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxBytes = 255;

    InputBox(const QString& caption, const QString& prompt, const QString& preset, QWidget* parent = nullptr);

    QString text() const;

    // Shows the box modally; the text as typed on OK, nothing on Cancel or close.
    static std::optional<QString> ask(QWidget* parent, const QString& caption, const QString& prompt,
                                      const QString& preset);

    // Whether a text fits the field: GBK can hold it in at most kMaxBytes bytes.
    static bool fits(const QString& text);

private:
    QLabel* m_prompt;
    QLineEdit* m_field;
};
