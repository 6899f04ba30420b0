#pragma once

#include <QObject>

class QLineEdit;
class QString;
class QChar;

// The key rule of an amount field: digits, one decimal point and backspace are
// typed; every other character is discarded. Text pasted from the context menu
// is not filtered.
class AmountKeyFilter final : public QObject
{
    Q_OBJECT
public:
    // "." only when the field's whole text holds no point yet (a selected part
    // counts too); "0" to "9"; backspace. Nothing else.
    static bool accepts(QChar typed, const QString& currentText);

    // Filters the keys typed into the field for as long as the field lives.
    static void install(QLineEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AmountKeyFilter(QLineEdit* edit);
};
