#pragma once

#include <QString>
#include <functional>
#include <optional>

// Generic passwords kept by the desktop's secret store, found by service and account.
//
// Never a plain-text fallback: when no secret store is available, reads find nothing and
// writes store nothing, and the status says so, so that the caller can tell the user.
//
// Every call answers asynchronously (the Secret Service is reached over D-Bus), exactly once,
// on the main thread, after the call returned. Calls are made on the main thread.
class Keychain
{
public:
    enum class Status {
        Ok,
        NotFound,    // read: no password under this service and account
        Unavailable, // no secret store on this desktop (or it refused us)
        Failed,      // anything else went wrong
    };

    using ReadCompletion = std::function<void(const std::optional<QString> &password, Status status)>;
    using WriteCompletion = std::function<void(Status status)>;

    virtual ~Keychain() = default;

    // The password under `service` and `account`; none unless the status is Ok.
    virtual void readPassword(const QString &service, const QString &account, ReadCompletion completion) = 0;
    // Stores `password` under `service` and `account`, replacing what was there.
    virtual void writePassword(const QString &service, const QString &account, const QString &password,
                               WriteCompletion completion = {}) = 0;
    // Removes the password under `service` and `account`. Ok also when there was none.
    virtual void deletePassword(const QString &service, const QString &account, WriteCompletion completion = {}) = 0;

    // The desktop's keychain (Secret Service through QtKeychain), made on first use.
    static Keychain &standard();
};
