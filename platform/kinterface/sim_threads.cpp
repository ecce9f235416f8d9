#include "platform/kinterface/sim_threads.h"

#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace simgpu {
namespace {

std::atomic<uint32_t> g_asked{0};  // simGpuSetThreads; 0: the setting or the default
std::atomic<uint64_t> g_spreadRuns{0};

// VANTA_SIM_THREADS, or 0 when it names no count.
uint32_t settingThreads() {
    static const uint32_t threads = [] {
        const char* text = std::getenv("VANTA_SIM_THREADS");
        if (!text || !*text) return 0u;
        char* end = nullptr;
        const unsigned long n = std::strtoul(text, &end, 10);
        return end && *end == '\0' && n >= 1 ? uint32_t(std::min<unsigned long>(n, kSimMostThreads)) : 0u;
    }();
    return threads;
}

// The cores this process may run on (a run pinned to two cores spreads over
// two at most), as many as the machine's load leaves idle: where every core
// is busy already (a test run with a job per core), more threads would only
// take turns with the other work.
uint32_t defaultThreads() {
    static const uint32_t allowed = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) return 1u;
        return uint32_t(std::clamp(CPU_COUNT(&set), 1, int(kSimMostThreads)));
    }();
    if (allowed == 1) return 1;
    // The load is read again at most once a second.
    static std::atomic<int64_t> readAt{INT64_MIN};
    static std::atomic<uint32_t> idle{1};
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // Never read yet: read now (the difference from INT64_MIN itself would
    // wrap and leave the count at one thread for good).
    const int64_t last = readAt.load(std::memory_order_relaxed);
    if (last == INT64_MIN || now - last >= 1000) {
        readAt.store(now, std::memory_order_relaxed);
        double load = 0;
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        uint32_t free = 1;
        if (cores > 0 && getloadavg(&load, 1) == 1)
            free = uint32_t(std::max<double>(1.0, std::floor(double(cores) - load)));
        idle.store(free, std::memory_order_relaxed);
    }
    return std::min(allowed, idle.load(std::memory_order_relaxed));
}

// Helper threads waiting for the next spread. The submitting thread is
// worker 0; helper k takes the first free worker number of a spread when it
// wakes, unless the spread is over by then.
class Pool {
public:
    ~Pool() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    void run(uint32_t count, uint32_t workers, const std::function<bool(uint32_t, uint32_t)>& body) {
        uint32_t sleeping = 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            while (threads_.size() + 1 < workers) {
                try {
                    threads_.emplace_back([this] { helper(); });
                } catch (const std::system_error&) {
                    break;  // fewer threads: the spread runs on those there are
                }
            }
            workers = std::min<uint32_t>(workers, uint32_t(threads_.size()) + 1);
            body_ = &body;
            count_ = count;
            next_.store(0, std::memory_order_relaxed);
            stopped_.store(false, std::memory_order_relaxed);
            wanted_ = workers - 1;
            joined_ = 0;
            running_.store(0, std::memory_order_relaxed);
            closed_ = false;
            ++generation_;
            posted_.store(generation_, std::memory_order_release);
            sleeping = sleeping_;
        }
        if (workers > 1) {
            g_spreadRuns.fetch_add(1, std::memory_order_relaxed);
            // Only helpers asleep are woken, and only as many as the spread
            // takes: one still looking out for work since the spread before
            // (a draw's bands follow each other closely) sees the new
            // generation without the wake's system call, and every one woken
            // beyond those wanted would take the lock only to sleep again.
            for (uint32_t k = 1; k < workers && k <= sleeping; ++k) wake_.notify_one();
        }
        items(0);
        std::unique_lock<std::mutex> hold(lock_);
        closed_ = true;
        if (running_.load(std::memory_order_relaxed) != 0) {
            // The helpers still at their items end soon after this thread:
            // it looks out for them a while before it sleeps.
            hold.unlock();
            lookOut([this] { return running_.load(std::memory_order_acquire) == 0; });
            hold.lock();
        }
        done_.wait(hold, [this] { return running_.load(std::memory_order_relaxed) == 0; });
        body_ = nullptr;
    }

