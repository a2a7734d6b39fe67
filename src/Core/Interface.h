#pragma once
// The interface object as the engine's script functions reach it: a game object that holds its elements
// (buttons, texts, edit boxes) by name and knows the element the mouse or the menu keys are on. The interface
// subsystem derives its element kinds and its layouts from these two classes.

#include "Core/GameObject.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class CPInterfaceElement : public IPObject {
public:
    /// A disabled element ignores the mouse and the menu keys; a button also forgets that it was pressed.
    virtual void SetEnabled(bool enabled) = 0;
    /// The mouse has left the element; the position is in design-screen pixels.
    virtual void MouseOut(int32_t x, int32_t y) = 0;
};

class CPInterface : public CPGameObject {
public:
    explicit CPInterface(const std::string& name) : CPGameObject(name) {}
    ~CPInterface() override;

    int32_t ObjectSize() const override { return sizeof(*this); }

    /// Files an element under `name`, releasing one filed there before.
    void AddElement(const std::string& name, const CountedPtr<CPInterfaceElement>& element);
    /// The element of that name, or null.
    CPInterfaceElement* FindElement(const std::string& name) const;

    CPInterfaceElement* GetCurrentElement() const { return m_current.Get(); }
    /// An empty pointer leaves the interface without a current element.
    void SetCurrentElement(const CountedPtr<CPInterfaceElement>& element) { m_current = element; }

private:
    std::unordered_map<std::string, CountedPtr<CPInterfaceElement>> m_elements;
    CountedPtr<CPInterfaceElement> m_current;
};
