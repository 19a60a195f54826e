// Writes the compiled resources as a C++ source file of constant tables.
#include <cstdio>
#include <sstream>

#include "core/resources.h"
#include "rc/rc.h"

namespace win16::rc {

namespace {

// A C++ string literal; every byte outside plain ASCII as a three-digit
// octal escape, which cannot run into the next character.
std::string literal(std::string_view s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 32 && c < 127 && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08Xu", v);
    return buf;
}

class Emitter {
public:
    explicit Emitter(std::ostringstream& o) : o_(o) {}

    // Emits the items of a menu level, children first; returns the array name
    // or "nullptr".
    std::string menuItems(const std::vector<MenuNode>& items, const std::string& prefix)
    {
        if (items.empty())
            return "nullptr";
        std::vector<std::string> children;
        for (size_t i = 0; i < items.size(); ++i)
            children.push_back(menuItems(items[i].items, prefix + "_" + std::to_string(i)));
        o_ << "const win16::res::MenuItem " << prefix << "[] = {\n";
        for (size_t i = 0; i < items.size(); ++i) {
            const MenuNode& n = items[i];
            o_ << "    {0x" << std::hex << n.flags << std::dec << ", " << n.id << ", " << literal(n.text) << ", "
               << children[i] << ", " << n.items.size() << "},\n";
        }
        o_ << "};\n";
        return prefix;
    }

    std::string dialog(const DialogRes& d, const std::string& prefix)
    {
        std::string items = "nullptr";
        if (!d.items.empty()) {
            items = prefix + "_items";
            o_ << "const win16::res::DialogItem " << items << "[] = {\n";
            for (const Control& c : d.items)
                o_ << "    {" << literal(c.cls) << ", " << literal(c.text) << ", " << c.id << ", " << c.x << ", "
                   << c.y << ", " << c.cx << ", " << c.cy << ", " << hex(c.style) << "},\n";
            o_ << "};\n";
        }
        o_ << "const win16::res::Dialog " << prefix << " = {" << d.x << ", " << d.y << ", " << d.cx << ", " << d.cy
           << ", " << hex(d.style) << ", " << literal(d.caption) << ", "
           << (d.hasMenu ? literal(d.menu) : "nullptr") << ", " << (d.hasFont ? literal(d.font) : "nullptr") << ", "
           << d.pointSize << ", " << items << ", " << d.items.size() << "};\n";
        return "&" + prefix;
    }

    std::string bytes(const std::vector<uint8_t>& b, const std::string& prefix, bool text)
    {
        if (text) {
            // strings keep a terminating NUL beyond their size
            o_ << "const char " << prefix << "[] = " << literal(std::string(b.begin(), b.end())) << ";\n";
            return prefix;
        }
        o_ << "const unsigned char " << prefix << "[] = {";
        for (size_t i = 0; i < b.size(); ++i) {
            if (i % 16 == 0)
                o_ << "\n   ";
            o_ << " " << static_cast<int>(b[i]) << ",";
        }
        o_ << "\n};\n";
        return prefix;
    }

private:
    std::ostringstream& o_;
};

}  // namespace

std::string emitCpp(const Script& script, const ModuleDef& def, const std::string& sourceName)
{
    std::ostringstream o;
    o << "// Resources of " << def.name << ", compiled by w16rc from " << sourceName << ". Do not edit.\n";
    o << "#include \"core/resources.h\"\n\nnamespace {\n\n";
    Emitter e(o);
    std::vector<std::string> data;
    for (size_t i = 0; i < script.resources.size(); ++i) {
        const Resource& r = script.resources[i];
        std::string prefix = "r" + std::to_string(i);
        switch (r.type) {
        case res::kDialog:
            data.push_back(e.dialog(r.dialog, prefix));
            break;
        case res::kMenu: {
            std::string items = e.menuItems(r.menu, prefix + "_items");
            o << "const win16::res::Menu " << prefix << " = {" << items << ", " << r.menu.size() << "};\n";
            data.push_back("&" + prefix);
            break;
        }
        case res::kAccelerators: {
            std::string items = "nullptr";
            if (!r.accels.empty()) {
                items = prefix + "_items";
                o << "const win16::res::Accel " << items << "[] = {\n";
                for (const AccelEntry& a : r.accels)
                    o << "    {0x" << std::hex << int(a.flags) << std::dec << ", " << a.key << ", " << a.cmd << "},\n";
                o << "};\n";
            }
            o << "const win16::res::Accelerators " << prefix << " = {" << items << ", " << r.accels.size() << "};\n";
            data.push_back("&" + prefix);
            break;
        }
        case res::kProgramInfo: {
            const ProgramInfoRes& pi = r.program;
            auto list = [&](const std::vector<uint16_t>& ids, const std::string& name) {
                if (ids.empty())
                    return std::string("nullptr");
                o << "const uint16_t " << name << "[] = {";
                for (uint16_t v : ids)
                    o << v << ", ";
                o << "};\n";
                return name;
            };
            std::string commands = list(pi.textCommands, prefix + "_commands");
            std::string answers = list(pi.textAnswers, prefix + "_answers");
            auto text = [](const std::string& t) { return t.empty() ? std::string("nullptr") : literal(t); };
            o << "const win16::res::ProgramInfo " << prefix << " = {" << text(pi.identity) << ", "
              << text(pi.busName) << ", " << pi.play << ", " << pi.stop << ", " << pi.openPath << ", "
              << pi.position << ", " << pi.readout << ", " << pi.busyQuery << ", " << commands << ", "
              << pi.textCommands.size() << ", " << answers << ", " << pi.textAnswers.size() << ", "
              << text(pi.dataFolder) << ", " << text(pi.desktopEntry) << "};\n";
            data.push_back("&" + prefix);
            break;
        }
        default:
            data.push_back(e.bytes(r.bytes, prefix, r.type == res::kString));
        }
        o << "\n";
    }
    if (!script.resources.empty()) {
        o << "const win16::res::Entry entries[] = {\n";
        for (size_t i = 0; i < script.resources.size(); ++i) {
            const Resource& r = script.resources[i];
            bool sized = r.type != res::kDialog && r.type != res::kMenu && r.type != res::kAccelerators &&
                         r.type != res::kProgramInfo;
            o << "    {" << r.type << ", " << (r.name.empty() ? std::string("nullptr") : literal(r.name)) << ", "
              << r.number << ", " << data[i] << ", " << (sized ? r.bytes.size() : 0) << "},\n";
        }
        o << "};\n\n";
    }
    o << "const win16::res::Table table = {" << literal(def.name) << ", " << literal(def.description) << ", "
      << (script.resources.empty() ? "nullptr" : "entries") << ", " << script.resources.size() << "};\n\n";
    o << "}  // namespace\n\n";
    o << "extern \"C\" const win16::res::Table* Win16ModuleResources() { return &table; }\n";
    return o.str();
}

std::string emitDepfile(const std::string& target, const std::vector<std::string>& deps)
{
    auto escape = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == ' ' || c == '#' || c == '\\')
                out += '\\';
            if (c == '$')
                out += '$';
            out += c;
        }
        return out;
    };
    std::string out = escape(target) + ":";
    for (const std::string& d : deps)
        out += " \\\n  " + escape(d);
    return out + "\n";
}

}  // namespace win16::rc
