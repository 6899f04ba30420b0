/*
 * Declares the Qt Test slots for the text, number and date rules; a slot ending in _data supplies
 * the rows for the slot of the same name, and the round trip of dates at the end has no table.
 */
#pragma once

#include <QObject>

class TextRulesTest final : public QObject
{
    Q_OBJECT
private slots:
    void trimmedRemovesControlCodesAtBothEnds_data();
    void trimmedRemovesControlCodesAtBothEnds();
    void withoutUnstorableRemovesWhatNoSheetHolds_data();
    void withoutUnstorableRemovesWhatNoSheetHolds();
    void formatNumberWritesTheGeneralForm_data();
    void formatNumberWritesTheGeneralForm();
    void parseDecimalTakesOnlyPlainDecimals_data();
    void parseDecimalTakesOnlyPlainDecimals();
    void amountRuleTakesWhatSumsCanHold_data();
    void amountRuleTakesWhatSumsCanHold();
    void withoutExponentWritesPlainDigits_data();
    void withoutExponentWritesPlainDigits();
    void parseDateTakesOnlyRealDaysInDashForm_data();
    void parseDateTakesOnlyRealDaysInDashForm();
    void dateTextRoundTripsThroughParseDate();
};
