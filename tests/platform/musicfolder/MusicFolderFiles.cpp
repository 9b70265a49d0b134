/*
 * Makes the audio files a test's music folder holds, runs passes of MusicFolderLibrary over them
 * and reads the cache file a pass leaves. Work that needs fewer rights or mounts of its own runs
 * on a thread started for it and joined before the helper returns, so its results can be read
 * without a lock and the test's own thread stays as it was.
 */
#include "MusicFolderFiles.h"

#include "support/ByteNamedFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

// Returns the full path, which tag() takes. An existing file is replaced; a failure is reported,
// but the test goes on.
QString MusicFolderFiles::write(const QString &relative, const QByteArray &bytes)
{
    const QString target = path(relative);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
    QFile file(target);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << target.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size());
    return target;
}

QString MusicFolderFiles::writeWav(const QString &relative, int milliseconds, const SyntheticAudioFiles::Tags &tags)
{
    const QString target = write(relative, SyntheticAudioFiles::silentWav(milliseconds));
    tag(target, tags);
    return target;
}

QString MusicFolderFiles::writeMp3(const QString &relative, int frames, const SyntheticAudioFiles::Tags &tags)
{
    const QString target = write(relative, SyntheticAudioFiles::silentMpegFrames(frames));
    tag(target, tags);
    return target;
}

void MusicFolderFiles::tag(const QString &target, const SyntheticAudioFiles::Tags &tags, int seconds)
{
    ASSERT_TRUE(ByteNamedFiles::writeTags(QFile::encodeName(target), tags)) << target.toStdString();
    if (seconds != 0) {
        // Done after the tags, since writing them sets the time anew. ReadWrite leaves the file's
        // bytes in place, where WriteOnly would empty it.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QDateTime modified = QFileInfo(target).lastModified();
        ASSERT_TRUE(file.setFileTime(modified.addSecs(seconds), QFileDevice::FileModificationTime));
    }
}

MusicFolderFiles::Pass MusicFolderFiles::scanFolder(const QString &folder, std::stop_token stop) const
{
    Pass pass;
    // readItems() hands over the songs one by one and fills error and report through pointers, so
    // `pass` has to outlive the call.
    pass.read = MusicFolderLibrary::readItems(
        folder, cachePath(), [&pass](MusicLibraryItem &&item) { pass.songs.append(std::move(item)); }, &pass.error,
        &pass.report, std::move(stop));
    return pass;
}

MusicFolderFiles::Pass MusicFolderFiles::scanBoundByRights() const
{
    Pass pass;
    boundByRights([this, &pass] { pass = scan(); });
    return pass;
}

void MusicFolderFiles::boundByRights(const std::function<void()> &work)
{
    bool dropped = false;
    std::thread bound([&work, &dropped] {
        // Version 3 of this interface takes the capabilities as two 32-bit words, hence the array
        // of two; pid 0 means the calling thread.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return;
        // The two capabilities are numbers 1 and 2, so bits 1 and 2 of the first word are cleared,
        // and only in the effective set.
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            data[capability / 32].effective &= ~(1u << (capability % 32));
        if (::syscall(SYS_capset, &header, data) != 0)
            return;
        // Set only once the rights are gone: if either call fails, `work` does not run and the
        // check after join() fails the test.
        dropped = true;
        work();
    });
    bound.join();
    EXPECT_TRUE(dropped) << "the rights could not be made to bind";
}

void MusicFolderFiles::inPrivateMounts(const std::function<void()> &work)
{
    bool made = false;
    std::thread own([&work, &made] {
        // A mount namespace is a thread's own once it leaves the one it shares; its mounts are
        // made private so that none is passed back to the namespace it came from.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return;
        made = true;
        work();
    });
    own.join();
    EXPECT_TRUE(made) << "no mount namespace of its own: " << std::strerror(errno);
}

void MusicFolderFiles::mountDisk(const QString &folder)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "mode=0755"), 0)
        << folder.toStdString() << ": " << std::strerror(errno);
}

// Without MS_REC, mounts below `from` do not come along.
void MusicFolderFiles::bindMount(const QString &from, const QString &to)
{
    ASSERT_TRUE(QDir().mkpath(to));
    ASSERT_EQ(::mount(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(), nullptr, MS_BIND, nullptr), 0)
        << to.toStdString() << ": " << std::strerror(errno);
}

// With no flags this fails while something below `folder` is still open.
void MusicFolderFiles::unmount(const QString &folder)
{
    ASSERT_EQ(::umount2(QFile::encodeName(folder).constData(), 0), 0) << folder.toStdString() << ": " << std::strerror(errno);
}

// Gives entries for Status::Read only; with any other status, OtherFolder too, the vector ends up
// empty.
MusicFolderCache::Status MusicFolderFiles::readEntries(const QString &path, const QByteArray &root,
                                                       std::vector<MusicFolderCache::Entry> &entries)
{
    entries.clear();
    MusicFolderCache::Contents contents;
    const MusicFolderCache::Status status = MusicFolderCache::read(path, root, contents);
    for (size_t i = 0; status == MusicFolderCache::Status::Read && i < contents.size(); ++i)
        entries.push_back(contents.entry(i));
    return status;
}

QByteArray MusicFolderFiles::contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first match wins when titles repeat. Without one the test is marked failed but goes on with
// an item of default values.
MusicLibraryItem MusicFolderFiles::song(const QList<MusicLibraryItem> &songs, const QString &title)
{
    for (const MusicLibraryItem &item : songs) {
        if (item.title == title)
            return item;
    }
    ADD_FAILURE() << "no song titled " << title.toStdString();
    return MusicLibraryItem();
}
