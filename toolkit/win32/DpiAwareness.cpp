/*
 * Walks a chain of DPI calls from the most capable to the oldest and stops at the first that
 * succeeds, then measures window frames to match the awareness a window really got. Functions are
 * looked up by name at run time, and a missing one counts as a failed call, which moves the chain
 * on.
 */
#include "DpiAwareness.h"

#include "SystemFunction.h"

namespace {

// PROCESS_PER_MONITOR_DPI_AWARE of shellscalingapi.h.
constexpr int ProcessPerMonitorDpiAware = 2;

bool SetProcessContext(DPI_AWARENESS_CONTEXT context)
{
    // Looked up on the first call only; a null result is kept too, so later calls fail at once.
    static const auto set = User32Function<decltype(&SetProcessDpiAwarenessContext)>("SetProcessDpiAwarenessContext");
    return set && set(context);
}

bool SetThreadContext(DPI_AWARENESS_CONTEXT context)
{
    static const auto set = User32Function<decltype(&SetThreadDpiAwarenessContext)>("SetThreadDpiAwarenessContext");
    // The context the thread had before: null only when the call failed.
    return set && set(context) != nullptr;
}

bool SetProcessPerMonitorThroughShcore()
{
    using SetAwareness = HRESULT(WINAPI*)(int);
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (!shcore)
        return false;
    const auto set = SystemFunction<SetAwareness>(shcore, "SetProcessDpiAwareness");
    const bool done = set && SUCCEEDED(set(ProcessPerMonitorDpiAware));
    // What was set stays set without the DLL.
    FreeLibrary(shcore);
    return done;
}

bool SetProcessSystemAware()
{
    const auto set = User32Function<decltype(&SetProcessDPIAware)>("SetProcessDPIAware");
    return set && set();
}

} // namespace

void AskForScreenPixels()
{
    const DPI_AWARENESS_CONTEXT contexts[] { DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2,
        DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE };
    for (DPI_AWARENESS_CONTEXT context : contexts)
        if (SetProcessContext(context))
            return;
    // This covers the calling thread alone, so the windows must be created on the same thread.
    for (DPI_AWARENESS_CONTEXT context : contexts)
        if (SetThreadContext(context))
            return;
    if (!SetProcessPerMonitorThroughShcore())
        SetProcessSystemAware();
}

std::optional<SIZE> FrameMargins(HWND window, DWORD style, UINT dpi)
{
    static const auto awarenessOf
        = User32Function<decltype(&GetWindowDpiAwarenessContext)>("GetWindowDpiAwarenessContext");
    static const auto same = User32Function<decltype(&AreDpiAwarenessContextsEqual)>("AreDpiAwarenessContextsEqual");
    static const auto adjustForDpi = User32Function<decltype(&AdjustWindowRectExForDpi)>("AdjustWindowRectExForDpi");
    // Starting from an empty client area, the adjusted rectangle is the frame alone: left -8, top
    // -31, right 8, bottom 8 gives 16 by 39.
    RECT outer {};
    // The checks run left to right, so a null window or a missing function is never used. Context
    // handles are opaque, hence the comparison through Windows and not by ==.
    const bool followsMonitor = window && awarenessOf && same && adjustForDpi
        && same(awarenessOf(window), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // The second call takes no DPI, so the dpi argument has no effect there.
    if (followsMonitor ? !adjustForDpi(&outer, style, FALSE, 0, dpi) : !AdjustWindowRectEx(&outer, style, FALSE, 0))
        return std::nullopt;
    return SIZE { outer.right - outer.left, outer.bottom - outer.top };
}
