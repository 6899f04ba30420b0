/*
 * Runs six toolkit test suites one after another in a single process, under one QApplication, and
 * ORs their results together, so a failing suite does not stop the later ones but still makes main
 * return non-zero.
 */
#include "TestEnvironment.h"

#include <QApplication>

int runMessageBoxesTest(int argc, char** argv);
int runKeyRulesTest(int argc, char** argv);
int runFocusEnterTest(int argc, char** argv);
int runDataGridTest(int argc, char** argv);
int runLabelRowTest(int argc, char** argv);
int runLookTest(int argc, char** argv);

int main(int argc, char** argv)
{
    prepareTestEnvironment();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    int status = 0;
    status |= runMessageBoxesTest(argc, argv);
    status |= runKeyRulesTest(argc, argv);
    status |= runFocusEnterTest(argc, argv);
    status |= runDataGridTest(argc, argv);
    status |= runLabelRowTest(argc, argv);
    // Last: it changes the application's style.
    status |= runLookTest(argc, argv);
    return status;
}
