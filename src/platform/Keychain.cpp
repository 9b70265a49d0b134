/*
 * Gives callers one shared keychain, created once and never deleted.
 */
#include "platform/Keychain.h"

#include "platform/KeychainSecretService.h"

Keychain &Keychain::standard()
{
    static KeychainSecretService *const instance = new KeychainSecretService;
    return *instance;
}
