#pragma once

#include "LedgerError.h"

#include <QString>
#include <sqlcipher/sqlite3.h>

// A value as the engine stored or computed it, copied as it is, so a key keeps
// its type (a legacy item stored as a number stays one) when bound again.
struct SqlValueCopy
{
    sqlite3_value* value = nullptr;
    SqlValueCopy() = default;
    explicit SqlValueCopy(sqlite3_value* from) : value(sqlite3_value_dup(from))
    {
        // A copy is missing only when the engine had no memory for it.
        if (from && !value)
            throw LedgerError(QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM)));
    }
    SqlValueCopy(const SqlValueCopy& other) : value(other.value ? sqlite3_value_dup(other.value) : nullptr) {}
    SqlValueCopy& operator=(const SqlValueCopy& other)
    {
        if (this != &other) {
            sqlite3_value_free(value);
            value = other.value ? sqlite3_value_dup(other.value) : nullptr;
        }
        return *this;
    }
    ~SqlValueCopy() { sqlite3_value_free(value); }
};
