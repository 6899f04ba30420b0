/*
 * Declares Qt Test cases as private slots, which the framework finds through the meta-object and
 * runs in order of declaration. A slot whose name ends in _data runs before its namesake without
 * the suffix and supplies the rows that the test is repeated for.
 */
#pragma once

#include <QObject>

class DatasetTest final : public QObject
{
    Q_OBJECT
private slots:
    void runQueryBindsNamedParametersAsText_data();
    void runQueryBindsNamedParametersAsText();
    void missingParameterFailsAndLeavesTheDatasetClosed();
    void nullStaysApartFromEmptyAndZero();
    void walkVisitsEveryRowOnce();
    void writtenAmountIsStoredAsTyped_data();
    void writtenAmountIsStoredAsTyped();
    void badAmountWritesNothing_data();
    void badAmountWritesNothing();
    void addPlacesTheWrittenRow();
    void modifyWritesExactlyThatRow();
    void modifyOfADeletedRowFailsAndWritesNothing();
    void refusedWriteLeavesTheTableAsItWas();
    void removeCurrentRemovesTheRowFromFileAndSnapshot();
    void removeCurrentOnAnEmptyDatasetFails();
    void runCommandLeavesTheDatasetClosed();
    void modelShowsTheSnapshot();
    void accessOutsideTheSnapshotFails_data();
    void accessOutsideTheSnapshotFails();
};
