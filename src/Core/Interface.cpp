/*
 * Files interface elements in a map by name and finds them again.
 */
#include "Core/Interface.h"

CPInterface::~CPInterface() = default;

void CPInterface::AddElement(const std::string& name, const CountedPtr<CPInterfaceElement>& element)
{
    m_elements[name] = element;
}

CPInterfaceElement* CPInterface::FindElement(const std::string& name) const
{
    auto found = m_elements.find(name);
    // An unknown name gives null, not an empty entry.
    return found == m_elements.end() ? nullptr : found->second.Get();
}
