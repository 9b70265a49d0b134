#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

// What the General pane shares about Trovine: a text, the product's address and, when it
// loads, an image of our own resources. Shared by copying to the clipboard or by an e-mail
// draft through the desktop's address opener. Main thread only.
struct ShareItems {
    static constexpr char kImageResource[] = ":/icons/trovine.svg";
    static constexpr int kImageSize = 256;

    QString text;
    QUrl address;

    // The share image, null when the resource does not load.
    static QImage image();
    // The text and the address, one per line, as text; the address also as an address; the
    // image as well when it loads.
    void copyToClipboard() const;
    // mailto: with the text as subject and the text and the address as body, percent-encoded.
    QUrl emailDraft() const;
    void email() const;
};
