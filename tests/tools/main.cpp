#include "LedgerGeneratorTest.h"
#include "LedgerToolTest.h"
#include "ProgramFolderTest.h"

#include "PasswordForm.h"

#include "TestClassRunner.h"

#include <memory>
#include <QCoreApplication>
#include <vector>

// Runs every test class of the ledger tool.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // In-process hashing only; the executable under test keeps its own strength.
    PasswordForm::setStrength(PasswordForm::Strength::Minimum);

    std::vector<std::unique_ptr<QObject>> tests;
    tests.emplace_back(new LedgerGeneratorTest);
    tests.emplace_back(new ProgramFolderTest);
    tests.emplace_back(new LedgerToolTest);

    return runTestClasses(app, tests);
}
