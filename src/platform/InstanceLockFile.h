#pragma once

#include <QString>

#include <memory>

class QLockFile;

// A lock file that marks one running instance of an application where no session bus is
// there to hold a name: "<directory>/<identifier>.lock", held with QLockFile for the whole run.
// The directory defaults to $XDG_RUNTIME_DIR (per user, mode 0700) or, without it, the temp
// folder. A lock left by a crashed instance is recognised by its dead process id and taken over;
// a lock is never considered stale by age, because the application runs for days.
class InstanceLockFile
{
public:
    explicit InstanceLockFile(const QString &identifier, const QString &directory = defaultDirectory());
    ~InstanceLockFile();

    InstanceLockFile(const InstanceLockFile &) = delete;
    InstanceLockFile &operator=(const InstanceLockFile &) = delete;

    static QString defaultDirectory();

    // Identifiers become file names, so only letters, digits, '.', '-' and '_' are accepted,
    // and not a name made of dots alone. An invalid identifier gives an empty path, and such a
    // lock can be neither held nor found held.
    static bool isValidIdentifier(const QString &identifier);

    QString path() const;

    // Takes the lock for this process, waiting up to `timeoutMs` for a brief holder (such as
    // a probe from isHeldElsewhere() in another process) to let go. True when held.
    bool tryHold(int timeoutMs);
    bool isHeld() const;
    void release();

    // Whether a live process (another one, or this one through another object) holds the
    // lock. Does not take it over; a stale lock is cleared on the way.
    bool isHeldElsewhere() const;

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
