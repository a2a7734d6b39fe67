#pragma once
// A pipe whose reader has stopped reading: filled to the brim first and then read by nobody, so that a plain write
// into it waits for ever. A call that is still waiting after a generous while has the pipe drained, so that it ends
// and its test fails instead of hanging.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

class StalledPipe {
public:
    StalledPipe()
    {
        if (pipe2(m_ends, O_CLOEXEC) != 0)
            return;
        // Filled without waiting, then blocking again, as a standard stream is.
        fcntl(m_ends[1], F_SETFL, O_NONBLOCK);
        const std::string page(4096, 'f');
        while (write(m_ends[1], page.data(), page.size()) > 0) {
        }
        while (write(m_ends[1], "f", 1) > 0) {
        }
        fcntl(m_ends[1], F_SETFL, 0);
    }
    ~StalledPipe()
    {
        CloseWriteEnd();
        if (m_ends[0] >= 0)
            close(m_ends[0]);
    }
    StalledPipe(const StalledPipe&) = delete;
    StalledPipe& operator=(const StalledPipe&) = delete;

    bool IsOpen() const { return m_ends[0] >= 0; }
    int WriteEnd() const { return m_ends[1]; }
    void CloseWriteEnd()
    {
        if (m_ends[1] >= 0)
            close(m_ends[1]);
        m_ends[1] = -1;
    }

    /// Reads what the pipe holds now, without waiting for more, and keeps it in Drained().
    void Drain()
    {
        char buffer[65536];
        fcntl(m_ends[0], F_SETFL, O_NONBLOCK);
        ssize_t n = 0;
        while ((n = read(m_ends[0], buffer, sizeof(buffer))) > 0)
            m_drained.append(buffer, size_t(n));
        fcntl(m_ends[0], F_SETFL, 0);
    }
    /// Every byte drained so far, the filler first.
    const std::string& Drained() const { return m_drained; }

    /// Runs `call` on a thread of its own; false when it had not ended after `limit` (the pipe is then drained
    /// until it ends).
    bool EndsWithin(const std::function<void()>& call, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        std::packaged_task<void()> task(call);
        std::future<void> ended = task.get_future();
        std::thread worker(std::move(task));
        const bool prompt = ended.wait_for(limit) == std::future_status::ready;
        while (ended.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            Drain();
        worker.join();
        return prompt;
    }

private:
    int m_ends[2] = {-1, -1};
    std::string m_drained;
};
