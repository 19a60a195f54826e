#include "kernel/elfcheck.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace win16 {

namespace {

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t kMachine = EM_ARM;
#else
#error "unknown machine for the ELF check"
#endif

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
using Dyn = Elf64_Dyn;
constexpr unsigned char kClass = ELFCLASS64;
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
using Dyn = Elf32_Dyn;
constexpr unsigned char kClass = ELFCLASS32;
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kData = ELFDATA2LSB;
#else
constexpr unsigned char kData = ELFDATA2MSB;
#endif

// [off, off + len) inside a file of `size` bytes, without overflow.
bool inside(uint64_t off, uint64_t len, uint64_t size) { return off <= size && len <= size - off; }

bool readAt(int fd, uint64_t off, void* buf, size_t len)
{
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::pread(fd, static_cast<char*>(buf) + done, len - done, off_t(off + done));
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

bool checkSharedLibrary(const std::string& host, std::string& why)
{
    Fd f{::open(host.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st;
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a readable file";
        return false;
    }
    const uint64_t size = uint64_t(st.st_size);
    Ehdr eh;
    if (size < sizeof eh || !readAt(f.fd, 0, &eh, sizeof eh)) {
        why = "too short for an ELF header";
        return false;
    }
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
        why = "not an ELF file";
        return false;
    }
    if (eh.e_ident[EI_CLASS] != kClass || eh.e_ident[EI_DATA] != kData || eh.e_machine != kMachine) {
        why = "built for another machine";
        return false;
    }
    if (eh.e_type != ET_DYN || eh.e_version != EV_CURRENT) {
        why = "not a shared library";
        return false;
    }
    if (eh.e_phentsize != sizeof(Phdr) || eh.e_phnum == 0 ||
        !inside(eh.e_phoff, uint64_t(eh.e_phnum) * sizeof(Phdr), size)) {
        why = "program headers outside the file";
        return false;
    }
    if (eh.e_shnum && !inside(eh.e_shoff, uint64_t(eh.e_shnum) * eh.e_shentsize, size)) {
        why = "section headers outside the file (truncated?)";
        return false;
    }
    std::vector<Phdr> ph(eh.e_phnum);
    if (!readAt(f.fd, eh.e_phoff, ph.data(), ph.size() * sizeof(Phdr))) {
        why = "program headers unreadable";
        return false;
    }
    const Phdr* dynamic = nullptr;
    bool hasLoad = false;
    for (const auto& p : ph) {
        if (p.p_filesz && !inside(p.p_offset, p.p_filesz, size)) {
            why = "a segment runs past the end of the file (truncated?)";
            return false;
        }
        if (p.p_type == PT_LOAD) {
            hasLoad = true;
            if (p.p_filesz > p.p_memsz) {
                why = "a segment larger in the file than in memory";
                return false;
            }
        }
        if (p.p_type == PT_DYNAMIC)
            dynamic = &p;
    }
    if (!hasLoad || !dynamic) {
        why = "no loadable segment or dynamic table";
        return false;
    }

    // Every address the dynamic table gives must fall in a loaded segment's
    // file bytes, and every string offset inside the string table.
    auto mapped = [&](uint64_t addr, uint64_t len) {
        for (const auto& p : ph)
            if (p.p_type == PT_LOAD && addr >= p.p_vaddr && inside(addr - p.p_vaddr, len, p.p_filesz))
                return true;
        return false;
    };
    size_t count = dynamic->p_filesz / sizeof(Dyn);
    std::vector<Dyn> dyn(count);
    if (!count || !readAt(f.fd, dynamic->p_offset, dyn.data(), count * sizeof(Dyn))) {
        why = "dynamic table unreadable";
        return false;
    }
    uint64_t strtab = 0, strsz = 0, rela = 0, relasz = 0, jmprel = 0, pltrelsz = 0;
    uint64_t initArr = 0, initArrSz = 0, finiArr = 0, finiArrSz = 0;
    bool ended = false;
    for (const auto& d : dyn) {
        if (d.d_tag == DT_NULL) {
            ended = true;
            break;
        }
        uint64_t v = d.d_un.d_val;
        switch (d.d_tag) {
        case DT_STRTAB: strtab = v; break;
        case DT_STRSZ: strsz = v; break;
        case DT_RELA: case DT_REL: rela = v; break;
        case DT_RELASZ: case DT_RELSZ: relasz = v; break;
        case DT_JMPREL: jmprel = v; break;
        case DT_PLTRELSZ: pltrelsz = v; break;
        case DT_INIT_ARRAY: initArr = v; break;
        case DT_INIT_ARRAYSZ: initArrSz = v; break;
        case DT_FINI_ARRAY: finiArr = v; break;
        case DT_FINI_ARRAYSZ: finiArrSz = v; break;
        case DT_SYMTAB: case DT_HASH: case DT_GNU_HASH: case DT_INIT: case DT_FINI:
        case DT_VERSYM: case DT_VERNEED: case DT_VERDEF:
            if (!mapped(v, 1)) {
                why = "the dynamic table points outside the library";
                return false;
            }
            break;
        default: break;
        }
    }
    bool ok = ended && strtab && mapped(strtab, strsz) && (!rela || mapped(rela, relasz)) &&
              (!jmprel || mapped(jmprel, pltrelsz)) && (!initArr || mapped(initArr, initArrSz)) &&
              (!finiArr || mapped(finiArr, finiArrSz));
    if (ok)
        for (const auto& d : dyn) {
            if (d.d_tag == DT_NULL)
                break;
            if ((d.d_tag == DT_NEEDED || d.d_tag == DT_SONAME || d.d_tag == DT_RPATH || d.d_tag == DT_RUNPATH) &&
                d.d_un.d_val >= strsz)
                ok = false;
        }
    if (!ok) {
        why = "damaged dynamic table";
        return false;
    }
    return true;
}

namespace {

// The program's own dynamic linker, from its PT_INTERP header.
std::string dynamicLinker()
{
    std::string path;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_INTERP) {
                    *static_cast<std::string*>(out) =
                        reinterpret_cast<const char*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                    return 1;
                }
            return 1;  // only the program itself carries PT_INTERP
        },
        &path);
    return path;
}

}  // namespace

bool loaderAccepts(const std::string& host, std::string& why)
{
    static const std::string linker = dynamicLinker();
    if (linker.empty() || ::access(linker.c_str(), X_OK) != 0)
        return true;

    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "LD_TRACE_", 9) != 0 && std::strncmp(*e, "LD_WARN=", 8) != 0 &&
            std::strncmp(*e, "LD_BIND_NOW=", 12) != 0 && std::strncmp(*e, "LD_PRELOAD=", 11) != 0)
            env.push_back(*e);
    env.push_back("LD_TRACE_LOADED_OBJECTS=1");
    env.push_back("LD_WARN=yes");
    env.push_back("LD_BIND_NOW=yes");
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = linker, arg1 = host;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, linker.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return true;

    // A few seconds at most: a damaged table must not hang the program.
    int status = 0;
    for (int waited = 0;; ++waited) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return true;
        if (waited >= 5000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            why = "the dynamic linker did not finish with it";
            return false;
        }
        timespec ms{0, 1000000};
        ::nanosleep(&ms, nullptr);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    why = WIFSIGNALED(status) ? "the dynamic linker crashed on it (damaged relocations or symbols)"
                              : "the dynamic linker refused it";
    return false;
}

}  // namespace win16
