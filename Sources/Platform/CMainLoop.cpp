#include "Platform/CMainLoop.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "Platform/CKeptStatic.h"

namespace zel {

namespace {

std::atomic<CMainLoop*> s_installed{nullptr};

} // namespace

CMainLoop::CMainLoop(Mode mode) : m_mode(mode), m_mainThread(std::this_thread::get_id()) {}

CMainLoop::CSignal::CSignal(Callback fn) : m_loop(CMainLoop::get()), m_state(std::make_shared<State>())
{
    m_state->fn = std::move(fn);
    std::lock_guard lock(m_loop.m_mutex);
    m_loop.m_signals.push_back(m_state);
}

CMainLoop::CSignal::~CSignal()
{
    m_state->alive = false;
    std::lock_guard lock(m_loop.m_mutex);
    auto& signals = m_loop.m_signals;
    signals.erase(std::remove(signals.begin(), signals.end(), m_state), signals.end());
}

void CMainLoop::CSignal::raise()
{
    if (CMainLoop* loop = mark())
        loop->signalRaised();
}

CMainLoop* CMainLoop::CSignal::mark()
{
    // Once until the loop takes it: a burst costs one wake-up.
    return m_state->raised.exchange(true) ? nullptr : &m_loop;
}

CMainLoop::~CMainLoop()
{
    shutdown();
    CMainLoop* self = this;
    s_installed.compare_exchange_strong(self, nullptr);
}

CMainLoop& CMainLoop::get()
{
    if (CMainLoop* loop = s_installed.load(std::memory_order_acquire))
        return *loop;
    // Kept for an editor a host closes from its own exit handler.
    static CKeptStatic<CMainLoop> s_default(Mode::realTime);
    return s_default.get();
}

CMainLoop* CMainLoop::install(CMainLoop* loop)
{
    return s_installed.exchange(loop, std::memory_order_acq_rel);
}

CMainLoop::TimePoint CMainLoop::now() const
{
    if (m_mode == Mode::realTime)
        return Clock::now();
    std::lock_guard lock(m_mutex);
    return m_manualNow;
}

CMainLoop::TimePoint CMainLoop::nowLocked() const
{
    return m_mode == Mode::realTime ? Clock::now() : m_manualNow;
}

bool CMainLoop::isMainThread() const
{
    return m_mainThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void CMainLoop::adoptCurrentThread()
{
    std::lock_guard lock(m_mutex);
    if (!m_driver.joinable())
        m_mainThread.store(std::this_thread::get_id(), std::memory_order_release);
}

bool CMainLoop::post(Callback fn)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_shutDown)
            return false;
        m_posts.push_back(std::move(fn));
    }
    m_wake.notify_all();
    wakeOutside();
    return true;
}

CMainLoop::TimerId CMainLoop::addTimer(Duration firstDelay, Duration repeatInterval, Callback fn)
{
    TimerId id;
    {
        std::lock_guard lock(m_mutex);
        if (m_shutDown)
            return 0;
        id = m_nextTimerId++;
        Timer& t = m_timers[id];
        t.interval = repeatInterval;
        t.fn = std::make_shared<Callback>(std::move(fn));
        rescheduleLocked(id, t, nowLocked() + std::max(firstDelay, Duration::zero()));
    }
    m_wake.notify_all();
    wakeOutside();
    return id;
}

CMainLoop::TimerId CMainLoop::callAfter(Duration delay, Callback fn)
{
    return addTimer(delay, Duration::zero(), std::move(fn));
}

void CMainLoop::rescheduleLocked(TimerId id, Timer& t, TimePoint due)
{
    m_schedule.erase({t.due, id});
    t.due = due;
    m_schedule.insert({due, id});
}

bool CMainLoop::removeTimer(TimerId id)
{
    std::shared_ptr<Callback> dropped;  // destroyed after the lock is released
    std::unique_lock lock(m_mutex);
    auto it = m_timers.find(id);
    bool found = it != m_timers.end();
    if (found) {
        m_schedule.erase({it->second.due, id});
        dropped = std::move(it->second.fn);
        m_timers.erase(it);
    }
    if (!isMainThread())
        m_callbackDone.wait(lock, [&] { return m_runningTimer != id; });
    lock.unlock();
    return found;
}

bool CMainLoop::setTimerInterval(TimerId id, Duration interval)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = m_timers.find(id);
        if (it == m_timers.end())
            return false;
        it->second.interval = interval;
        rescheduleLocked(id, it->second, nowLocked() + std::max(interval, Duration::zero()));
    }
    m_wake.notify_all();
    wakeOutside();
    return true;
}

