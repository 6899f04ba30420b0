/*
 * Declares the recycle bin tests; the purge slot gets its rows from its _data partner.
 */
#pragma once

#include <QObject>

class RecycleBinTest final : public QObject
{
    Q_OBJECT
private slots:
    void listsTheLatestDeletedFirst();
    void purgeKeepsWhatIsExactlyThatOld_data();
    void purgeKeepsWhatIsExactlyThatOld();
    void emptyForgetsEverythingAndRestoresNothing();
};
