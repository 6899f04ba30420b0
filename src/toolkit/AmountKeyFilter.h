#pragma once

#include <QObject>

class QLineEdit;
class QString;
class QChar;

// The key rule of an amount field: digits, one decimal point and backspace are
// typed; every other character is discarded. Pasted and dropped text passes the
// amount rule of AmountValidator, which install() sets as well.
class AmountKeyFilter final : public QObject
{
    Q_OBJECT
public:
    // "." only when the field's whole text holds no point yet (a selected part
    // counts too); "0" to "9"; backspace. Nothing else.
    static bool accepts(QChar typed, const QString& currentText);

    // Filters the keys typed into the field and validates every change of its
    // text by the user, for as long as the field lives; input methods are off.
    static void install(QLineEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AmountKeyFilter(QLineEdit* edit);
};
