#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Sees the files opened in some folders, by any code of any process, while it lives (Linux
// inotify, IN_OPEN): a test shows with it that code read no file. The kernel queues an event
// at the open itself, so what code opened before takeOpened() is there when it is called.
class FileOpenWatch
{
public:
    explicit FileOpenWatch(const QStringList &folders);
    ~FileOpenWatch();

    FileOpenWatch(const FileOpenWatch &) = delete;
    FileOpenWatch &operator=(const FileOpenWatch &) = delete;

    // False when a folder could not be watched.
    bool isValid() const { return m_valid; }
    // The paths opened since the last call (a folder itself when it was listed), in order.
    QStringList takeOpened();

private:
    int m_descriptor = -1;
    bool m_valid = false;
    QHash<int, QString> m_folders; // by watch descriptor
};
