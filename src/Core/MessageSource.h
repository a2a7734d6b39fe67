#pragma once
// The window messages that the main loop handles, one per pass. The application shell fills this with its
// window system's events; the loop also runs with none (headless tests and tools).

class MessageSource {
public:
    virtual ~MessageSource() = default;

    /// True when a message is waiting; never blocks, takes nothing.
    virtual bool Peek() = 0;
    /// Takes the waiting message; true when it is the quit message.
    virtual bool Take() = 0;
    /// Hands the message last taken to the window procedure (the quit message too).
    virtual void Dispatch() = 0;
};
