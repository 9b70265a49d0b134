#pragma once

#include "support/FakeHttpServer.h"

#include <QString>
#include <QUrl>

// The stand-in Pandora web player of tests/support/pandora-site, served on 127.0.0.1 by a
// FakeHttpServer. Pages:
//   GET  /account/sign-in                 the sign-in page
//   POST /account/login                   the form's target; the answer depends on the e-mail:
//        kListener    the player page with the retarget-active counter page in a sub-frame
//        kConverted   the player page with the existingListenerConversion counter page
//        kSignedOut   the player page with the retarget-signed_out counter page
//        kNoAudio     a page whose error dialog cannot be read, with the no-audio notice up
//        kSlow        an answer that does not come within a test (the page keeps loading)
//        kBlank       a page with an empty error dialog and the no-audio notice up
//        anything else: the sign-in page with two visible error paragraphs
//   GET  /static/counters/<name>.html     a counter page (any name)
//   GET  /img/art-1.png, /img/art-2.png   4x4 PNG images (red, blue)
//   GET  /img/broken.png                  not an image
//   GET  /img/no_album_art.png            the placeholder image
class FakePandoraSite
{
public:
    static constexpr char kListener[] = "listener@example.com";
    static constexpr char kConverted[] = "converted@example.com";
    static constexpr char kSignedOut[] = "signedout@example.com";
    static constexpr char kNoAudio[] = "noaudio@example.com";
    static constexpr char kSlow[] = "slow@example.com";
    static constexpr char kBlank[] = "blank@example.com";
    static constexpr char kWrong[] = "wrong@example.com";
    // The visible error paragraphs of the failed sign-in page, as the page holds them.
    static constexpr char kFailureMessage[] = "Invalid email &amp; password, Please try again";

    // Serves the pages of `siteFolder` (tests/support/pandora-site of the source tree).
    explicit FakePandoraSite(const QString &siteFolder);

    FakeHttpServer &server() { return m_server; }
    QUrl baseUrl() const { return m_server.baseUrl(); }
    QUrl url(const QString &path) const { return m_server.url(path); }
    // The e-mail addresses of the sign-in forms posted so far, in order.
    QStringList postedEmails() const;

private:
    FakeHttpServer m_server;
};
