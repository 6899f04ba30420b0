/*
 * Declares the Qt Test case for exact decimal sums; each `_data` slot feeds rows to the slot named
 * without the suffix. The constructor and destructor have to be defined where Ledger and
 * LedgerFixture are complete types, because the unique_ptr members delete them.
 */
#pragma once

#include <memory>
#include <QObject>

class Ledger;
class LedgerFixture;

class ExactSumTest final : public QObject
{
    Q_OBJECT
public:
    ExactSumTest();
    ~ExactSumTest() override;

private slots:
    void initTestCase();
    void sumShowsTheExactDecimal_data();
    void sumShowsTheExactDecimal();
    void eachDoubleCountsAsItsShortestDecimal_data();
    void eachDoubleCountsAsItsShortestDecimal();
    void addDecimalReadsPlainDecimals_data();
    void addDecimalReadsPlainDecimals();
    void refusesWhatItCannotHold_data();
    void refusesWhatItCannotHold();
    void textAgreesWithTheGeneralNumberForm();
    void randomAmountsSumExactly_data();
    void randomAmountsSumExactly();
    void aggregateSumsLikeSumButExactly_data();
    void aggregateSumsLikeSumButExactly();
    void aggregateNamesTheKeyItCannotHold_data();
    void aggregateNamesTheKeyItCannotHold();

private:
    // One empty ledger for the statements that only read.
    std::unique_ptr<LedgerFixture> m_fixture;
    // Declared after the fixture, so it is destroyed before it.
    std::unique_ptr<Ledger> m_ledger;
};
