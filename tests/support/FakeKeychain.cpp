/*
 * Keeps passwords in a map keyed by service and account, and hands each answer to MainThread::post
 * instead of calling the completion directly. Reads go through answerRead(), at once or after a
 * stay in m_heldReads; writes and deletes change the map straight away and share answerChange().
 */
#include "support/FakeKeychain.h"

#include "platform/MainThread.h"

void FakeKeychain::readPassword(const QString &service, const QString &account, ReadCompletion completion)
{
    ++m_readCount;
    if (m_holdingReads) {
        // What is queued is the question, not an answer, so a store() made while reads are held
        // still shows in their replies.
        m_heldReads.append([this, service, account, completion = std::move(completion)]() mutable {
            answerRead(service, account, std::move(completion));
        });
        return;
    }
    answerRead(service, account, std::move(completion));
}

void FakeKeychain::releaseReads()
{
    m_holdingReads = false;
    // The list is taken out whole before the loop, so the member is already empty for a later
    // holdReads() and no read is answered twice.
    const QList<std::function<void()>> held = std::exchange(m_heldReads, {});
    for (const std::function<void()> &read : held)
        read();
}

void FakeKeychain::answerRead(const QString &service, const QString &account, ReadCompletion completion)
{
    std::optional<QString> password;
    // Starting from Unavailable keeps a password stored earlier hidden while the keychain is
    // switched off.
    Status status = Status::Unavailable;
    if (m_available) {
        password = stored(service, account);
        status = password ? Status::Ok : Status::NotFound;
    }
    // The result is captured here, so a write made before the completion runs does not alter it.
    MainThread::post([completion = std::move(completion), password, status] {
        if (completion)
            completion(password, status);
    });
}

void FakeKeychain::writePassword(const QString &service, const QString &account, const QString &password,
                                 WriteCompletion completion)
{
    // Logged before the availability check, so writes() also lists attempts that stored nothing.
    m_writes.append({service, account, password});
    if (m_available)
        store(service, account, password);
    answerChange(std::move(completion));
}

void FakeKeychain::deletePassword(const QString &service, const QString &account, WriteCompletion completion)
{
    m_writes.append({service, account, QString(), true});
    if (m_available)
        m_passwords.remove({service, account});
    answerChange(std::move(completion));
}

void FakeKeychain::answerChange(WriteCompletion completion)
{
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
