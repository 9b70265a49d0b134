#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

// Time for every timer and delayed block of the system. The real scheduler runs on Qt's
// timers; tests install a VirtualScheduler and move time by hand, so a five-second delay is
// tested without sleeping. Main thread only.
class Scheduler
{
public:
    virtual ~Scheduler() = default;

    // Milliseconds since an arbitrary start, monotonic.
    virtual qint64 nowMs() const = 0;
    // Runs `block` once after `delayMs`, unless `context` dies first. Returns an id for cancel().
    virtual quint64 schedule(int delayMs, QObject *context, std::function<void()> block) = 0;
    virtual void cancel(quint64 id) = 0;

    // The scheduler in force: the real one unless a test installed another.
    static Scheduler &current();
    // Installs `scheduler` (not owned) in place of the real one; nullptr restores the real one.
    static void install(Scheduler *scheduler);
};

// Scheduler on virtual time for tests: nothing fires until advance() moves the clock.
class VirtualScheduler : public Scheduler
{
public:
    qint64 nowMs() const override { return m_now; }
    quint64 schedule(int delayMs, QObject *context, std::function<void()> block) override;
    void cancel(quint64 id) override;

    // Moves the clock forward by `ms`, running every due block in time order (blocks scheduled
    // while advancing run too when they fall due within the window).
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
    quint64 m_nextId = 1;
    std::map<std::pair<qint64, quint64>, Entry> m_entries; // ordered by (due, id)
};

// A one-shot or repeating timer on the current scheduler, owned by the object that starts it.
// Stopping, restarting or destroying it cancels the pending fire.
class Timer
{
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    void start(int intervalMs, bool repeats, QObject *context, std::function<void()> block);
    void stop();
    bool isActive() const { return m_id != 0; }
    int intervalMs() const { return m_interval; }

private:
    void arm();

    quint64 m_id = 0;
    int m_interval = 0;
    bool m_repeats = false;
    QPointer<QObject> m_context;
    std::shared_ptr<std::function<void()>> m_block;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
