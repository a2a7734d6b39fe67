#include "Script/BoundedSort.h"

#include <lua.hpp>

// A heapsort over the table's slots 1..n, read and written raw as the library's sort does. Like it, the sort is not
// stable, and an error in an order function (or in comparing two values that have no order) leaves the table
// partly sorted.

namespace {

constexpr int kTable = 1;
constexpr int kOrder = 2;

/// Whether t[i] comes before t[j] by the script's order function, or by `<` without one.
bool Before(lua_State* L, int i, int j)
{
    const bool ordered = !lua_isnil(L, kOrder);
    if (ordered)
        lua_pushvalue(L, kOrder);
    lua_rawgeti(L, kTable, i);
    lua_rawgeti(L, kTable, j);
    if (!ordered) {
        const bool less = lua_lessthan(L, -2, -1) != 0;
        lua_pop(L, 2);
        return less;
    }
    lua_call(L, 2, 1);
    const bool less = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return less;
}

void Swap(lua_State* L, int i, int j)
{
    lua_rawgeti(L, kTable, i);
    lua_rawgeti(L, kTable, j);
    lua_rawseti(L, kTable, i);
    lua_rawseti(L, kTable, j);
}

/// Moves t[root] down the heap of slots root..last until neither child comes after it.
void SiftDown(lua_State* L, int root, int last)
{
    while (root <= last / 2) {
        int child = 2 * root;
        if (child < last && Before(L, child, child + 1))
            ++child;
        if (!Before(L, root, child))
            return;
        Swap(L, root, child);
        root = child;
    }
}

int Sort(lua_State* L)
{
    luaL_checktype(L, kTable, LUA_TTABLE);
    const int count = int(lua_objlen(L, kTable));
    if (!lua_isnoneornil(L, kOrder))
        luaL_checktype(L, kOrder, LUA_TFUNCTION);
    lua_settop(L, kOrder);
    for (int root = count / 2; root >= 1; --root)
        SiftDown(L, root, count);
    for (int last = count; last > 1; --last) {
        Swap(L, 1, last);
        SiftDown(L, 1, last - 1);
    }
    // An order that contradicts itself leaves some pair the wrong way round: the heap cannot go wrong on it, but
    // the result would be no order at all.
    for (int i = 1; i < count; ++i)
        if (Before(L, i + 1, i))
            return luaL_error(L, "invalid order function for sorting");
    return 0;
}

} // namespace

void BoundSorting(lua_State* L)
{
    lua_getglobal(L, LUA_TABLIBNAME);
    lua_pushcfunction(L, Sort);
    lua_setfield(L, -2, "sort");
    lua_pop(L, 1);
}
