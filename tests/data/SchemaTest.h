/*
 * Declares the schema tests; a slot ending in _data fills the table of test rows for the slot of
 * the same name without that ending.
 */
#pragma once

#include <QObject>

class SchemaTest : public QObject
{
    Q_OBJECT
private slots:
    void everyEarlierShapeMigratesToTheNewSchema_data();
    void everyEarlierShapeMigratesToTheNewSchema();
    void aFailedMigrationLeavesTheLedgerAsItWas();
    void importsOfVersion1BecomeBatches();
    void aFailedStepToVersion2LeavesTheImportsAsTheyWere();
    void aLedgerSetBackToVersion0MigratesWhole();
    void aLedgerOfANewerVersionIsRefused();
    void aDroppedRowCountIsMadeAgain();
    void aDroppedStaleMarkIsMadeAgain_data();
    void aDroppedStaleMarkIsMadeAgain();
};
