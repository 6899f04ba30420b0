/*
 * Declares Qt Test cases as private slots: a slot ending in _data fills the table of rows for the
 * slot of the same name, and one case runs without a table.
 */
#pragma once

#include <QObject>

class SettingsTest final : public QObject
{
    Q_OBJECT
private slots:
    void writeIsOwnerOnlyAndReadsBack_data();
    void writeIsOwnerOnlyAndReadsBack();
    void loadFailureNamesTheFile_data();
    void loadFailureNamesTheFile();
    void emptyWebAddressFallsBackToTheHelpPage();
    void openableWebAddressTakesOnlyWebAndFileAddresses_data();
    void openableWebAddressTakesOnlyWebAndFileAddresses();
    void backupCountsReadOrFallBack_data();
    void backupCountsReadOrFallBack();
    void binKeepDaysReadOrFallBack_data();
    void binKeepDaysReadOrFallBack();
};
