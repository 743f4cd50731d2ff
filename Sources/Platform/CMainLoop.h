#pragma once
// The main loop: the one thread that runs UI timers, deferred calls and the
// calls other threads post to it. The framework's main-thread timers and
// thread hops all go through here.
//
// Two clocks:
// - realTime: the steady clock. The loop is driven either by its own driver
//   thread (startThread; it sleeps on a condition variable until the next due
//   time or a post) or by an outside event loop that calls runDue(now()) when
//   nextDue() says so.
// - manual: a clock the owner moves with advance(); timers and posts run only
//   inside advance(), so tests are deterministic and never sleep.
//
// Order: within one pass, posts run first, in the order they were posted (so
// the posts of one thread keep their order), then the timers that are due, by
// due time and, for equal times, by the order they were added. Work added by
// a callback runs in a later pass, never in the pass that is running.
//
// Outside drivers learn of new work through a wake descriptor (an eventfd
// the loop writes when work is added from outside a pass) and signals
// (wake-ups any thread may raise without a lock or an allocation).
//
// Locks: the loop has one mutex, a leaf lock. Callers may hold their own
// locks while they post or add and remove timers; the loop never calls out
// with its mutex held (callbacks, and the destruction of dropped callbacks,
// run with no loop lock held). The one wait is removeTimer from a thread
// other than the main thread while that timer's callback runs: it waits for
// the callback to return, so a callback must not wait on a thread that may
// be removing its own timer.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace zel {

class CMainLoop {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = std::chrono::nanoseconds;
    using Callback = std::function<void()>;
    // Identifies one timer or deferred call; 0 is never used.
    using TimerId = std::uint64_t;

    enum class Mode { realTime, manual };

    // A wake-up for work found elsewhere, which a thread that may not post
    // can raise (the audio thread takes no lock and allocates nothing):
    // raise() marks it and wakes the loop without a lock; the loop's next
    // pass runs the callback once on the main thread, however often it was
    // raised since. Made and destroyed on the [main thread], before the loop
    // ends; it binds to the process-wide loop of its making.
    class CSignal {
    public:
        explicit CSignal(Callback fn);
        ~CSignal();
        CSignal(const CSignal&) = delete;
        CSignal& operator=(const CSignal&) = delete;
        // [any thread] Lock-free and allocation-free. In a loop with its own
        // driver thread it also takes the loop's mutex briefly to wake it.
        void raise();
        // [any thread] raise() in two steps, for a caller that raises under
        // a lock of its own: the wake-up is a system call, which the woken
        // main thread would wait out on that lock. mark() under the lock
        // returns the loop whose wakeForSignal() is owed after it; null when
        // the signal waits raised already.
        CMainLoop* mark();

    private:
        friend class CMainLoop;
        struct State {
            std::atomic<bool> raised{false};
            std::atomic<bool> alive{true};
            Callback fn;
        };
        CMainLoop& m_loop;
        std::shared_ptr<State> m_state;
    };

    // The constructing thread is the main thread until the driver thread
    // starts or another thread adopts the loop. A manual clock starts at the
    // zero time point.
    explicit CMainLoop(Mode mode);
    // Not on the driver thread: stops it, then drops every pending post and
    // timer without running it. Uninstalls the loop if it is the installed one.
    ~CMainLoop();
    CMainLoop(const CMainLoop&) = delete;
    CMainLoop& operator=(const CMainLoop&) = delete;

    // [any thread] The process-wide loop: the installed one, else a default
    // real-time loop made on first use (its main thread is the first caller's
    // until a driver thread starts, so the start-up code touches it first).
    static CMainLoop& get();
    // [any thread] Makes loop the process-wide one (null: back to the
    // default); returns the previously installed loop or null.
    static CMainLoop* install(CMainLoop* loop);

    // [any thread]
    Mode mode() const { return m_mode; }
    // [any thread] The loop's clock: steady time, or the manual clock.
    TimePoint now() const;
    // [any thread] True on the thread that runs the loop's callbacks.
    bool isMainThread() const;
    // [any thread] Makes the calling thread the main thread, for an outside
    // event loop that drives runDue. Ignored while the driver thread runs.
    void adoptCurrentThread();

