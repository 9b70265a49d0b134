#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

// An embedded web page the program drives with scripts: the Pandora web player runs in one.
// Made and placed by a WebViewWindow; destroying it removes it from that window.
//
// Script results come back only asynchronously (Qt WebEngine answers through a callback; a
// nested event loop never receives it), so every caller that reads the page runs its steps as
// a chain of completions. A result arrives as the engine converts it: a script text as a
// QString, a truth value as a bool, a number as a double, an array as a QVariantList, a plain
// object as a QVariantMap; null, undefined, a script that throws and objects of the page
// (elements, node lists) come as an invalid QVariant or an empty map. Callers take only the
// kind they expect and treat every other as unreadable.
//
// Threads: main thread only. Completions run on the main thread, after evaluateScript()
// returned, exactly once; when the view is destroyed first they still run, with an invalid
// QVariant, from the event loop.
class WebView : public QObject
{
    Q_OBJECT

public:
    enum class CachePolicy {
        UseProtocol,         // the protocol's own caching rules
        ReloadIgnoringCache, // ask the server again, whatever any cache holds
    };

    using ScriptCompletion = std::function<void(const QVariant &result)>;

    ~WebView() override = default;

    // The user agent every request of this view presents; empty means the engine's own.
    virtual void setCustomUserAgent(const QString &userAgent) = 0;
    virtual QString customUserAgent() const = 0;

    // Loads `url` into the main frame. A load still going after `timeoutMs` (0 or less: no
    // bound) is stopped.
    virtual void load(const QUrl &url, CachePolicy cachePolicy, int timeoutMs) = 0;

    // Evaluates `script` in the page of the main frame, in the page's own script world (so it
    // reaches the page's functions), and hands the value of its last statement to
    // `completion` (when given).
    virtual void evaluateScript(const QString &script, ScriptCompletion completion = {}) = 0;

    // True from the start of a main-frame load until it finished, failed or was stopped.
    virtual bool isLoading() const = 0;

signals:
    // A frame of the page, the main frame or any sub-frame, finished loading: its document
    // and everything it waited for (the page's "load" event). `url` is the address of that
    // frame's document. Comes on the main thread, once per finished frame load, sub-frames
    // usually before the main frame that holds them.
    void frameLoadFinished(const QUrl &url);

protected:
    explicit WebView(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
