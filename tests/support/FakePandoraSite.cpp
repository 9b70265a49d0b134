/*
 * Reads the fixture pages once, while the site is being built, and registers every route on the
 * HTTP server, so later requests are answered from memory. A sign-in post is told apart by the
 * e-mail in its form alone. Player answers are one template with a different counter address
 * filled in. postedEmails() decodes the server's recorded posts with the same helper the route
 * uses, so both read an address alike.
 */
#include "support/FakePandoraSite.h"

#include "support/PngBytes.h"

#include <QFile>
#include <QUrlQuery>

namespace {

// A missing file ends the process through qFatal, so a test cannot go on with an empty page.
QByteArray siteFile(const QString &folder, const QString &name)
{
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The Pandora fixture file %s is missing", qPrintable(name));
    return file.readAll();
}

FakeHttpServer::Reply html(const QByteArray &body)
{
    return FakeHttpServer::Reply::text(body, 200, "text/html; charset=utf-8");
}

QString emailOf(const QByteArray &formBody)
{
    // QUrlQuery leaves "+" as it is, while a form writes a space that way, so the swap comes
    // before decoding. A typed plus arrives as "%2B" and survives: "a%2Bb+c" gives "a+b c".
    QByteArray body = formBody;
    body.replace('+', ' ');
    return QUrlQuery(QString::fromLatin1(body)).queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded);
}

} // namespace

FakePandoraSite::FakePandoraSite(const QString &siteFolder)
{
    const QByteArray signIn = siteFile(siteFolder, QStringLiteral("sign-in.html"));
    const QByteArray failed = siteFile(siteFolder, QStringLiteral("sign-in-failed.html"));
    const QByteArray noAudio = siteFile(siteFolder, QStringLiteral("sign-in-no-audio.html"));
    const QByteArray emptyError = siteFile(siteFolder, QStringLiteral("sign-in-empty-error.html"));
    const QByteArray player = siteFile(siteFolder, QStringLiteral("player.html"));
    const QByteArray counter = siteFile(siteFolder, QStringLiteral("counters/counter.html"));

    m_server.on("GET", QStringLiteral("/account/sign-in"), html(signIn));
    m_server.onRequest("POST", QStringLiteral("/account/login"), [=](const FakeHttpServer::Request &request) {
        const QString email = emailOf(request.body);
        const auto playerWith = [&player](const char *counterPath) {
            // The replacement works on a copy, which keeps the placeholder in the captured
            // template for the next post.
            return html(QByteArray(player).replace("{{COUNTER}}", counterPath));
        };
        if (email == QLatin1String(kListener))
            return playerWith("/static/counters/retarget-active.html");
        if (email == QLatin1String(kConverted))
            return playerWith("/static/counters/existingListenerConversion.html");
        if (email == QLatin1String(kSignedOut))
            return playerWith("/static/counters/retarget-signed_out.html");
        if (email == QLatin1String(kNoAudio))
            return html(noAudio);
        if (email == QLatin1String(kBlank))
            return html(emptyError);
        if (email == QLatin1String(kSlow)) {
            FakeHttpServer::Reply reply = html(failed);
            // Ten minutes, 600000 ms.
            reply.delayMs = 10 * 60 * 1000;
            return reply;
        }
        return html(failed);
    });
    // All four addresses serve the same body; only the address differs.
    for (const char *name : {"retarget-active", "existingListenerConversion", "retarget-signed_out", "other"})
        m_server.on("GET", QStringLiteral("/static/counters/%1.html").arg(QLatin1String(name)), html(counter));
    const auto image = [](const QByteArray &bytes) { return FakeHttpServer::Reply::text(bytes, 200, "image/png"); };
    m_server.on("GET", QStringLiteral("/img/art-1.png"), image(pngOfSize(QSize(4, 4), Qt::red)));
    m_server.on("GET", QStringLiteral("/img/art-2.png"), image(pngOfSize(QSize(4, 4), Qt::blue)));
    m_server.on("GET", QStringLiteral("/img/no_album_art.png"), image(pngOfSize(QSize(4, 4), Qt::gray)));
    // Sent as image/png like the others, so the failure shows up only when the bytes are decoded.
    m_server.on("GET", QStringLiteral("/img/broken.png"), image(QByteArrayLiteral("this is not an image")));
}

QStringList FakePandoraSite::postedEmails() const
{
    QStringList emails;
    for (const FakeHttpServer::Request &request : m_server.requests("POST", QStringLiteral("/account/login")))
        emails.append(emailOf(request.body));
    return emails;
}
