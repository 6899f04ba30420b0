/*
 * Declares the test class; each _data slot supplies the rows for the slot it is named after.
 */
#pragma once

#include <QObject>

class LoginPasswordTest final : public QObject
{
    Q_OBJECT
private slots:
    void loginChecksTheFirstRow_data();
    void loginChecksTheFirstRow();
    void setHashesEveryRow_data();
    void setHashesEveryRow();
    void changeChecksInOrderAndStoresTrimmed_data();
    void changeChecksInOrderAndStoresTrimmed();
};
