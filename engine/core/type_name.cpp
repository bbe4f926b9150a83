/*
 * Turns a type_info into readable text: the ABI demangler supplies the full name, and a scan for
 * the last namespace separator cuts it down to the bare class name.
 */
#include "engine/core/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace engine {

std::string fullTypeName(const std::type_info& t) {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> d(
        abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && d ? std::string(d.get()) : std::string(t.name());
}

std::string shortName(const std::string& full) {
    // The last "::" outside template brackets starts the short name.
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        char c = full[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') {
            // For "a::B<c::D>" start becomes 3; the inner "::" sits at depth 1 and is skipped,
            // leaving "B<c::D>".
            start = i + 2;
            ++i;
        }
    }
    return full.substr(start);
}

std::string shortTypeName(const std::type_info& t) {
    return shortName(fullTypeName(t));
}

}  // namespace engine
