#pragma once
// The base of every engine class (IPObject), of every task (IPRunnable), and the counted pointer between them.
// Counted pointers never destroy: Release sets the count to 0 and whoever owns an object deletes it explicitly.

#include <cstdint>
#include <string>
#include <vector>

class IPObject {
public:
    IPObject();
    IPObject(const IPObject& other);
    IPObject& operator=(const IPObject&) { return *this; } ///< the use count belongs to the object, not its value
    virtual ~IPObject();

    virtual void AddRef() { ++m_useCount; }
    /// Sets the count to 0 (it does not subtract 1) and never destroys the object.
    virtual void Release() { m_useCount = 0; }
    /// Size in bytes of the most derived class's instances.
    virtual int32_t ObjectSize() const = 0;
    /// The class's name, e.g. "CPRender"; game objects and scripts add their own names.
    virtual std::string TypeName() const = 0;

    int32_t UseCount() const { return m_useCount; }

private:
    int32_t m_useCount = 0;
};

/// Holds an engine object; assignment releases the old object and adds a reference to the new one.
template <class T>
class CountedPtr {
public:
    CountedPtr() = default;
    CountedPtr(T* object) : m_object(object) { if (m_object) m_object->AddRef(); }
    CountedPtr(const CountedPtr& other) : CountedPtr(other.m_object) {}
    template <class U>
    CountedPtr(const CountedPtr<U>& other) : CountedPtr(other.Get()) {}
    ~CountedPtr() { if (m_object) m_object->Release(); }

    CountedPtr& operator=(T* object)
    {
        if (m_object)
            m_object->Release();
        m_object = object;
        if (m_object)
            m_object->AddRef();
        return *this;
    }
    CountedPtr& operator=(const CountedPtr& other) { return *this = other.m_object; }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(const CountedPtr& other) const { return m_object == other.m_object; }
    bool operator==(const T* object) const { return m_object == object; }

private:
    T* m_object = nullptr;
};

/// The base of every task that the task kernel runs.
class IPRunnable : public IPObject {
public:
    /// Refused (false, nothing changes) while running; otherwise clears killed and sets running.
    virtual bool Start();
    /// Called when the kernel moves the task to its suspended list.
    virtual void Suspend() {}
    /// One step of the task's work, once per pass of the main loop.
    virtual void Update() = 0;
    /// Called when the kernel moves the task back to the running list.
    virtual void Resume() {}
    /// Sets killed and clears running; tasks release their resources here.
    virtual void Stop();
    /// A small integer that classes the task (3 system, 1 level, 2 interface); nothing consults it.
    virtual int32_t TaskKind() const = 0;
    /// A new copy of the task; none by default.
    virtual CountedPtr<IPRunnable> Clone() { return {}; }

    bool IsRunning() const { return m_running; }
    bool IsKilled() const { return m_killed; }
    void SetKilled(bool killed) { m_killed = killed; }
    int32_t Priority() const { return m_priority; }
    void SetPriority(int32_t priority) { m_priority = priority; }

protected:
    void SetRunning(bool running) { m_running = running; }

private:
    bool m_running = false;
    bool m_killed = false;
    int32_t m_priority = 5000;
};

/// An abstract base of the car class; it adds nothing.
class IPCarObject : public IPObject {};

/// Deletes every object on the deferred-deletion list and empties it (the list stays empty: nothing adds to it).
void CollectGarbage();

/// The live-object registry: every engine object registers itself while it lives, so that an address
/// handed to a script can be checked before it is used.
bool IsLiveObject(const void* handle);

/// The object a handle names, when it is a live object of class T; otherwise null (stale, forged, wrong class).
template <class T>
T* LookupObject(const void* handle)
{
    if (!handle || !IsLiveObject(handle))
        return nullptr;
    return dynamic_cast<T*>(static_cast<IPObject*>(const_cast<void*>(handle)));
}

/// Every live engine object (tests check lifetimes with it at teardown).
std::vector<IPObject*> LiveObjects();
