/*
 * Both ways of sharing send the text and the address on two lines; email() hands the draft built
 * by emailDraft() to the desktop's opener.
 */
#include "settings/ShareItems.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeData>
#include <QUrlQuery>

QImage ShareItems::image()
{
    return QIcon(QLatin1String(kImageResource)).pixmap(kImageSize, kImageSize).toImage();
}

void ShareItems::copyToClipboard() const
{
    auto *data = new QMimeData;
    data->setText(text + QLatin1Char('\n') + address.toString());
    data->setUrls({address});
    const QImage picture = image();
    if (!picture.isNull())
        data->setImageData(picture);
    // The clipboard takes ownership of data, so nothing deletes it here.
    QGuiApplication::clipboard()->setMimeData(data);
}

QUrl ShareItems::emailDraft() const
{
    QUrlQuery query;
    // QUrlQuery keeps a '+' as it is, so values are percent-encoded first: "a+b" goes in as
    // "a%2Bb".
    const auto encoded = [](const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    query.addQueryItem(QStringLiteral("subject"), encoded(QStringLiteral("Trovine")));
    query.addQueryItem(QStringLiteral("body"), encoded(text + QLatin1Char('\n') + address.toString()));
    QUrl draft(QStringLiteral("mailto:"));
    draft.setQuery(query);
    return draft;
}

void ShareItems::email() const
{
    QDesktopServices::openUrl(emailDraft());
}
