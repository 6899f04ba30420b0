/*
 * Declares a Qt Test class whose private slots the test runner calls in the order they stand here.
 * A slot ending in _data runs first and fills a table for the slot of the same name without the
 * suffix, which then runs once per row, so both names must change together.
 */
#pragma once

#include <QObject>

class KeySlotsTest final : public QObject
{
    Q_OBJECT
private slots:
    void secretBytesMoveAndCopy();
    void utf8OfEncodesAsQtDoes_data();
    void utf8OfEncodesAsQtDoes();
    void wipeZeroesTheCharactersInPlace();

    void newDatabaseKeyIsARawKey();
    void pathForReplacesTheSuffix_data();
    void pathForReplacesTheSuffix();

    void sealedKeyOpensAfterWriteAndRead_data();
    void sealedKeyOpensAfterWriteAndRead();
    void sealRefusesWhatCannotBeSealed_data();
    void sealRefusesWhatCannotBeSealed();
    void recoveryCodeOpensAsTyped_data();
    void recoveryCodeOpensAsTyped();
    void newPasswordKeepsKeyAndRecoverySlot();
    void newRecoveryCodeKeepsKeyAndPasswordSlot();
    void verifierForm_data();
    void verifierForm();

    void hostileFileIsRefused_data();
    void hostileFileIsRefused();
    void tamperedSlotWithMatchingCheckOpensNothing_data();
    void tamperedSlotWithMatchingCheckOpensNothing();

    void writeIsOwnerOnly_data();
    void writeIsOwnerOnly();
    void failedWriteKeepsTheOldFile();
};
