// Writes the due recurring entries of a ledger, a day further each round, and
// undoes or redoes some of the writes, until it is killed: some occurrences
// written, some skipped. Each entry's remark names its rule ("规则 N").
// Usage: zb_due_child LEDGER KEY
#include "BalanceTotals.h"
#include "DueEntries.h"
#include "JournalWriter.h"
#include "Ledger.h"
#include "UndoStack.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStringList>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    auto ledger = Ledger::open(args.at(1), args.at(2).toLatin1());
    JournalWriter writer(*ledger, nullptr);
    UndoStack undo(*ledger, writer);
    const DueEntries::ItemLists lists{{QStringLiteral("工资")},
                                      {QStringLiteral("房贷"), QStringLiteral("餐饮")}};
    QRandomGenerator random(QRandomGenerator::global()->generate());
    for (QDate today(2020, 1, 1);; today = today.addDays(1)) {
        QVector<DueEntries::Choice> choices;
        for (const DueEntries::Due& due : DueEntries::find(*ledger, today).due)
            choices.append({due, random.bounded(4) != 0});
        if (choices.isEmpty())
            continue;
        const QVector<qint64> keys = DueEntries::write(writer, choices, lists);
        if (!keys.isEmpty())
            undo.dueWritten(keys);
        switch (random.bounded(4)) {
        case 0:
            undo.undo();
            break;
        case 1:
            undo.undo();
            undo.redo();
            break;
        default:
            break;
        }
    }
}
