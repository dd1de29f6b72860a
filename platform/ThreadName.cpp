#include "ThreadName.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
 #include <windows.h>

void nameThisThreadForTheSystem (const wchar_t* name)
{
    // Windows 10 1607 and later; looked up rather than imported, so the module still loads on
    // older versions.
    using SetDescription = HRESULT (WINAPI*) (HANDLE, PCWSTR);
    static const auto setDescription = reinterpret_cast<SetDescription> (
        reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (L"kernel32.dll"), "SetThreadDescription")));

    if (setDescription != nullptr)
        setDescription (GetCurrentThread(), name);
}
#else
void nameThisThreadForTheSystem (const wchar_t*)
{
    // The framework's threads already carry their names on Linux and macOS.
}
#endif
