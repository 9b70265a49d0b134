/*
 * Builds the lock path once, at construction, and keeps a QLockFile on it until release or
 * destruction. An unusable identifier or empty directory leaves the path empty, which both tryHold
 * and isHeldElsewhere answer with false. The probe uses its own QLockFile and leaves m_lock alone.
 */
#include "platform/InstanceLockFile.h"

#include <QDir>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>

InstanceLockFile::InstanceLockFile(const QString &identifier, const QString &directory)
{
    if (isValidIdentifier(identifier) && !directory.isEmpty())
        m_path = QDir(directory).filePath(identifier + QStringLiteral(".lock"));
}

InstanceLockFile::~InstanceLockFile()
{
    release();
}

QString InstanceLockFile::defaultDirectory()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

bool InstanceLockFile::isValidIdentifier(const QString &identifier)
{
    static const QRegularExpression kAllowed(QStringLiteral("^[A-Za-z0-9._-]+$"));
    static const QRegularExpression kDotsOnly(QStringLiteral("^\\.+$"));
    return kAllowed.match(identifier).hasMatch() && !kDotsOnly.match(identifier).hasMatch();
}

QString InstanceLockFile::path() const
{
    return m_path;
}

bool InstanceLockFile::tryHold(int timeoutMs)
{
    if (m_path.isEmpty())
        return false;
    // A second QLockFile on this path would be refused by our own lock, so a repeated call ends
    // here.
    if (isHeld())
        return true;
    auto lock = std::make_unique<QLockFile>(m_path);
    // Zero turns off QLockFile's default age limit of 30 seconds.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(timeoutMs))
        return false;
    m_lock = std::move(lock);
    return true;
}

bool InstanceLockFile::isHeld() const
{
    return m_lock && m_lock->isLocked();
}

void InstanceLockFile::release()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

bool InstanceLockFile::isHeldElsewhere() const
{
    if (m_path.isEmpty())
        return false;
    QLockFile probe(m_path);
    probe.setStaleLockTime(0);
    // Success means no live holder; unlocking at once frees the path for a real tryHold.
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    // A folder we cannot write to tells us nothing about a holder.
    return probe.error() == QLockFile::LockFailedError;
}