void CMainLoop::wakeOutside()
{
    if (isMainThread() && (m_passDepth > 0 || m_driving))
        return;
    const int fd = m_wakeFd.load();
    if (fd < 0)
        return;
    const std::uint64_t one = 1;
    // A full counter already wakes the reader: a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

void CMainLoop::signalRaised()
{
    m_signalled.store(true);
    if (m_driverRunning.load()) {
        // The driver checks for work under the mutex before it waits.
        { std::lock_guard lock(m_mutex); }
        m_wake.notify_all();
    }
    wakeOutside();
}

bool CMainLoop::runSignals()
{
    if (!m_signalled.exchange(false))
        return false;
    std::vector<std::shared_ptr<CSignal::State>> signals;
    {
        std::lock_guard lock(m_mutex);
        signals = m_signals;
    }
    bool ran = false;
    // A callback may end a later signal's owner: alive says so.
    for (const auto& signal : signals)
        if (signal->alive && signal->raised.exchange(false)) {
            signal->fn();
            ran = true;
        }
    return ran;
}

std::optional<CMainLoop::TimePoint> CMainLoop::nextDueLocked() const
{
    if (!m_posts.empty() || m_signalled.load())
        return nowLocked();
    if (m_schedule.empty())
        return std::nullopt;
    return m_schedule.begin()->first;
}

std::optional<CMainLoop::TimePoint> CMainLoop::nextDue() const
{
    std::lock_guard lock(m_mutex);
    return nextDueLocked();
}

std::optional<CMainLoop::TimePoint> CMainLoop::nextDue(Duration& repeat) const
{
    std::lock_guard lock(m_mutex);
    repeat = Duration::zero();
    std::optional<TimePoint> due = nextDueLocked();
    if (due && m_posts.empty() && !m_signalled.load() && !m_schedule.empty())
        repeat = std::max(m_timers.at(m_schedule.begin()->second).interval, Duration::zero());
    return due;
}

bool CMainLoop::runOnePost()
{
    Callback fn;
    {
        std::lock_guard lock(m_mutex);
        if (m_posts.empty())
            return false;
        fn = std::move(m_posts.front());
        m_posts.pop_front();
    }
    if (fn)
        fn();
    return true;
}

bool CMainLoop::runTimer(TimerId id, TimePoint now)
{
    std::shared_ptr<Callback> fn;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_timers.find(id);
        // Removed, or moved later by a callback earlier in this pass.
        if (it == m_timers.end() || it->second.due > now)
            return false;
        Timer& t = it->second;
        fn = t.fn;
        if (t.interval > Duration::zero()) {
            // Keep the phase; a loop that fell behind skips the missed ticks
            // instead of firing them in a burst.
            TimePoint next = t.due + t.interval;
            if (next <= now)
                next += ((now - next) / t.interval + 1) * t.interval;
            rescheduleLocked(id, t, next);
        } else {
            m_schedule.erase({t.due, id});
            m_timers.erase(it);
        }
        m_runningTimer = id;
    }
    // Drops this pass's reference to the callback, then lets a removeTimer
    // that waits for it return.
    struct Done {
        CMainLoop* loop;
        std::shared_ptr<Callback>& fn;
        ~Done()
        {
            fn.reset();
            {
                std::lock_guard lock(loop->m_mutex);
                loop->m_runningTimer = 0;
            }
            loop->m_callbackDone.notify_all();
        }
    } done{this, fn};
    if (*fn)
        (*fn)();
    return true;
}

bool CMainLoop::runDue(TimePoint now)
{
    size_t postCount;
    std::vector<TimerId> dueTimers;
    {
        std::lock_guard lock(m_mutex);
        if (m_mode == Mode::manual && now > m_manualNow)
            m_manualNow = now;
        postCount = m_posts.size();
        for (const auto& [due, id] : m_schedule) {
            if (due > now)
                break;
            dueTimers.push_back(id);
        }
    }
    struct Pass {
        int& depth;
        explicit Pass(int& d) : depth(d) { ++depth; }
        ~Pass() { --depth; }
    } pass(m_passDepth);
    bool ran = false;
    for (size_t i = 0; i < postCount && runOnePost(); ++i)
        ran = true;
    ran = runSignals() || ran;
    for (TimerId id : dueTimers)
        ran = runTimer(id, now) || ran;
    return ran;
}

void CMainLoop::advance(Duration d)
{
    TimePoint target;
    {
        std::lock_guard lock(m_mutex);
        if (m_mode != Mode::manual)
            return;
        target = m_manualNow + std::max(d, Duration::zero());
    }
    for (;;) {
        std::optional<TimePoint> due = nextDue();
        if (!due || *due > target)
            break;
        runDue(*due);
    }
    std::lock_guard lock(m_mutex);
    if (target > m_manualNow)
        m_manualNow = target;
}

bool CMainLoop::startThread()
{
    std::lock_guard lock(m_mutex);
    if (m_mode != Mode::realTime || m_driver.joinable() || m_stopRequested || m_shutDown)
        return false;
    // The driver blocks on the mutex until the main thread is recorded.
    m_driver = std::thread(&CMainLoop::driverMain, this);
    m_mainThread.store(m_driver.get_id(), std::memory_order_release);
    m_driverRunning = true;
    return true;
}

void CMainLoop::stopThread()
{
    std::thread driver;
    {
        std::lock_guard lock(m_mutex);
        if (!m_driver.joinable())
            return;
        m_stopRequested = true;
        driver = std::move(m_driver);
    }
    m_driverRunning = false;
    m_wake.notify_all();
    driver.join();
    std::lock_guard lock(m_mutex);
    m_stopRequested = false;
}

void CMainLoop::shutdown()
{
    stopThread();
    std::deque<Callback> posts;
    std::map<TimerId, Timer> timers;
    {
        std::lock_guard lock(m_mutex);
        m_shutDown = true;
        posts.swap(m_posts);
        timers.swap(m_timers);
        m_schedule.clear();
    }
    // posts and timers are destroyed here, unrun and outside the lock.
}

void CMainLoop::driverMain()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopRequested) {
        std::optional<TimePoint> due = nextDueLocked();
        if (!due) {
            m_wake.wait(lock);
        } else if (*due > Clock::now()) {
            m_wake.wait_until(lock, *due);
        } else {
            lock.unlock();
            runDue(Clock::now());
            lock.lock();
        }
    }
}

} // namespace zel
