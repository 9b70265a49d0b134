#pragma once

#include "platform/Keychain.h"

// Keychain over the freedesktop Secret Service (GNOME Keyring, KWallet) through QtKeychain,
// with its plain-text fallback switched off.
class KeychainSecretService : public Keychain
{
public:
    void readPassword(const QString &service, const QString &account, ReadCompletion completion) override;
    void writePassword(const QString &service, const QString &account, const QString &password,
                       WriteCompletion completion = {}) override;
    void deletePassword(const QString &service, const QString &account, WriteCompletion completion = {}) override;
};
