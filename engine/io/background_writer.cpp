#include "engine/io/background_writer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/main_thread_queue.h"
#include "engine/io/atomic_file.h"

namespace engine {

namespace {
struct Job {
    std::string path;
    std::string bytes;
    bool append = false;  // whole lines added to the end, not the file replaced
    std::vector<BackgroundWriter::Done> done;  // more than one when a newer write replaced one
};
struct Result {
    std::string path;
    bool ok = false;
    std::string error;
    std::vector<BackgroundWriter::Done> done;
};
}  // namespace

struct BackgroundWriter::Core {
    mutable std::mutex mutex;
    std::condition_variable wake;      // the thread: work or stop
    std::condition_variable finished;  // drain: a job completed
    std::deque<Job> queue;
    bool busy = false;  // the thread is writing a job taken off the queue
    bool stop = false;
    bool held = false;
    bool synchronous = true;
    bool allOk = true;
    MainThreadQueue* mainQueue = nullptr;
    Observer observer;  // touched on the main thread only
    std::vector<Result> results;
    std::thread thread;

    // Runs the finished writes' callbacks on the calling (main) thread, in order.
    void deliver() {
        std::vector<Result> ready;
        {
            std::lock_guard lock(mutex);
            ready.swap(results);
        }
        for (auto& r : ready) {
            for (auto& fn : r.done) {
                if (fn) fn(r.ok, r.error);
            }
            if (observer) observer(r.path, r.ok);
        }
    }

    void run(const std::shared_ptr<Core>& self) {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stop || (!held && !queue.empty()); });
            if (queue.empty()) return;  // stopping, and everything is written
            Job job = std::move(queue.front());
            queue.pop_front();
            busy = true;
            lock.unlock();
            std::string error;
            const bool ok = perform(job.path, job.bytes, job.append, &error);
            lock.lock();
            busy = false;
            if (!ok) allOk = false;
            results.push_back({std::move(job.path), ok, std::move(error), std::move(job.done)});
            if (mainQueue) mainQueue->post([self] { self->deliver(); });
            finished.notify_all();
        }
    }

    static bool perform(const std::string& path, std::string_view bytes, bool append,
                        std::string* error) {
        return append ? appendWholeLine(path, bytes, error)
                      : writeFileAtomically(path, bytes, error);
    }

    // Hands a job in; false when the writer is synchronous and the caller is to do it.
    bool enqueue(std::string& path, std::string& bytes, bool append, Done& done) {
        std::lock_guard lock(mutex);
        if (synchronous) return false;
        if (!queue.empty() && queue.back().path == path && queue.back().append == append) {
            // Unstarted and last: a newer snapshot replaces it, more lines join it; either way
            // nothing passes anything.
            if (append)
                queue.back().bytes += bytes;
            else
                queue.back().bytes = std::move(bytes);
            queue.back().done.push_back(std::move(done));
        } else {
            Job job{std::move(path), std::move(bytes), append, {}};
            job.done.push_back(std::move(done));
            queue.push_back(std::move(job));
        }
        wake.notify_one();
        return true;
    }

    // Synchronous: does the job now, on the caller.
    bool performNow(const std::string& path, std::string_view bytes, bool append,
                    const Done& done) {
        // Earlier results first, so the callbacks keep the order of the writes.
        deliver();
        std::string error;
        const bool ok = perform(path, bytes, append, &error);
        if (!ok) {
            std::lock_guard lock(mutex);
            allOk = false;
        }
        if (done) done(ok, error);
        if (observer) observer(path, ok);
        return ok;
    }

    // Caller holds no lock. Waits for the queue and the job in hand.
    void waitIdle() {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return queue.empty() && !busy; });
    }
};

BackgroundWriter::BackgroundWriter() : _core(std::make_shared<Core>()) {}

BackgroundWriter::~BackgroundWriter() {
    release();
    drain();
    {
        std::lock_guard lock(_core->mutex);
        _core->stop = true;
        _core->mainQueue = nullptr;
    }
    _core->wake.notify_all();
    if (_core->thread.joinable()) _core->thread.join();
    _core->deliver();
}

void BackgroundWriter::setSynchronous(bool synchronous) {
    if (synchronous) drain();
    std::lock_guard lock(_core->mutex);
    _core->synchronous = synchronous;
    if (!synchronous && !_core->thread.joinable()) {
        _core->thread = std::thread([core = _core] { core->run(core); });
    }
}

bool BackgroundWriter::synchronous() const {
    std::lock_guard lock(_core->mutex);
    return _core->synchronous;
}

void BackgroundWriter::attach(MainThreadQueue* queue) {
    std::lock_guard lock(_core->mutex);
    _core->mainQueue = queue;
}

bool BackgroundWriter::write(std::string path, std::string bytes, Done done) {
    return _core->enqueue(path, bytes, false, done) || _core->performNow(path, bytes, false, done);
}

bool BackgroundWriter::append(std::string path, std::string lines, Done done) {
    return _core->enqueue(path, lines, true, done) || _core->performNow(path, lines, true, done);
}

void BackgroundWriter::hold() {
    std::lock_guard lock(_core->mutex);
    _core->held = true;
}

void BackgroundWriter::release() {
    {
        std::lock_guard lock(_core->mutex);
        _core->held = false;
    }
    _core->wake.notify_all();
}

bool BackgroundWriter::drain() {
    release();
    _core->waitIdle();
    _core->deliver();
    std::lock_guard lock(_core->mutex);
    const bool ok = _core->allOk;
    _core->allOk = true;
    return ok;
}

void BackgroundWriter::setObserver(Observer observer) {
    _core->observer = std::move(observer);
}

size_t BackgroundWriter::pending() const {
    std::lock_guard lock(_core->mutex);
    return _core->queue.size() + (_core->busy ? 1 : 0);
}

BackgroundWriter& fileWriter() {
    // Never destroyed: static destruction order would otherwise race the game's last writes;
    // the host drains it before exit.
    static BackgroundWriter* writer = new BackgroundWriter();
    return *writer;
}

}  // namespace engine
