/*
 * Declares the test class; its last slot has no _data partner and therefore runs once.
 */
#pragma once

#include <QObject>

class PasswordFormTest final : public QObject
{
    Q_OBJECT
private slots:
    void hashFormIsToldApartFromPlainValues_data();
    void hashFormIsToldApartFromPlainValues();
    void matchesChecksTheTypedText_data();
    void matchesChecksTheTypedText();
    void hashesOfOnePasswordDiffer();
};
