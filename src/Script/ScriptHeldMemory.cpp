#include "Script/ScriptHeldMemory.h"

#include "Script/ScriptArgs.h"

#include <algorithm>

namespace {

// Scripts and the engine run on the main thread only.
size_t g_totalBytes = 0;
size_t g_accounts = 0;      ///< accounts made, not retired and not reserved: those that share the ceiling
size_t g_retiredBytes = 0;  ///< what retired accounts hold

// Never destroyed: shares held by objects that go at exit may still give back through it.
const std::shared_ptr<ScriptHeldAccount>& HostAccount()
{
    static const auto* host = new std::shared_ptr<ScriptHeldAccount>(std::make_shared<ScriptHeldAccount>());
    return *host;
}

/// The account of the script whose pass runs; null outside every pass. A plain pointer, so that a pass that
/// charges nothing touches no count.
ScriptHeldAccount* g_scoped = nullptr;

ScriptHeldAccount* RunningAccount() { return g_scoped ? g_scoped : HostAccount().get(); }

int Kilobytes(size_t bytes) { return static_cast<int>(std::min<size_t>(bytes >> 10, 0x7fffffff)); }

} // namespace

ScriptHeldAccount::ScriptHeldAccount() { ++g_accounts; }
ScriptHeldAccount::~ScriptHeldAccount()
{
    if (!m_retired && !m_reserved)
        --g_accounts;
}

void ScriptHeldAccount::Reserve()
{
    if (!m_retired && !std::exchange(m_reserved, true))
        --g_accounts;
}

void ScriptHeldAccount::Retire()
{
    if (m_retired)
        return;
    m_retired = true;
    if (!m_reserved)
        --g_accounts;
    g_retiredBytes += m_bytes;
}

ScriptHeldAccountScope::ScriptHeldAccountScope(const std::shared_ptr<ScriptHeldAccount>& account)
    : m_outer(std::exchange(g_scoped, account.get()))
{
}

ScriptHeldAccountScope::ScriptHeldAccountScope(std::shared_ptr<ScriptHeldAccount>&& account)
    : m_kept(std::move(account)), m_outer(std::exchange(g_scoped, m_kept.get()))
{
}

ScriptHeldAccountScope::~ScriptHeldAccountScope() { g_scoped = m_outer; }

ScriptHeldShare::ScriptHeldShare(ScriptHeldShare&& other) noexcept
    : m_parts(std::move(other.m_parts)), m_bytes(std::exchange(other.m_bytes, 0))
{
    other.m_parts.clear();
}

ScriptHeldShare& ScriptHeldShare::operator=(ScriptHeldShare&& other) noexcept
{
    if (this != &other) {
        Set(0);
        m_parts = std::move(other.m_parts); // already in their accounts
        m_bytes = std::exchange(other.m_bytes, 0);
        other.m_parts.clear();
    }
    return *this;
}

void ScriptHeldShare::Give(std::vector<Part>::iterator part, size_t& bytes)
{
    const size_t given = std::min(part->second, bytes);
    part->second -= given;
    part->first->m_bytes -= given;
    if (part->first->m_retired)
        g_retiredBytes -= given;
    g_totalBytes -= given;
    bytes -= given;
    if (part->second == 0)
        m_parts.erase(part);
}

void ScriptHeldShare::Set(size_t bytes)
{
    ScriptHeldAccount* running = RunningAccount();
    auto own =
        std::find_if(m_parts.begin(), m_parts.end(), [&](const Part& part) { return part.first.get() == running; });
    if (bytes > m_bytes) {
        const size_t grown = bytes - m_bytes;
        // The thing keeps a counted reference to every account it charged: the bytes go back there even after
        // the script that grew it is gone.
        if (own == m_parts.end())
            own = m_parts.insert(own, Part(running->shared_from_this(), 0));
        own->second += grown;
        running->m_bytes += grown;
        if (running->m_retired)
            g_retiredBytes += grown;
        g_totalBytes += grown;
    } else if (bytes < m_bytes) {
        size_t shrunk = m_bytes - bytes;
        if (own != m_parts.end())
            Give(own, shrunk);
        while (shrunk > 0 && !m_parts.empty())
            Give(m_parts.end() - 1, shrunk);
    }
    m_bytes = bytes;
}

size_t ScriptHeldShare::RunningPart() const
{
    const ScriptHeldAccount* running = RunningAccount();
    for (const Part& part : m_parts)
        if (part.first.get() == running)
            return part.second;
    return 0;
}

size_t ScriptHeldBytes() { return RunningAccount()->Bytes(); }

size_t ScriptHeldTotalBytes() { return g_totalBytes; }

size_t ScriptHeldShareLimit()
{
    if (RunningAccount()->IsReserved())
        return kScriptHeldMemoryLimit;
    const size_t left = kScriptHeldMemoryCeiling - std::min(kScriptHeldMemoryCeiling, g_retiredBytes);
    return std::min(kScriptHeldMemoryLimit, left / std::max<size_t>(g_accounts, 1));
}

size_t ScriptHeldRoom()
{
    const size_t own = ScriptHeldBytes();
    const size_t share = ScriptHeldShareLimit();
    return own < share ? share - own : 0;
}

void RequireScriptHeldRoom(lua_State* L, size_t bytes, const char* function)
{
    if (bytes == 0 || bytes <= ScriptHeldRoom())
        return;
    RaiseScriptError(L, "%s: the engine holds %d KB for this script, and %d KB more would pass its share of %d KB; "
                        "nothing is made",
                     function, Kilobytes(ScriptHeldBytes()), Kilobytes(bytes), Kilobytes(ScriptHeldShareLimit()));
}
