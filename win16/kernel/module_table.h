// The table of loaded modules behind module.h and LoadLibrary.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "core/handle_table.h"
#include "core/resources.h"

namespace win16 {

class ModuleTable {
public:
    static constexpr uint16_t kFirstHandle = handle_range::kModule.first;

    struct Module {
        std::string host;   // host path of the file
        std::string given;  // the path as the first LoadLibrary named it
        void* dl = nullptr;
        dev_t dev = 0;
        ino_t ino = 0;
        int refs = 1;
        bool program = false;
        const res::Table* resources = nullptr;
    };

    // Registers (or replaces) the program's own module.
    uint16_t setProgram(const std::string& host, const res::Table* resources);
    uint16_t program() const { return program_; }

    // The handle (>= 32), or an error code below 32: 2 not found, 11 not a
    // valid library. Already loaded: one more reference.
    uint16_t load(const std::string& given, const std::string& host);
    // Drops one reference; the library is unloaded at 0. False for a bad
    // handle or the program.
    bool release(uint16_t h);

    Module* get(uint16_t h) const { return modules_.get(h); }
    // A symbol the module itself defines (not one of its dependencies').
    void* symbol(uint16_t h, const char* name) const;
    uint16_t findByName(const std::string& name) const;

private:
    HandleTable<Module> modules_{handle_range::kModule};
    uint16_t program_ = 0;
};

}  // namespace win16
