#pragma once

#include "model/PandoraItem.h"
#include "search/CatalogueStage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// The Pandora step of a search: the stations and artists Pandora's autocomplete offers for
// the term, one PandoraItem per line of its reply, in reply order.
//
// Request (ServiceHost::Pandora, https unless the setting says otherwise; without
// credentials, never from a cache, waiting at most kPandoraSearchTimeoutInterval):
//   /autocomplete?adv=yes&sendquery=no&q=<term>
// The term is taken as the run received it (not trimmed) and every UTF-8 byte of it outside
// A-Z a-z 0-9 - . _ ~ is percent-encoded: a space gives %20, "é" %C3%A9, and "&", "=" and
// "+" are escaped too, so no term adds or changes a parameter. A term that is not valid
// UTF-16 (a lone surrogate) is not sent.
//
// Reply: UTF-8 text, one entry per line; lines end at LF, CR, CR LF (one terminator), NEL
// (U+0085), LS (U+2028) or PS (U+2029); a final terminator ends the last line and adds none,
// an empty line between two terminators is a line. Each line is
//   <identifier> TAB <name>       the name may hold further TABs
// read as: the identifier is the text before the first TAB (the whole line without one; empty
// when the line starts with one); the name is the line with every occurrence of identifier +
// TAB removed (a plain replacement over the whole line). Nothing is trimmed, skipped or
// de-duplicated.
//
// No reply at all: a transport error, a time-out, a status that is not 2xx (an error page is
// no list of stations), a body over kMaxReplyBytes, a body that is not UTF-8.
class PandoraSearchStage
{
public:
    // The most a reply may hold; a larger one counts as failed.
    static constexpr qint64 kMaxReplyBytes = 1024 * 1024;

    // The term as it goes into the query, or nothing when it is not valid text.
    static std::optional<QString> encodedTerm(const QString &term);
    static std::optional<QUrl> autocompleteURL(const QString &term);

    // The reply's entries; empty when the body is not UTF-8.
    static QList<PandoraItemPtr> items(const QByteArray &body);
    // The lines of a text by the terminators above.
    static QStringList lines(const QString &text);
    static PandoraItemPtr item(const QString &line);

    // Runs the step: asks for the term and gives its entries, or none after any failure or
    // once the run is cancelled (a request in flight is abandoned). On the caller's thread.
    static QList<PandoraItemPtr> search(const QString &term, const CatalogueStageContext &context);
};