    // [any thread] Runs fn on the main thread in a later pass. False, and fn
    // dropped, once the loop is shut down.
    bool post(Callback fn);
    // [any thread] A timer that first fires firstDelay from now, then every
    // repeatInterval; a repeatInterval of zero or less makes it fire once.
    // Returns 0 (fn dropped) once the loop is shut down.
    TimerId addTimer(Duration firstDelay, Duration repeatInterval, Callback fn);
    // [any thread] A deferred call: fn runs once, delay from now, on the main
    // thread; removeTimer cancels it.
    TimerId callAfter(Duration delay, Callback fn);
    // [any thread] After this returns the timer never fires again. Safe inside
    // the timer's own callback. From another thread it also waits until a
    // running callback of that timer has returned. False when unknown.
    bool removeTimer(TimerId id);
    // [any thread] Restarts the timer's phase: next fire interval from now,
    // then every interval (zero or less: once). False when unknown.
    bool setTimerInterval(TimerId id, Duration interval);

    // [any thread] The wake-up a signal marked with CSignal::mark owes.
    void wakeForSignal() { signalRaised(); }

    // [any thread] An outside event loop's wake-up: while fd is 0 or more,
    // work added from outside a pass (a post, a timer added or rescheduled,
    // a signal raised) writes 1 to it as an eventfd counter, so that the
    // loop's driver learns of work sooner than it planned. Work added on the
    // main thread inside a pass, or while the driver says it is driving,
    // writes nothing: the driver reads nextDue() after it. The descriptor
    // must stay open while it is set here.
    void setWakeDescriptor(int fd) { m_wakeFd.store(fd); }
    int wakeDescriptor() const { return m_wakeFd.load(); }
    // [main thread] An outside driver works through the loop (runDue, then
    // whatever else its tick does, then nextDue()): work the main thread
    // adds meanwhile needs no wake-up.
    // A driver that says so dispatches the window system before it stops
    // driving, so that what a pass invalidates is painted in the same
    // wake-up without a request of its own.
    void setDriving(bool driving) { m_driving = driving; }
    // [any thread] The calling thread is the main thread and its driver
    // drives.
    bool isDriving() const { return isMainThread() && m_driving; }

    // [main thread] One pass: the posts present when it starts, the signals
    // raised, then the timers due at now. A manual clock moves forward to now if it is behind.
    // True when anything ran.
    bool runDue(TimePoint now);
    // [any thread] When runDue next has work: now() while posts or raised
    // signals wait, else
    // the earliest timer; nothing when idle.
    std::optional<TimePoint> nextDue() const;
    // [any thread] The same; repeat says the repeat interval of the timer
    // due first (zero while posts or signals wait, or for a one-shot).
    std::optional<TimePoint> nextDue(Duration& repeat) const;

    // [any thread, not the driver thread] Real-time mode: starts the driver
    // thread, which becomes the main thread. False when already running or
    // in manual mode.
    bool startThread();
    // [any thread, not the driver thread] Stops and joins the driver thread;
    // the callback it is running finishes first. Pending work stays.
    void stopThread();
    // [any thread, not the driver thread] Stops the driver thread, drops every
    // pending post and timer unrun and refuses new ones.
    void shutdown();

    // [main thread] Manual mode: moves the clock forward by d, stopping at
    // each due time on the way to run what is due then, and runs the posts
    // that are waiting (and those they post). Callbacks see now() at their
    // due time.
    void advance(Duration d);
    // [main thread] Manual mode: advance(0).
    void runPending() { advance(Duration::zero()); }

private:
    struct Timer {
        TimePoint due;
        Duration interval;  // zero or less: one-shot
        std::shared_ptr<Callback> fn;
    };

    void driverMain();
    // Work was added: the outside driver's descriptor, unless the main
    // thread adds it inside a pass.
    void wakeOutside();
    void signalRaised();
    bool runSignals();
    TimerId addTimerAt(TimePoint due, Duration interval, Callback fn);
    std::optional<TimePoint> nextDueLocked() const;
    TimePoint nowLocked() const;
    void rescheduleLocked(TimerId id, Timer& t, TimePoint due);
    bool runOnePost();
    bool runTimer(TimerId id, TimePoint now);

    const Mode m_mode;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;         // driver: new work or stop
    std::condition_variable m_callbackDone; // removeTimer waiting on a callback
    std::deque<Callback> m_posts;
    std::map<TimerId, Timer> m_timers;
    std::set<std::pair<TimePoint, TimerId>> m_schedule;
    TimerId m_nextTimerId = 1;
    TimerId m_runningTimer = 0;
    TimePoint m_manualNow{};
    bool m_shutDown = false;
    bool m_stopRequested = false;
    std::thread m_driver;
    std::atomic<std::thread::id> m_mainThread;
    std::atomic<int> m_wakeFd{-1};
    std::atomic<bool> m_signalled{false};
    std::atomic<bool> m_driverRunning{false};
    std::vector<std::shared_ptr<CSignal::State>> m_signals;
    // Main thread only.
    int m_passDepth = 0;
    bool m_driving = false;
};

} // namespace zel
