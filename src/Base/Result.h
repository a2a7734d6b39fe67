#pragma once
// Result codes of operations that report success or failure the engine's way (0 or E_FAIL).

#include <cstdint>

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

inline bool Failed(HRESULT result) { return result < 0; }
