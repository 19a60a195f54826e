// The end of an uncaught exception in a library that carries the C++
// runtime inside itself. The runtime's own handler prints the exception's
// type demangled, which links the whole symbol demangler (some 40 kB of
// code, mapped into every play) into each such library for one line at an
// abort. This one prints the type as the compiler names it, then aborts as
// the runtime's would.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace __gnu_cxx {

__attribute__((visibility("hidden"))) void __verbose_terminate_handler()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) {
        std::fputs("terminate called without an active exception\n", stderr);
        std::abort();
    }
    std::fprintf(stderr, "terminate called after throwing an instance of '%s'\n", type->name());
    std::abort();
}

}  // namespace __gnu_cxx
