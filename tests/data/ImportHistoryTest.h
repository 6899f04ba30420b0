/*
 * Declares the Qt Test case for listing and undoing bill imports; its slots run in the order
 * declared.
 */
#pragma once

#include <QObject>

class ImportHistoryTest final : public QObject
{
    Q_OBJECT
private slots:
    void undoDeletesWhatIsAsTheImportWroteIt();
    void aFailedUndoChangesNothing_data();
    void aFailedUndoChangesNothing();
    void aLedgerWithoutImportsHasNone();
    void theFingerprintTellsAnyChangedValue_data();
    void theFingerprintTellsAnyChangedValue();
};
