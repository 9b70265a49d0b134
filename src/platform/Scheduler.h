#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

// Time for every timer and delayed block of the system. The real scheduler runs on Qt's
// timers; tests install a VirtualScheduler and move time by hand, so a five-second delay is
// tested without sleeping. Main thread only (MainThread::after hands requests from other
// threads over to it).
class Scheduler
{
public:
    virtual ~Scheduler() = default;

    // Milliseconds since an arbitrary start, monotonic.
    virtual qint64 nowMs() const = 0;
    // The wall clock, in milliseconds since 1 January 1970 UTC, for times that are written down
    // or sent (never for measuring delays, which nowMs() does). The real scheduler reads the
    // system clock.
    virtual qint64 wallClockMs() const;
    // Runs `block` once after `delayMs` (negative counts as 0), unless `context` dies first; a
    // null context ties the block to nothing. Returns an id for cancel(), never 0.
    virtual quint64 schedule(int delayMs, QObject *context, std::function<void()> block) = 0;
    // Drops the block of `id` unless it has already run; unknown ids are ignored.
    virtual void cancel(quint64 id) = 0;

    // The scheduler in force: the real one unless a test installed another.
    static Scheduler &current();
    // Installs `scheduler` (not owned) in place of the real one; nullptr restores the real one.
    static void install(Scheduler *scheduler);

private:
    friend class Timer;
    // Lets a Timer that outlives the scheduler it was armed on see that it is gone.
    std::shared_ptr<char> m_lifetime = std::make_shared<char>();
};

// Scheduler on virtual time for tests: nothing fires until advance() moves the clock. Its wall
// clock is the system clock's reading when it was made plus the virtual time gone by.
class VirtualScheduler : public Scheduler
{
public:
    VirtualScheduler();
    qint64 nowMs() const override { return m_now; }
    qint64 wallClockMs() const override { return m_wallClockStart + m_now; }
    quint64 schedule(int delayMs, QObject *context, std::function<void()> block) override;
    void cancel(quint64 id) override;

    // Moves the clock forward by `ms`, running every due block in time order, blocks due at
    // the same time in the order scheduled. Blocks scheduled while advancing run too when they
    // fall due within the window; while a block runs, nowMs() is its due time. Blocks whose
    // context has died are dropped.
    void advance(qint64 ms);
    int pendingCount() const { return int(m_entries.size()); }

private:
    struct Entry {
        qint64 due;
        QPointer<QObject> context;
        bool hadContext;
        std::function<void()> block;
    };
    qint64 m_now = 0;
    qint64 m_wallClockStart = 0;
    quint64 m_nextId = 1;
    std::map<std::pair<qint64, quint64>, Entry> m_entries; // ordered by (due, id)
    QHash<quint64, qint64> m_dueById;
};

// A one-shot or repeating timer on the current scheduler, owned by the object that starts it.
// Stopping, restarting or destroying it cancels the pending fire, also from inside its own
// block. A repeating timer is re-armed before its block runs, so the block may stop it. With
// a context, the timer stops firing when the context dies. Main thread only.
class Timer
{
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    void start(int intervalMs, bool repeats, QObject *context, std::function<void()> block);
    void stop();
    bool isActive() const { return m_id != 0 && (!m_hadContext || m_context); }
    int intervalMs() const { return m_interval; }

private:
    void arm();

    quint64 m_id = 0;
    int m_interval = 0;
    bool m_repeats = false;
    bool m_hadContext = false;
    QPointer<QObject> m_context;
    std::shared_ptr<std::function<void()>> m_block;
    // The scheduler the pending fire sits on; it may be gone (a test clock that ended).
    Scheduler *m_scheduler = nullptr;
    std::weak_ptr<char> m_schedulerLifetime;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
