#pragma once

#include "platform/Keychain.h"

#include <memory>

// Keychain over the freedesktop Secret Service (GNOME Keyring, KWallet) through QtKeychain,
// with its plain-text fallback switched off.
//
// A desktop without any secret store is said once on the console, with the reason (no session
// bus, no store on it); later calls that find it still missing log only at the debug level,
// and the first call that the store answers after that says, once, that it is back. Faults of
// a store that is there are logged at each call. Lines name the service, never the account or
// the secret.
class KeychainSecretService : public Keychain
{
public:
    KeychainSecretService();

    void readPassword(const QString &service, const QString &account, ReadCompletion completion) override;
    void writePassword(const QString &service, const QString &account, const QString &password,
                       WriteCompletion completion = {}) override;
    void deletePassword(const QString &service, const QString &account, WriteCompletion completion = {}) override;

    // Whether the store was found missing, and not answering since: kept apart from the object,
    // since a job may finish after the keychain is gone.
    struct Presence {
        bool missing = false;
    };

private:
    std::shared_ptr<Presence> m_presence;
};
