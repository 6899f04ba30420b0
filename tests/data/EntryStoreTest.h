/*
 * Declares two data-driven Qt Test cases, each fed by its own _data slot.
 */
#pragma once

#include <QObject>

class EntryStoreTest final : public QObject
{
    Q_OBJECT
private slots:
    void checkStorableNamesTheFirstFault_data();
    void checkStorableNamesTheFirstFault();
    void hasEmptyRequiredTrimsOnlyControlCodes_data();
    void hasEmptyRequiredTrimsOnlyControlCodes();
};
