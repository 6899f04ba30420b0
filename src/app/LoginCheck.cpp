#include "LoginCheck.h"

#include "Dataset.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "LedgerOpening.h"
#include "LoginPassword.h"

LoginCheck::LoginCheck(const QString& ledgerPath, const QByteArray& key) : m_path(ledgerPath), m_key(key) {}

LoginCheck::~LoginCheck() = default;

bool LoginCheck::check(const QString& typed)
{
    if (!m_ledger) {
        try {
            m_ledger = Ledger::open(m_path, m_key);
        } catch (const LedgerError& error) {
            throw LedgerOpening::explained(m_path, error);
        }
        m_query = std::make_unique<Dataset>(*m_ledger);
    }
    return LoginPassword::checkLogin(*m_query, typed);
}
