#pragma once

#include <QtGlobal>

// Figures derived from the journal and kept beside it (the balance totals, the
// monthly sums), moved by the journal writer inside each write's transaction:
// begun once, told of every row before and after it is written (0 and the new
// 编号 for an insert), or that every entry went, and ended before the commit.
class KeptFigures
{
public:
    virtual ~KeptFigures() = default;
    virtual void beginWrites() = 0;
    virtual void beforeWrite(qint64 key) = 0;
    virtual void afterWrite(qint64 key) = 0;
    virtual void cleared() = 0;
    virtual void endWrites() = 0;
};