private:
    // Looks out for ready() for up to kLookOut before the caller sleeps: a
    // small draw's bands follow each other closer than a sleep and a wake
    // through the system take (on a loaded machine a woken helper waited
    // for a core longer than the bands it came for). Past its first
    // microseconds the look-out hands its core to any thread waiting for
    // it, so that it takes little from other work.
    template <typename Ready>
    static void lookOut(const Ready& ready) {
        constexpr auto kLookOut = std::chrono::microseconds(200);
        constexpr auto kSpinAlone = std::chrono::microseconds(20);
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            for (int k = 0; k < 64; ++k) {
                if (ready()) return;
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
            const auto waited = std::chrono::steady_clock::now() - start;
            if (waited >= kLookOut) return;
            if (waited >= kSpinAlone) sched_yield();
        }
    }

    void items(uint32_t worker) {
        while (!stopped_.load(std::memory_order_relaxed)) {
            const uint32_t item = next_.fetch_add(1, std::memory_order_relaxed);
            if (item >= count_) return;
            if (!(*body_)(worker, item)) stopped_.store(true, std::memory_order_relaxed);
        }
    }

    void helper() {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            if (!quit_ && generation_ == seen) {
                hold.unlock();
                lookOut([&] { return posted_.load(std::memory_order_acquire) != seen; });
                hold.lock();
            }
            ++sleeping_;
            wake_.wait(hold, [&] { return quit_ || generation_ != seen; });
            --sleeping_;
            if (quit_) return;
            seen = generation_;
            if (closed_ || joined_ >= wanted_) continue;
            const uint32_t worker = ++joined_;
            running_.fetch_add(1, std::memory_order_relaxed);
            hold.unlock();
            items(worker);
            hold.lock();
            if (running_.fetch_sub(1, std::memory_order_release) == 1) done_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<bool(uint32_t, uint32_t)>* body_ = nullptr;
    uint32_t count_ = 0;
    std::atomic<uint32_t> next_{0};
    std::atomic<bool> stopped_{false};
    uint32_t wanted_ = 0, joined_ = 0;
    // Changed under lock_; read without it by a thread looking out.
    std::atomic<uint32_t> running_{0};
    bool closed_ = true, quit_ = false;
    uint64_t generation_ = 0;
    std::atomic<uint64_t> posted_{0};  // generation_, for the helpers looking out
    uint32_t sleeping_ = 0;            // helpers waiting on wake_
};

// One spread at a time uses the pool; another that comes meanwhile runs on
// its own thread. A child of fork has none of its parent's threads: it makes
// a pool of its own and leaves the parent's untouched.
std::mutex g_poolLock;
Pool* g_pool = nullptr;
pid_t g_poolPid = 0;
std::vector<Pool*>* g_forkedPools = nullptr;

__attribute__((destructor(101))) void stopPoolAtUnload() {
    std::lock_guard<std::mutex> hold(g_poolLock);
    delete g_pool;
    g_pool = nullptr;
}

}  // namespace

uint32_t simThreads() {
    const uint32_t asked = g_asked.load(std::memory_order_relaxed);
    if (asked) return asked;
    const uint32_t set = settingThreads();
    return set ? set : defaultThreads();
}

void simSpread(uint32_t count, uint32_t workers, const std::function<bool(uint32_t, uint32_t)>& body) {
    workers = std::min(workers, count);
    std::unique_lock<std::mutex> hold(g_poolLock, std::try_to_lock);
    if (workers <= 1 || !hold.owns_lock()) {
        for (uint32_t i = 0; i < count; ++i)
            if (!body(0, i)) return;
        return;
    }
    const pid_t pid = getpid();
    if (g_pool && g_poolPid != pid) {
        if (!g_forkedPools) g_forkedPools = new std::vector<Pool*>;
        g_forkedPools->push_back(g_pool);
        g_pool = nullptr;
    }
    if (!g_pool) {
        g_pool = new Pool;
        g_poolPid = pid;
    }
    g_pool->run(count, workers, body);
}

void simSetThreads(uint32_t threads) { g_asked.store(std::min(threads, kSimMostThreads), std::memory_order_relaxed); }

uint64_t simSpreadRuns() { return g_spreadRuns.load(std::memory_order_relaxed); }

}  // namespace simgpu
