/*
 * Asks Pandora's autocomplete for a term and turns the reply into items. search drives the step:
 * autocompleteURL builds the address through encodedTerm, the fetch runs on the calling thread,
 * and items decodes the body, cuts it with lines and makes one item of each. No state is kept
 * between calls, and an empty list stands for failure and cancellation as well as for an empty
 * reply.
 */
#include "search/PandoraSearchStage.h"

#include "model/SpotifyWebAPI.h"
#include "search/SearchController.h"

#include <QStringDecoder>

namespace {

bool isLineTerminator(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QString> PandoraSearchStage::encodedTerm(const QString &term)
{
    // Tested before encoding, because the conversion to UTF-8 would replace a lone surrogate and a
    // different term would be sent.
    if (!QStringView(term).isValidUtf16())
        return std::nullopt;
    return QString::fromLatin1(QUrl::toPercentEncoding(term));
}

std::optional<QUrl> PandoraSearchStage::autocompleteURL(const QString &term)
{
    const std::optional<QString> encoded = encodedTerm(term);
    if (!encoded)
        return std::nullopt;
    return SpotifyWebAPI::serviceURL(ServiceHost::Pandora, QStringLiteral("/autocomplete?adv=yes&sendquery=no&q=") + *encoded);
}

QStringList PandoraSearchStage::lines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineTerminator(text.at(i)))
            continue;
        lines.append(text.mid(start, i - start));
        if (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i; // CR LF ends one line
        start = i + 1;
    }
    // Only text after the last terminator is still open here: "a\n" gives one line, "a\n\nb" gives
    // three, and an empty text gives none.
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

PandoraItemPtr PandoraSearchStage::item(const QString &line)
{
    const QString id = line.section(QLatin1Char('\t'), 0, 0);
    QString name = line;
    // With tabs shown as |, "S1|S1|Name" gives the name "Name" and "|a|b" gives "ab". A line
    // without a tab never contains id + TAB, so its name is the whole line.
    name.replace(id + QLatin1Char('\t'), QString());
    return std::make_shared<PandoraItem>(id, name);
}

QList<PandoraItemPtr> PandoraSearchStage::items(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode converts only when its result becomes a QString, so the type must stay spelled out:
    // with auto, hasError would be asked before anything was decoded.
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return {};
    QList<PandoraItemPtr> items;
    for (const QString &line : lines(text))
        items.append(item(line));
    return items;
}

QList<PandoraItemPtr> PandoraSearchStage::search(const QString &term, const CatalogueStageContext &context)
{
    const std::optional<QUrl> url = autocompleteURL(term);
    if (!url || context.cancelled())
        return {};
    SpotifyWebAPI::FetchOptions options = context.fetchOptions(int(SearchController::kPandoraSearchTimeoutInterval * 1000));
    options.maxBodyBytes = kMaxReplyBytes;
    const std::optional<QByteArray> body = SpotifyWebAPI::fetch(*url, options);
    // Tested again because the run may have been cancelled while the fetch was blocking.
    if (!body || context.cancelled())
        return {};
    return items(*body);
}
