/*
 * Replaces the password or the recovery code while the key they open stays the same. Either way a
 * new set of slots is written to the path first and taken into memory afterwards, so a write that
 * throws leaves m_slots as it was.
 */
#include "KeyFile.h"

#include "LoginPassword.h"
#include "RecoveryCode.h"
#include "TextRules.h"

#include <utility>

KeyFile::KeyFile(const QString& path, KeySlots sealed, SecretBytes key)
    : m_path(path), m_slots(std::move(sealed)), m_key(std::move(key))
{
}

bool KeyFile::changePassword(Dataset& query, const QString& current, const QString& newPassword,
                             const QString& again)
{
    // Read afresh first, as the login does: a table that cannot be read throws before anything is checked.
    LoginPassword::readStored(query);
    if (newPassword != again)
        return false;
    const std::optional<KeySlots::Opened> opened = m_slots.openWithPassword(current);
    // A password that opens a slot holding some other key is refused just like a wrong one.
    if (!opened || !(opened->key == m_key))
        return false;
    if (!LoginPassword::checkUnsealed(query, current, opened->verifier,
                                      [this](const QString& stored) { return m_slots.ownsVerifier(stored); }))
        return false;
    QString verifier;
    KeySlots next = m_slots.withPassword(m_key, TextRules::trimmed(newPassword), &verifier);
    next.write(m_path);
    m_slots = std::move(next);
    // Comes after the file, so a write that throws leaves the old verifier stored.
    LoginPassword::setStored(query, verifier);
    return true;
}

QString KeyFile::newRecoveryCode()
{
    const QString code = RecoveryCode::generate();
    KeySlots next = m_slots.withRecoveryCode(m_key, code);
    next.write(m_path);
    m_slots = std::move(next);
    return code;
}
