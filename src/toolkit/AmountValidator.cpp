/*
 * Grades a field's whole text through TextRules: a complete amount first, then a possible start.
 */
#include "AmountValidator.h"

#include "TextRules.h"

AmountValidator::AmountValidator(QObject* parent) : QValidator(parent) {}

QValidator::State AmountValidator::validate(QString& input, int&) const
{
    if (TextRules::isAmountText(input))
        return Acceptable;
    return TextRules::isAmountPrefix(input) ? Intermediate : Invalid;
}
