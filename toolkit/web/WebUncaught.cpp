// What the web page does with a C++ exception: the page is built without
// exception catching, which saves a sixth of its size (every call that may
// unwind would otherwise go through JavaScript). Nothing on the page's way
// catches an exception but main(), which only reports it and ends, so the
// throw itself does what main() would have done: one line for the page to
// show where the game would be, and the end of the program. The unit tests
// are programs of their own, built with exceptions, and do not link this.

#include "PlatformText.h"

#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

// From the C++ runtime (libc++abi): whether a handler for `catchType` takes an
// exception of `thrownType`, adjusting `*thrown` to the handler's base.
extern "C" int __cxa_can_catch(const std::type_info* catchType, const std::type_info* thrownType, void** thrown);

extern "C" [[noreturn]] void __cxa_throw(void* thrown, std::type_info* type, void (*/*destructor*/)(void*))
{
    void* object = thrown;
    if (__cxa_can_catch(&typeid(std::exception), type, &object))
        ShowPlatformText(TextKind::Error, "quillow: " + std::string(static_cast<const std::exception*>(object)->what()) + "\n");
    else
        ShowPlatformText(TextKind::Error, "quillow: the program threw something that is not an exception\n");
    std::abort();
}
