// The link's message codec and the property-list reader behind it.
//
//   linkRound         one "trackChanged" as it crosses the link: written as framed UTF-8
//                     (MessageEncoding::encodeMessage, the sender's path), cut by a frame
//                     reader, decoded and handed to the dispatcher's key checks. Target:
//                     100,000 rounds a second on one core.
//   linkRoundViaText  the same through serializeMessage's text and back to UTF-8.
//   encode, decode    the two halves of linkRound.
//   albumArtRound     an "albumArtChanged" with 1 MiB of image data, the largest real message.
//   frameReader       the framed 1 MiB message fed to a frame reader in pieces of 1 byte and
//                     of 64 KiB.
//   attributeFlood    documents full of attributes at the reader's document limit (64 MiB)
//                     and at the link's frame limit (32 MiB): refused in time in proportion
//                     to the bytes looked at, whether the flood opens the document, closes it
//                     or hides behind UTF-7's spelling of '<' (flood 0, 1, 2).
//
// The codec needs no Qt application object (it touches no event loop), so none is made.

#include "model/MessageEncoding.h"
#include "platform/PropertyList.h"
#include "remote/LinkFrameReader.h"
#include "remote/RemoteActionController.h"
#include "support/SyntheticLinkMessages.h"

#include <QByteArray>
#include <QVariantMap>
#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kMiB = 1024 * 1024;

// Through the reader and the dispatcher's entry, as the read path does it; false when the
// message does not come back.
bool receive(const QByteArray &wire)
{
    LinkFrameReader reader;
    reader.append(wire);
    const std::optional<QByteArray> frame = reader.takeFrame();
    if (!frame)
        return false;
    const MessageEncoding::DecodedMessage decoded = MessageEncoding::decodeMessage(*frame);
    if (decoded.outcome != MessageEncoding::DecodedMessage::Outcome::Message)
        return false;
    RemoteActionController::sharedController().handleRemoteMessage(decoded.message, LinkClient());
    return true;
}

void round(benchmark::State &state, const QVariantMap &message)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray wire = MessageEncoding::encodeMessage(message);
        bytes = wire.size();
        if (!receive(wire)) {
            state.SkipWithError("the message did not come back");
            break;
        }
    }
    state.counters["wire_bytes"] = double(bytes);
    state.counters["messages_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void linkRound(benchmark::State &state)
{
    round(state, SyntheticLinkMessages::trackChanged());
}

void linkRoundViaText(benchmark::State &state)
{
    const QVariantMap message = SyntheticLinkMessages::trackChanged();
    for (auto _ : state) {
        if (!receive(MessageEncoding::serializeMessage(message).toUtf8())) {
            state.SkipWithError("the message did not come back");
            break;
        }
    }
    state.counters["messages_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void encode(benchmark::State &state)
{
    const QVariantMap message = SyntheticLinkMessages::trackChanged();
    for (auto _ : state) {
        const QByteArray wire = MessageEncoding::encodeMessage(message);
        benchmark::DoNotOptimize(wire.constData());
    }
}

// The decode half on each road of the reader: 0 the combined read (the scanner takes this
// message), 1 the general reader alone.
void decode(benchmark::State &state)
{
    const QByteArray frame = MessageEncoding::encodeMessage(SyntheticLinkMessages::trackChanged()).chopped(2);
    const bool general = state.range(0) != 0;
    for (auto _ : state) {
        const PropertyList::ReadResult result =
            general ? PropertyList::readWithXmlReader(frame) : PropertyList::read(frame);
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.error));
            break;
        }
        benchmark::DoNotOptimize(result.value.constData());
    }
    state.counters["frame_bytes"] = double(frame.size());
}

void albumArtRound(benchmark::State &state)
{
    round(state, SyntheticLinkMessages::albumArtChanged(kMiB));
    state.SetBytesProcessed(state.iterations() * kMiB);
}

void frameReader(benchmark::State &state)
{
    const QByteArray wire = MessageEncoding::encodeMessage(SyntheticLinkMessages::albumArtChanged(kMiB));
    const qsizetype piece = state.range(0);
    for (auto _ : state) {
        LinkFrameReader reader;
        for (qsizetype at = 0; at < wire.size(); at += piece)
            reader.append(QByteArrayView(wire).sliced(at, qMin(piece, wire.size() - at)));
        if (!reader.takeFrame()) {
            state.SkipWithError("no frame");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * wire.size());
}

// Where the flood stands: on the root element, on an element after a valid array of texts,
// or on the root element of a UTF-7 document, whose '<' is spelled "+ADw-" (so that only a
// pass over the decoded text sees the tag).
enum Flood { AtTheStart, AtTheEnd, BehindUtf7 };

// `size` bytes: a property list whose element (where `flood` says) carries one attribute
// after another.
QByteArray attributeFlood(qsizetype size, Flood flood)
{
    QByteArray document = flood == BehindUtf7 ? "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<plist version=\"1.0\">\n"
                                              : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    document.reserve(size + 64);
    if (flood == AtTheEnd) {
        document += "<array>\n";
        while (document.size() < size / 2)
            document += "\t<string>Everything In Its Right Place</string>\n";
    }
    document += flood == BehindUtf7 ? "+ADw-dict" : "<dict";
    for (int i = 0; document.size() < size - 32; ++i)
        document += " a" + QByteArray::number(i) + "=\"\"";
    document += "/>";
    if (flood == AtTheEnd)
        document += "\n</array>";
    document += "\n</plist>\n";
    return document;
}

// range(0): size in MiB; range(1): where the flood stands (Flood). Refused by the reader's
// limits of a user-defaults file (64 MiB documents) or of the link (32 MiB frames).
void attributeFloodRefused(benchmark::State &state, bool link)
{
    const QByteArray document = attributeFlood(state.range(0) * kMiB - (link ? 0 : 1), Flood(state.range(1)));
    for (auto _ : state) {
        bool refused;
        if (link) {
            refused = MessageEncoding::decodeMessage(document).outcome
                == MessageEncoding::DecodedMessage::Outcome::Undecodable;
        } else {
            refused = !PropertyList::read(document).ok();
        }
        if (!refused) {
            state.SkipWithError("the flood was read");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * document.size());
}

void attributeFloodDocument(benchmark::State &state)
{
    attributeFloodRefused(state, false);
}

void attributeFloodFrame(benchmark::State &state)
{
    attributeFloodRefused(state, true);
}

} // namespace

BENCHMARK(linkRound)->Unit(benchmark::kMicrosecond);
BENCHMARK(linkRoundViaText)->Unit(benchmark::kMicrosecond);
BENCHMARK(encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(decode)->ArgName("general")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(albumArtRound)->Unit(benchmark::kMillisecond);
BENCHMARK(frameReader)->ArgName("piece")->Arg(1)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(attributeFloodDocument)
    ->ArgNames({"MiB", "flood"})
    ->ArgsProduct({{16, 64}, {AtTheStart, AtTheEnd, BehindUtf7}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(attributeFloodFrame)
    ->ArgNames({"MiB", "flood"})
    ->ArgsProduct({{32}, {AtTheStart, AtTheEnd, BehindUtf7}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
