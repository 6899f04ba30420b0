/*
 * Declares the undo tests as Qt Test slots; two of the three have a _data table.
 */
#pragma once

#include <QObject>

class UndoStackTest final : public QObject
{
    Q_OBJECT
private slots:
    void undoThenRedoGivesTheJournalBack_data();
    void undoThenRedoGivesTheJournalBack();
    void refusesAnEntryChangedByAnotherProgram_data();
    void refusesAnEntryChangedByAnotherProgram();
    void textsSayWhatComesNext();
};
