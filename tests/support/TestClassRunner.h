#pragma once

#include <memory>
#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <vector>

// Runs several Qt Test classes in one program. A first argument naming a class
// ("DatasetTest") runs that class alone, with the remaining Qt Test arguments.
inline int runTestClasses(const QCoreApplication& app, const std::vector<std::unique_ptr<QObject>>& tests)
{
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
