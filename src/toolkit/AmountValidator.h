#pragma once

#include <QValidator>

// The amount rule for every way text reaches an amount field: typing, pasting
// (menu, keys, middle click) and dropping. A change that would leave something
// other than an amount, or the start of one ("" or "."), is refused whole.
class AmountValidator final : public QValidator
{
    Q_OBJECT
public:
    explicit AmountValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};
