#include "support/FakeKeychain.h"

#include "platform/MainThread.h"

void FakeKeychain::readPassword(const QString &service, const QString &account, ReadCompletion completion)
{
    ++m_readCount;
    std::optional<QString> password;
    Status status = Status::Unavailable;
    if (m_available) {
        password = stored(service, account);
        status = password ? Status::Ok : Status::NotFound;
    }
    MainThread::post([completion = std::move(completion), password, status] {
        if (completion)
            completion(password, status);
    });
}

void FakeKeychain::writePassword(const QString &service, const QString &account, const QString &password,
                                 WriteCompletion completion)
{
    m_writes.append({service, account, password});
    if (m_available)
        store(service, account, password);
    const Status status = m_available ? Status::Ok : Status::Unavailable;
    MainThread::post([completion = std::move(completion), status] {
        if (completion)
            completion(status);
    });
}

void FakeKeychain::store(const QString &service, const QString &account, const QString &password)
{
    m_passwords.insert({service, account}, password);
}

std::optional<QString> FakeKeychain::stored(const QString &service, const QString &account) const
{
    const auto found = m_passwords.constFind({service, account});
    if (found == m_passwords.constEnd())
        return std::nullopt;
    return *found;
}
