#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QString>

class Ledger;
class Statement;

// A table of figures kept from the journal and its one-row state table, whose
// 有效 says the figures match the journal (1), must be built again (0: the
// triggers set it on any other program's write), or could not be built on an
// amount no exact sum holds (-1, until the next write). What the kept monthly
// sums and the kept daily figures share: the state, the build in a transaction
// of its own, and the mark the writer's transaction ends with.
class KeptTable final
{
public:
    // `name` says which figures in the log ("monthly sums").
    KeptTable(Ledger& ledger, QString table, QString stateTable, QString name);

    // True when both tables exist (looked up once).
    bool exists();
    // True when the figures match the journal: current already, or emptied
    // and built again by `build` now in one transaction. False when the tables
    // are missing, the file is read-only or busy or inside another
    // transaction, or an amount cannot be summed exactly (then the state is
    // set to -1).
    bool ensureCurrent(const std::function<void()>& build);

    // For the writer's transaction: whether it starts current, the table
    // emptied when every entry is deleted, and current again at its end.
    bool isCurrent();
    void empty();
    void markCurrent();

    // A statement prepared at its first use and reset for every later one.
    Statement& prepared(std::unique_ptr<Statement>& statement, const QString& sql);

private:
    int state();

    Ledger& m_ledger;
    QString m_table;
    QString m_stateTable;
    QString m_name;
    std::optional<bool> m_exists;
};
