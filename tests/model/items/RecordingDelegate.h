#pragma once

#include "model/AlbumDelegate.h"
#include "model/MusicItem.h"

#include <QObject>
#include <QStringList>

// Records every delegate call, in order, into a log that several delegates can share, so a
// test can see which of them was told first.
class RecordingDelegate : public QObject, public MusicItemDelegate, public AlbumDelegate
{
public:
    RecordingDelegate(const QString &label, QStringList *log) : m_label(label), m_log(log) {}

    void musicItemUpdated(MusicItem *item) override
    {
        m_log->append(m_label + QStringLiteral(":item:") + item->name());
    }
    void albumTracksUpdated() override { m_log->append(m_label + QStringLiteral(":tracks")); }
    void albumTracksSourcesUpdated() override
    {
        m_log->append(m_label + QStringLiteral(":trackSources"));
    }

private:
    QString m_label;
    QStringList *m_log;
};
