/*
 * Turns message dictionaries into framed property lists and back. Both directions take their
 * bounds from the same constants, and a failure is returned as an empty array or an outcome. The
 * terminator is added on writing but must already be stripped on reading.
 */
#include "model/MessageEncoding.h"

#include "platform/PropertyList.h"

namespace MessageEncoding {

QByteArray encodeMessage(const QVariantMap &message, QString *error)
{
    PropertyList::WriteOptions options;
    options.finiteRealsOnly = true;
    QByteArray bytes = PropertyList::write(QVariant(message), error, options);
    if (bytes.isEmpty())
        return {};
    // Measured before the terminator is added: a document of exactly 33,554,432 bytes passes and
    // leaves as 33,554,434.
    if (bytes.size() > kMaxFrameBytes) {
        if (error) {
            *error = QStringLiteral("the message takes %1 bytes, over the frame limit of %2")
                         .arg(bytes.size())
                         .arg(kMaxFrameBytes);
        }
        return {};
    }
    bytes.append(kMessageTerminator);
    return bytes;
}

const PropertyList::Limits &decodeLimits()
{
    // Built once, on first use; C++ makes that initialisation thread-safe, so decoders on several
    // threads can share it.
    static const PropertyList::Limits limits = [] {
        PropertyList::Limits link;
        link.maxDocumentBytes = kMaxFrameBytes;
        link.maxDepth = kMaxNesting;
        link.maxTextBytes = kMaxTextBytes;
        link.maxValues = kMaxValues;
        link.finiteRealsOnly = true;
        return link;
    }();
    return limits;
}

QString serializeMessage(const QVariantMap &message)
{
    return QString::fromUtf8(encodeMessage(message));
}

DecodedMessage decodeMessage(const QByteArray &frame)
{
    PropertyList::ReadResult result = PropertyList::read(frame, decodeLimits());
    if (!result.ok())
        return {DecodedMessage::Outcome::Undecodable, {}, std::move(result.error)};
    // Checked first because toMap() turns an array, say, into an empty map, which would pass for
    // an empty message.
    if (result.value.typeId() != QMetaType::QVariantMap)
        return {DecodedMessage::Outcome::NotADictionary, {}, {}};
    return {DecodedMessage::Outcome::Message, result.value.toMap(), {}};
}

} // namespace MessageEncoding
