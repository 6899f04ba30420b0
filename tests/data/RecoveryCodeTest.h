/*
 * Declares Qt Test slots for recovery codes, one fed by a table.
 */
#pragma once

#include <QObject>

class RecoveryCodeTest final : public QObject
{
    Q_OBJECT
private slots:
    void generatedCodesAreGroupsOfTheAlphabet();
    void normalizedReadsTheCodeAsTyped_data();
    void normalizedReadsTheCodeAsTyped();
};
