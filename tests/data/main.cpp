/*
 * Runs the test classes of the data layer in one process under a QCoreApplication, so no window
 * system is needed. It lowers the strength of PasswordForm, collects one object per class in a
 * list and hands the list to runTestClasses, whose result becomes the exit code. A new test class
 * needs its include and its line in the list, or it is not run.
 */
#include "BalanceSummaryTest.h"
#include "BalanceTotalsTest.h"
#include "DailySumsTest.h"
#include "DatasetTest.h"
#include "EntryStoreTest.h"
#include "ExactSumTest.h"
#include "ImportedRowsTest.h"
#include "ImportHistoryTest.h"
#include "JournalBlocksTest.h"
#include "JournalReloadTest.h"
#include "JournalWriterTest.h"
#include "KeySlotsTest.h"
#include "LedgerBackupsTest.h"
#include "LedgerTest.h"
#include "ListFilesTest.h"
#include "LoginPasswordTest.h"
#include "MonthlySumsTest.h"
#include "PasswordFormTest.h"
#include "RecoveryCodeTest.h"
#include "RecycleBinTest.h"
#include "SchemaTest.h"
#include "SettingsTest.h"
#include "TextRulesTest.h"
#include "UndoStackTest.h"

#include "PasswordForm.h"

#include "TestClassRunner.h"

#include <memory>
#include <QCoreApplication>
#include <vector>

// Runs every test class of the data layer.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Set before any test object exists, so that no test derives a password form at a higher
    // strength.
    PasswordForm::setStrength(PasswordForm::Strength::Minimum);

    // Owns the test objects. Declared after the application object, the list is destroyed before
    // it, as QObjects should be.
    std::vector<std::unique_ptr<QObject>> tests;
    tests.emplace_back(new TextRulesTest);
    tests.emplace_back(new PasswordFormTest);
    tests.emplace_back(new LoginPasswordTest);
    tests.emplace_back(new LedgerTest);
    tests.emplace_back(new DatasetTest);
    tests.emplace_back(new JournalReloadTest);
    tests.emplace_back(new JournalBlocksTest);
    tests.emplace_back(new ListFilesTest);
    tests.emplace_back(new SettingsTest);
    tests.emplace_back(new BalanceSummaryTest);
    tests.emplace_back(new BalanceTotalsTest);
    tests.emplace_back(new MonthlySumsTest);
    tests.emplace_back(new DailySumsTest);
    tests.emplace_back(new ExactSumTest);
    tests.emplace_back(new EntryStoreTest);
    tests.emplace_back(new ImportedRowsTest);
    tests.emplace_back(new ImportHistoryTest);
    tests.emplace_back(new SchemaTest);
    tests.emplace_back(new JournalWriterTest);
    tests.emplace_back(new RecoveryCodeTest);
    tests.emplace_back(new RecycleBinTest);
    tests.emplace_back(new KeySlotsTest);
    tests.emplace_back(new LedgerBackupsTest);
    tests.emplace_back(new UndoStackTest);

    return runTestClasses(app, tests);
}
