/*
 * Declares a Qt Test class whose private slots run as test cases; a slot whose name ends in _data
 * runs before the slot it is named after and fills the table of rows that slot is repeated for.
 */
#pragma once

#include <QObject>

class JournalBlocksTest final : public QObject
{
    Q_OBJECT
private slots:
    void anyOrderOfReadingShowsTheFullJournal_data();
    void anyOrderOfReadingShowsTheFullJournal();
    void writesAmongUnreadRowsKeepTheJournalOrder_data();
    void writesAmongUnreadRowsKeepTheJournalOrder();
    void keptRowCountFollowsEveryWriter();
    void datesThatAreNotTextAreReadWhole();
    void selectionReadInAnyOrderShowsTheFullRead_data();
    void selectionReadInAnyOrderShowsTheFullRead();
    void writesIntoASelectionStandWhereAFullReadPutsThem_data();
    void writesIntoASelectionStandWhereAFullReadPutsThem();
    void fullReadAfterOnlyTheLastBlockWasHeld();
    void aWalkThatLetsGoOfItsRowsReadsThemAgain_data();
    void aWalkThatLetsGoOfItsRowsReadsThemAgain();
};
