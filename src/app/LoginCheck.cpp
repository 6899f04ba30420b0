/*
 * Tests typed passwords over a ledger connection that is opened once and reused. A sealed folder
 * first has to yield its key to the password; an older one brings its key along. What a passed
 * check leaves is then handed over by the take methods.
 */
#include "LoginCheck.h"

#include "Dataset.h"
#include "Ledger.h"
#include "LedgerError.h"
#include "LedgerOpening.h"
#include "LoginPassword.h"

#include <utility>

LoginCheck::LoginCheck(const QString& ledgerPath, const QByteArray& key)
    : m_path(ledgerPath), m_legacyKey(key)
{
}

LoginCheck::LoginCheck(const QString& ledgerPath, KeySlots sealed)
    : m_path(ledgerPath), m_slots(std::move(sealed))
{
}

LoginCheck::~LoginCheck() = default;

void LoginCheck::open(const QByteArray& key)
{
    // A later attempt keeps the open connection, and its key argument goes unused.
    if (m_ledger)
        return;
    try {
        m_ledger = Ledger::open(m_path, key);
    } catch (const LedgerError& error) {
        throw LedgerOpening::explained(m_path, error);
    }
    m_query = std::make_unique<Dataset>(*m_ledger);
}

bool LoginCheck::check(const QString& typed)
{
    bool passed = false;
    if (!m_slots) {
        open(m_legacyKey);
        passed = LoginPassword::checkLogin(*m_query, typed);
    } else {
        std::optional<KeySlots::Opened> opened = m_slots->openWithPassword(typed);
        if (!opened)
            return false;
        // The connection was opened by an earlier attempt with this same key, or now.
        if (!m_key.isEmpty() && !(m_key == opened->key))
            return false;
        if (m_key.isEmpty())
            m_key = std::move(opened->key);
        open(m_key.view());
        const KeySlots& sealed = *m_slots;
        passed =
            LoginPassword::checkUnsealed(*m_query, typed, opened->verifier, [&sealed](const QString& stored) {
                return sealed.ownsVerifier(stored);
            });
    }
    // A refused attempt stores nothing here.
    if (passed)
        m_password = SecretBytes::utf8Of(typed);
    return passed;
}

SecretBytes LoginCheck::takePassword()
{
    return std::exchange(m_password, SecretBytes());
}

std::optional<KeySlots> LoginCheck::takeSlots()
{
    // Exchanging empties m_slots, which a plain move would not. Take them after the last check(),
    // which treats missing slots as an older folder.
    return std::exchange(m_slots, std::nullopt);
}

SecretBytes LoginCheck::takeKey()
{
    return std::exchange(m_key, SecretBytes());
}
