#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Takes the place of the desktop's address opener for the given schemes while it lives:
// every address QDesktopServices::openUrl is given with one of them is recorded, in order,
// instead of starting a browser or a mail program. Main thread.
class RecordingUrlOpener : public QObject
{
    Q_OBJECT

public:
    explicit RecordingUrlOpener(const QStringList &schemes = {QStringLiteral("https"), QStringLiteral("http")},
                                QObject *parent = nullptr);
    ~RecordingUrlOpener() override;

    const QList<QUrl> &opened() const { return m_opened; }
    void clear() { m_opened.clear(); }

public slots:
    void openUrl(const QUrl &url);

private:
    QStringList m_schemes;
    QList<QUrl> m_opened;
};
