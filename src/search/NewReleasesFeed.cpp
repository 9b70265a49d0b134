/*
 * Turns an RSS body into feed entries in two passes: parse first builds the complete element tree,
 * then entries walks the channel's children and hands each item to entry. The tree is only
 * returned when the whole body was read without an error, so a body that breaks off half-way gives
 * no entries, not the first few. An unusable item still takes its place in the list as an empty
 * optional, so list positions match item positions in the feed.
 */
#include "search/NewReleasesFeed.h"

#include "platform/XmlCharacters.h"

#include <QXmlStreamReader>
#include <memory>
#include <vector>

namespace {

// The document as a small tree: names as written, attributes, and the character content of
// every element (its descendants' included).
struct Element {
    QString name;
    QXmlStreamAttributes attributes;
    QString text;
    std::vector<std::unique_ptr<Element>> children;

    // A linear search that stops at the first match. The pointer belongs to the tree and is valid
    // only while the root is alive.
    const Element *child(QStringView childName) const
    {
        for (const auto &element : children) {
            if (element->name == childName)
                return element.get();
        }
        return nullptr;
    }
    QString trimmedText() const { return text.trimmed(); }
};

std::unique_ptr<Element> parse(const QByteArray &body, QString &error)
{
    QXmlStreamReader xml(body);
    // With namespace processing off, a name such as "itms:album" keeps its prefix in
    // qualifiedName, which the look-ups by name in entry rely on.
    xml.setNamespaceProcessing(false);
    std::unique_ptr<Element> root;
    // The path from the root down to the element being read. The pointers own nothing; they
    // survive growth of a children vector because each element has its own heap allocation.
    std::vector<Element *> open;
    while (error.isEmpty() && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            if (!xml.entityDeclarations().isEmpty())
                error = QStringLiteral("the document declares entities");
            else if (!xml.notationDeclarations().isEmpty() || XmlCharacters::hasInternalSubset(xml.text()))
                error = QStringLiteral("the document carries its own DTD declarations");
            break;
        case QXmlStreamReader::EntityReference:
            error = QStringLiteral("reference to the undeclared entity \"%1\"").arg(xml.name());
            break;
        case QXmlStreamReader::StartElement: {
            auto element = std::make_unique<Element>();
            element->name = xml.qualifiedName().toString();
            element->attributes = xml.attributes();
            Element *raw = element.get();
            if (open.empty())
                root = std::move(element);
            else
                open.back()->children.push_back(std::move(element));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty()) {
                // An element passes its text up when it closes, so the parent collects it in
                // document order: in <a>x<b>y</b>z</a>, b ends with "y" and a with "xyz".
                const QString text = open.back()->text;
                open.pop_back();
                if (!open.empty())
                    open.back()->text += text;
            }
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty())
                open.back()->text += xml.text();
            break;
        default:
            break;
        }
    }
    // atEnd also turns true when the reader fails, so the loop's end alone does not mean success.
    // An error set in the loop takes precedence over the reader's own.
    if (error.isEmpty() && xml.hasError())
        error = QStringLiteral("%1 (line %2, column %3)").arg(xml.errorString()).arg(xml.lineNumber()).arg(xml.columnNumber());
    if (error.isEmpty() && !root)
        error = QStringLiteral("the document has no root element");
    if (!error.isEmpty())
        return nullptr;
    return root;
}

std::optional<StoreFeedEntry> entry(const Element &item)
{
    const Element *art = item.child(u"itms:coverArt");
    if (!art)
        return std::nullopt;
    const Element *album = item.child(u"itms:album");
    const Element *artist = item.child(u"itms:artist");
    // A missing element reads as the empty name, like an empty one.
    const QString name = album ? album->trimmedText() : QString();
    const QString artistName = artist ? artist->trimmedText() : QString();
    // Only the attribute's presence is tested: height="" passes, and the value is handed on as
    // text without being read as a number.
    if (!art->attributes.hasAttribute(QLatin1String("height")))
        return std::nullopt;
    const QString height = art->attributes.value(QLatin1String("height")).toString();
    const QString address = art->trimmedText();
    if (address.isEmpty())
        return std::nullopt;
    return StoreFeedEntry{name, artistName, address, height};
}

} // namespace

StoreFeedEntries NewReleasesFeed::entries(const QByteArray &body, QString *error)
{
    QString failure;
    const std::unique_ptr<Element> root = parse(body, failure);
    // Written on success too, which clears whatever the caller's string held. A well-formed body
    // without a channel returns nothing but leaves this text empty.
    if (error)
        *error = failure;
    if (!root)
        return std::nullopt;
    const Element *channel = root->child(u"channel");
    if (!channel)
        return std::nullopt;
    QList<std::optional<StoreFeedEntry>> entries;
    for (const auto &child : channel->children) {
        if (child->name == QLatin1String("item"))
            entries.append(entry(*child));
    }
    return entries;
}
