#pragma once
// Runs a call that might wait on a named pipe for ever, so that a hang fails the test instead of stalling the run.

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <unistd.h>

/// Runs `call` on a thread of its own; false when it had not ended after `limit`. The pipe then gets writers until
/// the call ends (a writer that comes and goes ends any wait on the pipe: the open returns, the read sees the end).
inline bool EndsWithoutWaitingOnPipe(const std::function<void()>& call, const std::filesystem::path& pipe,
                                     std::chrono::seconds limit = std::chrono::seconds(30))
{
    std::packaged_task<void()> task(call);
    std::future<void> ended = task.get_future();
    std::thread worker(std::move(task));
    const bool prompt = ended.wait_for(limit) == std::future_status::ready;
    while (ended.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
    worker.join();
    return prompt;
}
