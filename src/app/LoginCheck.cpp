#include "LoginCheck.h"

#include "Ledger.h"
#include "PasswordForm.h"

LoginCheck::LoginCheck(const QString& ledgerPath, const QByteArray& key) : m_path(ledgerPath), m_key(key) {}

LoginCheck::~LoginCheck() = default;

bool LoginCheck::check(const QString& typed)
{
    if (!m_ledger)
        m_ledger = Ledger::open(m_path, m_key);
    Statement first(*m_ledger, QStringLiteral("SELECT rowid, pwd from userpwd"));
    if (!first.step() || first.columnValue(1).isNull())
        return false;
    const qint64 row = first.columnInt(0);
    const QString stored = first.columnText(1);
    first.reset();
    if (!PasswordForm::matches(stored, typed))
        return false;
    if (!PasswordForm::isHashForm(stored)) {
        Statement rewrite(*m_ledger, QStringLiteral("UPDATE userpwd SET pwd=:p WHERE rowid=:r"));
        rewrite.bind(QStringLiteral("p"), PasswordForm::hash(typed));
        rewrite.bind(QStringLiteral("r"), row);
        rewrite.step();
    }
    return true;
}
