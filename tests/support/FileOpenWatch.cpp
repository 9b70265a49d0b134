/*
 * Turns inotify open events for a list of folders into paths. The constructor records which watch
 * descriptor belongs to which folder, and takeOpened() empties the kernel's queue and finds each
 * event's folder through that map.
 */
#include "support/FileOpenWatch.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

FileOpenWatch::FileOpenWatch(const QStringList &folders)
    : m_descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    , m_valid(m_descriptor >= 0)
{
    for (const QString &folder : folders) {
        const int watch = m_valid ? inotify_add_watch(m_descriptor, QFile::encodeName(folder).constData(), IN_OPEN) : -1;
        // One failure marks the whole watch invalid, and the folders after it are not tried.
        if (watch < 0)
            m_valid = false;
        else
            m_folders.insert(watch, folder);
    }
}

FileOpenWatch::~FileOpenWatch()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QStringList FileOpenWatch::takeOpened()
{
    QStringList opened;
    if (m_descriptor < 0)
        return opened;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t size = ::read(m_descriptor, buffer, sizeof buffer);
        if (size < 0 && errno == EINTR)
            continue;
        // The descriptor is non-blocking, so an empty queue ends the loop here with an error
        // instead of waiting.
        if (size <= 0)
            return opened;
        for (ssize_t at = 0; at < size;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            const QString folder = m_folders.value(event->wd);
            if (event->mask & IN_OPEN)
                opened.append(event->len > 0 ? folder + QLatin1Char('/') + QFile::decodeName(event->name) : folder);
            // Events vary in length: event->len bytes of name follow the fixed header.
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
}
