#pragma once

#include <QObject>

class SchemaTest : public QObject
{
    Q_OBJECT
private slots:
    void everyEarlierShapeMigratesToTheNewSchema_data();
    void everyEarlierShapeMigratesToTheNewSchema();
    void aFailedMigrationLeavesTheLedgerAsItWas();
    void aLedgerOfANewerVersionIsRefused();
    void aDroppedRowCountIsMadeAgain();
};
