#pragma once
// A script task that only exists to be named: the script a racer or an object carries, to which commands go.

#include "Core/Object.h"

#include <string>

class ScriptStub : public IPRunnable {
public:
    void Update() override {}
    int32_t TaskKind() const override { return 1; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "ScriptStub"; }
};
