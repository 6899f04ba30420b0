/*
 * Finishes a passed login by handing out a KeyFile for the ledger and, where the key still stands
 * in the settings file, moving it from there. It empties the LoginCheck of password, slots and
 * key, so it can run once per login. The settings key goes last, after the sealed key is on disk
 * and the user has confirmed the recovery code.
 */
#include "KeyMigration.h"

#include "LedgerError.h"
#include "Logging.h"
#include "LoginCheck.h"
#include "RecoveryCode.h"
#include "Settings.h"

#include <QFile>
#include <utility>

namespace KeyMigration {
namespace {

// The settings file's key goes once the user has the recovery code on paper.
void removeSettingsKey(const QString& programDir, const QString& code, const ShowCode& show)
{
    if (!show(code)) {
        qCInfo(zbData)
            << "the recovery code was not confirmed; the settings file keeps its key until the next login";
        return;
    }
    Settings::removeDatabaseKey(programDir);
}

} // namespace

std::unique_ptr<KeyFile> afterLogin(const QString& programDir, const QString& ledgerPath,
                                    const QByteArray& settingsKey, LoginCheck& login, const ShowCode& show)
{
    const QString slotPath = KeySlots::pathFor(ledgerPath);
    SecretBytes password = login.takePassword();
    if (std::optional<KeySlots> sealed = login.takeSlots()) {
        auto file = std::make_unique<KeyFile>(slotPath, std::move(*sealed), login.takeKey());
        // Both keys must be the same: a different settings key is left alone, as the slots do not
        // hold it.
        if (!settingsKey.isEmpty() && settingsKey == file->key().view()) {
            try {
                removeSettingsKey(programDir, RecoveryCode::grouped(file->newRecoveryCode()), show);
            } catch (const LedgerError& e) {
                qCWarning(zbData) << "the key stays in the settings file:" << e.text();
            }
        }
        return file;
    }

    bool wrote = false;
    try {
        SecretBytes key = SecretBytes::copyOf(settingsKey);
        QString typed = QString::fromUtf8(password.view());
        const QString code = RecoveryCode::generate();
        KeySlots made = KeySlots::seal(key, typed, code);
        SecretBytes::wipe(typed);
        made.write(slotPath);
        // From here on a failure that reaches the outer catch also removes the key-slot file.
        wrote = true;
        // What lies on disk is what was sealed, before the other copy of the key may go.
        if (KeySlots::read(slotPath).text() != made.text())
            throw LedgerError(QStringLiteral("密钥文件“%1”写入后读出的内容不同").arg(slotPath));
        auto file = std::make_unique<KeyFile>(slotPath, std::move(made), std::move(key));
        // Caught separately, since the outer catch would delete a key-slot file that has already
        // been read back and found equal.
        try {
            removeSettingsKey(programDir, RecoveryCode::grouped(code), show);
        } catch (const LedgerError& e) {
            // Both files open the ledger; the next login offers the move again.
            qCWarning(zbData) << "the key stays in the settings file:" << e.text();
        }
        return file;
    } catch (const LedgerError& e) {
        qCWarning(zbData) << "the ledger's key stays in the settings file only:" << e.text();
        if (wrote && !QFile::remove(slotPath))
            qCWarning(zbData) << "the key-slot file written could not be removed:" << slotPath;
        return nullptr;
    }
}

} // namespace KeyMigration
