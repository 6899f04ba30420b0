/*
 * Declares the Qt Test class for Dataset. The private slots run as tests in the order of their
 * declaration. A slot ending in _data is not a test itself: Qt Test calls it first to build the
 * rows, then runs the slot of the same base name once per row.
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
    void setFieldTextConvertsThroughTheColumn_data();
    void setFieldTextConvertsThroughTheColumn();
    void badNumberTextWritesNothing_data();
    void badNumberTextWritesNothing();
    void appendPostInsertsTheRow();
    void editKeyPostUpdatesExactlyThatRow();
    void editKeyOfADeletedRowFailsAndWritesNothing();
    void refusedPostLeavesTheTableAsItWas();
    void cancelDropsThePendingChange();
    void deleteCurrentRemovesTheRowFromFileAndSnapshot();
    void deleteCurrentOnAnEmptyDatasetFails();
    void runCommandLeavesTheDatasetClosed();
    void modelShowsTheSnapshot();
    void accessOutsideTheSnapshotFails_data();
    void accessOutsideTheSnapshotFails();
};
