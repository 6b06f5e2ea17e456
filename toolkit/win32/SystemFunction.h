#pragma once

// A function of a system DLL that only some versions of Windows have, looked up
// when it is needed: importing it would keep the program from starting on the
// others.

#include <windows.h>

// The function, or null where the module or the function is missing. Function
// is a pointer type, as decltype(&Name) gives it from the declaration.
template <class Function>
Function SystemFunction(HMODULE module, const char* name)
{
    if (!module)
        return nullptr;
    // Through void (*)(), the one function type every other converts to
    // without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// A function of user32.dll, which every program with a window has loaded.
template <class Function>
Function User32Function(const char* name)
{
    return SystemFunction<Function>(GetModuleHandleW(L"user32.dll"), name);
}
