// Fuzz target of the link's receiving side: one connection's bytes, cut into pieces as the
// input says (LinkFuzzInput.h), go through the frame reader; each frame is decoded and handed
// to the dispatcher's entry, whose recognised actions are recorded. Besides crashes, leaks and
// undefined behaviour, it holds:
//   - the frame reader gives the same frames for the input's cutting as for the whole stream,
//     with the link's frame limit and with a tiny one;
//   - the two roads of the property-list reader (the common-form scanner and the general
//     reader) give the same value or both refuse, with the link's limits and the defaults;
//   - a decoded message is written again and reads back to the same value;
//   - the dispatcher recognises an action exactly when the message names one.

#include "LinkFuzzInput.h"

#include "model/MessageEncoding.h"
#include "platform/PropertyList.h"
#include "remote/LinkFrameReader.h"
#include "remote/RemoteActionController.h"
#include "support/StrictVariant.h"

#include <QList>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "link fuzz target: %s %s\n", what, qPrintable(detail));
    std::abort();
}

struct Frames {
    QList<QByteArray> frames;
    bool overflowed = false;
};

Frames cut(const LinkFuzzInput &input, qint64 limit, bool whole)
{
    LinkFrameReader reader(limit);
    Frames out;
    qsizetype at = 0;
    for (qsizetype i = 0; at < input.stream.size(); ++i) {
        const qsizetype piece = whole || input.pieces.isEmpty() ? input.stream.size()
                                                                : input.pieces[i % input.pieces.size()];
        const qsizetype size = qMin(piece, input.stream.size() - at);
        reader.append(QByteArrayView(input.stream).sliced(at, size));
        at += size;
        while (std::optional<QByteArray> frame = reader.takeFrame())
            out.frames.append(*frame);
    }
    out.overflowed = reader.overflowed();
    return out;
}

void checkRoads(const QByteArray &frame, const PropertyList::Limits &limits)
{
    const PropertyList::ReadResult general = PropertyList::readWithXmlReader(frame, limits);
    const PropertyList::ReadResult combined = PropertyList::read(frame, limits);
    if (general.ok() != combined.ok())
        fail("the readers disagree on whether the frame reads:", general.error + QStringLiteral(" | ") + combined.error);
    if (const QString difference = strictVariantDifference(general.value, combined.value); !difference.isEmpty())
        fail("the readers read different values:", difference);
}

QList<RemoteAction> s_recognised;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QMetaObject::Connection recording = QObject::connect(
        &RemoteActionController::sharedController(), &RemoteActionController::actionReceived,
        [](RemoteAction action, const QVariantMap &, QAbstractSocket *) { s_recognised.append(action); });
    Q_UNUSED(recording);

    LinkFuzzInput input;
    if (!LinkFuzzInput::parse(reinterpret_cast<const char *>(data), qsizetype(size), &input))
        return 0;

    for (const qint64 limit : {MessageEncoding::kMaxFrameBytes, qint64(64)}) {
        const Frames inPieces = cut(input, limit, false);
        const Frames whole = cut(input, limit, true);
        if (inPieces.frames != whole.frames || inPieces.overflowed != whole.overflowed)
            fail("the frames depend on how the bytes were cut");
    }

    for (const QByteArray &frame : cut(input, MessageEncoding::kMaxFrameBytes, false).frames) {
        checkRoads(frame, PropertyList::Limits());

        // The link's decode takes the fast road where it can; the general reader alone must
        // come to the same answer.
        const MessageEncoding::DecodedMessage decoded = MessageEncoding::decodeMessage(frame);
        const PropertyList::ReadResult general = PropertyList::readWithXmlReader(frame, MessageEncoding::decodeLimits());
        if (general.ok() != (decoded.outcome != MessageEncoding::DecodedMessage::Outcome::Undecodable))
            fail("the readers disagree on whether the message decodes:", general.error + QStringLiteral(" | ") + decoded.error);
        if (decoded.outcome != MessageEncoding::DecodedMessage::Outcome::Message)
            continue;
        if (const QString difference = strictVariantDifference(general.value, decoded.message); !difference.isEmpty())
            fail("the readers decode different messages:", difference);

        QString error;
        const QByteArray again = MessageEncoding::encodeMessage(decoded.message, &error);
        if (again.isEmpty())
            fail("a decoded message cannot be written again:", error);
        const MessageEncoding::DecodedMessage back = MessageEncoding::decodeMessage(again.chopped(2));
        if (back.outcome != MessageEncoding::DecodedMessage::Outcome::Message)
            fail("a written message does not read back:", back.error);
        if (const QString difference = strictVariantDifference(decoded.message, back.message); !difference.isEmpty())
            fail("a message changed on its way round:", difference);

        s_recognised.clear();
        RemoteActionController::sharedController().handleRemoteMessage(decoded.message, nullptr);
        const QVariant action = decoded.message.value(QStringLiteral("action"));
        const bool named = action.typeId() == QMetaType::QString
            && decoded.message.value(QStringLiteral("payload")).typeId() == QMetaType::QVariantMap
            && RemoteActions::fromRawValue(action.toString()).has_value();
        if (s_recognised.size() != (named ? 1 : 0))
            fail("the dispatcher's entry recognised the wrong actions");
        if (named && RemoteActions::rawValue(s_recognised.first()) != action.toString())
            fail("the dispatcher's entry recognised another action");
    }
    return 0;
}
