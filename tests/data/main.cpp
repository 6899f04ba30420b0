#include "BalanceSummaryTest.h"
#include "DatasetTest.h"
#include "JournalReloadTest.h"
#include "LedgerTest.h"
#include "ListFilesTest.h"
#include "PasswordFormTest.h"
#include "SettingsTest.h"
#include "TextRulesTest.h"

#include "PasswordForm.h"

#include <memory>
#include <QCoreApplication>
#include <QTest>
#include <vector>

// Runs every test class of the data layer. A first argument naming a class
// ("DatasetTest") runs that class alone, with the remaining Qt Test arguments.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PasswordForm::setStrength(PasswordForm::Strength::Minimum);

    std::vector<std::unique_ptr<QObject>> tests;
    tests.emplace_back(new TextRulesTest);
    tests.emplace_back(new PasswordFormTest);
    tests.emplace_back(new LedgerTest);
    tests.emplace_back(new DatasetTest);
    tests.emplace_back(new JournalReloadTest);
    tests.emplace_back(new ListFilesTest);
    tests.emplace_back(new SettingsTest);
    tests.emplace_back(new BalanceSummaryTest);

    QStringList arguments = app.arguments();
    QString only;
    if (arguments.size() > 1 && !arguments.at(1).startsWith(QLatin1Char('-'))) {
        only = arguments.at(1);
        arguments.removeAt(1);
    }
    int failed = 0;
    bool ran = false;
    for (const auto& test : tests) {
        if (!only.isEmpty() && only != QLatin1String(test->metaObject()->className()))
            continue;
        ran = true;
        failed += QTest::qExec(test.get(), arguments) != 0 ? 1 : 0;
    }
    if (!ran) {
        qWarning("No test class named %s", qPrintable(only));
        return 2;
    }
    return failed == 0 ? 0 : 1;
}
