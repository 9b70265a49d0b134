// The link's message codec: writing and reading a "trackChanged" message as an XML property
// list, with album art (4 KiB of image bytes) and without it. Every message between two
// linked computers goes through one write on one side and one read on the other.
//
// The codec needs no Qt application object (it touches no event loop), so none is made.

#include "platform/PropertyList.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QVariantMap>
#include <benchmark/benchmark.h>

namespace {

QVariantMap trackChanged(bool withArt)
{
    QVariantMap track{
        {QStringLiteral("name"), QStringLiteral("Everything In Its Right Place")},
        {QStringLiteral("artist"), QStringLiteral("Radiohead")},
        {QStringLiteral("album"), QStringLiteral("Kid A")},
        {QStringLiteral("duration"), qint64(251)},
        {QStringLiteral("trackNumber"), qint64(1)},
        {QStringLiteral("explicit"), false},
        {QStringLiteral("iTunesPlayKey"), QStringLiteral("3F2A9C41D07BE615")},
        {QStringLiteral("spotifyPlayKey"), QStringLiteral("spotify:track:2kRFrWaLWiKq48YYVdGcm8")},
        {QStringLiteral("sourceType"), qint64(2)},
        {QStringLiteral("rating"), 0.8},
    };
    if (withArt) {
        // Image bytes do not compress or repeat: random ones stand in for a JPEG.
        QByteArray art(4096, Qt::Uninitialized);
        QRandomGenerator random(4096);
        for (char &byte : art)
            byte = char(random.bounded(256));
        track.insert(QStringLiteral("albumArt"), art);
    }
    return QVariantMap{{QStringLiteral("action"), QStringLiteral("trackChanged")},
                       {QStringLiteral("payload"), track}};
}

void encode(benchmark::State &state)
{
    const QVariant message = trackChanged(state.range(0) != 0);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray document = PropertyList::write(message);
        bytes = document.size();
        benchmark::DoNotOptimize(document.constData());
    }
    state.counters["document_bytes"] = double(bytes);
    state.SetBytesProcessed(state.iterations() * bytes);
}

void decode(benchmark::State &state)
{
    const QByteArray document = PropertyList::write(trackChanged(state.range(0) != 0));
    if (document.isEmpty()) {
        state.SkipWithError("the message could not be written");
        return;
    }
    for (auto _ : state) {
        const PropertyList::ReadResult result = PropertyList::read(document);
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.error));
            break;
        }
        benchmark::DoNotOptimize(result.value.constData());
    }
    state.counters["document_bytes"] = double(document.size());
    state.SetBytesProcessed(state.iterations() * document.size());
}

// What one message costs end to end: the sender's write plus the receiver's read.
void encodeDecode(benchmark::State &state)
{
    const QVariant message = trackChanged(state.range(0) != 0);
    for (auto _ : state) {
        const PropertyList::ReadResult result = PropertyList::read(PropertyList::write(message));
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.error));
            break;
        }
        benchmark::DoNotOptimize(result.value.constData());
    }
}

} // namespace

BENCHMARK(encode)->ArgName("art")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(decode)->ArgName("art")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(encodeDecode)->ArgName("art")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
