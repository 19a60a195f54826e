// The tables of a shared library, read the way the dynamic linker reads
// them, for the check before dlopen.
#include "kernel/elftables.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace win16 {

namespace {

#if defined(__x86_64__)
// The machine this program is built for. A library is loaded into the same process, so its
// e_machine must be equal.
constexpr uint16_t kMachine = EM_X86_64;
// The relocation kind that only adds the load address, and the only one DT_RELACOUNT and
// DT_RELCOUNT may count.
constexpr uint32_t kRelative = R_X86_64_RELATIVE;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
constexpr uint32_t kRelative = R_AARCH64_RELATIVE;
#elif defined(__i386__)
constexpr uint16_t kMachine = EM_386;
constexpr uint32_t kRelative = R_386_RELATIVE;
#elif defined(__arm__)
constexpr uint16_t kMachine = EM_ARM;
constexpr uint32_t kRelative = R_ARM_RELATIVE;
#else
#error "unknown machine for the ELF check"
#endif

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
using Shdr = Elf64_Shdr;
using Dyn = Elf64_Dyn;
using Sym = Elf64_Sym;
using Rel = Elf64_Rel;
using Rela = Elf64_Rela;
using Addr = Elf64_Addr;
using Verneed = Elf64_Verneed;
using Vernaux = Elf64_Vernaux;
using Verdef = Elf64_Verdef;
using Verdaux = Elf64_Verdaux;
constexpr unsigned char kClass = ELFCLASS64;
// A 64-bit r_info holds the symbol index in its upper 32 bits and the kind in its lower 32:
// 0x0000000500000006 is symbol 5, kind 6.
uint32_t relSym(uint64_t info) { return uint32_t(ELF64_R_SYM(info)); }
uint32_t relType(uint64_t info) { return uint32_t(ELF64_R_TYPE(info)); }
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
using Shdr = Elf32_Shdr;
using Dyn = Elf32_Dyn;
using Sym = Elf32_Sym;
using Rel = Elf32_Rel;
using Rela = Elf32_Rela;
using Addr = Elf32_Addr;
using Verneed = Elf32_Verneed;
using Vernaux = Elf32_Vernaux;
using Verdef = Elf32_Verdef;
using Verdaux = Elf32_Verdaux;
constexpr unsigned char kClass = ELFCLASS32;
// A 32-bit r_info holds the symbol index above the low 8 bits and the kind in them: 0x0507 is
// symbol 5, kind 7.
uint32_t relSym(uint64_t info) { return uint32_t(ELF32_R_SYM(info)); }
uint32_t relType(uint64_t info) { return uint32_t(ELF32_R_TYPE(info)); }
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Every field is copied out of the file without swapping bytes, so only a library of the program's
// own byte order can be read.
constexpr unsigned char kData = ELFDATA2LSB;
#else
constexpr unsigned char kData = ELFDATA2MSB;
#endif

#ifndef DT_RELRSZ
// For system headers from before packed relative relocations. knownTag() needs DT_RELRENT as the
// end of its first range.
#define DT_RELRSZ 35
#define DT_RELR 36
#define DT_RELRENT 37
#endif
#ifndef SHT_RELR
#define SHT_RELR 19
#endif

// [off, off + len) inside `size` bytes, without overflow.
bool inside(uint64_t off, uint64_t len, uint64_t size) { return off <= size && len <= size - off; }

// Tags the dynamic linker knows (31 is unassigned); any other is a damaged
// entry.
bool knownTag(int64_t tag)
{
    // Of the processor's own range only the first 0x100 tags pass: 0x70000001 is known, while
    // 0x70001000 counts as damage.
    return (tag >= DT_NULL && tag <= DT_RELRENT && tag != 31) || (tag >= DT_GNU_PRELINKED && tag <= DT_VALRNGHI) ||
           (tag >= DT_GNU_HASH && tag <= DT_ADDRRNGHI) || tag == DT_VERSYM ||
           (tag >= DT_RELACOUNT && tag <= DT_VERNEEDNUM) || tag == DT_AUXILIARY || tag == DT_FILTER ||
           (tag >= DT_LOPROC && tag < DT_LOPROC + 0x100);
}

// Any other tag may stand once only, which is what lets value() take the first entry it finds.
bool repeatableTag(int64_t tag) { return tag == DT_NEEDED || tag == DT_AUXILIARY || tag == DT_FILTER; }

// Tags whose value is an offset into the string table; strings() checks the name behind each of
// them.
bool stringTag(int64_t tag)
{
    return tag == DT_NEEDED || tag == DT_SONAME || tag == DT_RPATH || tag == DT_RUNPATH ||
           tag == DT_AUXILIARY || tag == DT_FILTER || tag == DT_AUDIT || tag == DT_DEPAUDIT ||
           tag == DT_CONFIG;
}

// The library's headers and tables, read the way the dynamic linker reads
// them: through the virtual addresses its loadable segments map.
class LibraryCheck {
public:
    // Borrows the bytes, which must stay mapped as long as the object is used.
    LibraryCheck(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

    // Null when the library is whole, else what is wrong with it.
    const char* run()
    {
        // Each step leans on the ones before it. The headers give the segments that turn addresses
        // into file offsets, the dynamic table gives the tags, and the strings give the bounds for
        // names. The hash tables and relocations then raise the symbol count, which symbols()
        // settles before versions() and sections() measure tables by it. The first fault found
        // ends the run.
        for (auto step : {&LibraryCheck::headers, &LibraryCheck::dynamicTable, &LibraryCheck::strings,
                          &LibraryCheck::hashes, &LibraryCheck::relocations, &LibraryCheck::symbols,
                          &LibraryCheck::versions, &LibraryCheck::sections})
            if (const char* why = (this->*step)())
                return why;
        return nullptr;
    }

private:
    template <class T>
    bool readFile(uint64_t off, T& out) const
    {
        // On false `out` is left as it was. Callers that ignore the result have already shown that
        // the whole range lies in a segment's file bytes.
        if (!inside(off, sizeof(T), size_))
            return false;
        // Copied, not cast, because a damaged offset need not be aligned for T.
        std::memcpy(&out, data_ + off, sizeof(T));
        return true;
    }

    // The file offset of [addr, addr + len) when one loadable segment maps
    // all of it from the file.
    bool fileOffset(uint64_t addr, uint64_t len, uint64_t& off) const
    {
        // With a segment at address 0x2000, file offset 0x1000 and 0x800 bytes in the file,
        // address 0x2100 becomes offset 0x1100. The test against p_vaddr comes first, so the
        // subtraction cannot wrap. A range that spans two segments is refused even if they adjoin.
        // headers() has shown that a segment's file bytes lie in the file, so the offset of a
        // non-empty range does too.
        for (const auto& p : ph_)
            if (p.p_type == PT_LOAD && addr >= p.p_vaddr && inside(addr - p.p_vaddr, len, p.p_filesz)) {
                off = p.p_offset + (addr - p.p_vaddr);
                return true;
            }
        return false;
    }
    bool mapped(uint64_t addr, uint64_t len) const
    {
        uint64_t off;
        return fileOffset(addr, len, off);
    }
    // [addr, addr + len) inside one loadable segment's memory; `flags`
    // (PF_X, PF_W) must all be set on it.
    bool inMemory(uint64_t addr, uint64_t len, uint32_t flags = 0) const
    {
        // Measured by p_memsz, so the zero-filled tail (.bss) counts here, unlike in fileOffset().
        for (const auto& p : ph_)
            if (p.p_type == PT_LOAD && addr >= p.p_vaddr && inside(addr - p.p_vaddr, len, p.p_memsz) &&
                (p.p_flags & flags) == flags)
                return true;
        return false;
    }
    template <class T>
    bool readAddr(uint64_t addr, T& out) const
    {
        uint64_t off;
        return fileOffset(addr, sizeof(T), off) && readFile(off, out);
    }

    bool has(int64_t tag) const { return tags_.count(tag) != 0; }
    // The first entry with this tag, or 0 when there is none; where 0 could be taken for a real
    // value, ask has() first.
    uint64_t value(int64_t tag) const
    {
        for (const auto& d : dyn_)
            if (d.d_tag == tag)
                return d.d_un.d_val;
        return 0;
    }
    // True for a name that starts inside the string table and is not empty. Of use only once
    // strings() has set the table's place and size.
    bool validString(uint64_t off) const { return off < strsz_ && data_[stroff_ + off] != 0; }
    // Reading up to the NUL stays inside the table, because strings() insists that its last byte
    // is 0.
    std::string string(uint64_t off) const
    {
        return off < strsz_ ? std::string(reinterpret_cast<const char*>(data_ + stroff_ + off)) : std::string();
    }

    const char* headers();
    const char* dynamicTable();
    const char* strings();
    const char* hashes();
    const char* sysvHash(uint64_t& count);
    const char* gnuHash(uint64_t& count);
    const char* symbols();
    const char* relocations();
    const char* relocationTable(int64_t at, int64_t sizeTag, bool rela, uint64_t relative);
    const char* versions();
    const char* versionNeeds();
    const char* versionDefinitions();
    const char* sections();
    const Shdr* sectionAt(uint64_t addr, uint32_t type) const;
    bool wholeSections(uint64_t addr, uint64_t len, uint32_t type) const;

    // Not owned; the headers and dynamic entries below are copies.
    const uint8_t* data_;
    uint64_t size_;
    Ehdr eh_{};
    std::vector<Phdr> ph_;
    std::vector<Shdr> sh_;
    std::vector<Dyn> dyn_;  // up to, without, DT_NULL
    // The tags present in dyn_, for has() and for finding a tag given twice.
    std::set<int64_t> tags_;
    // File offset and length of the string table, set by strings().
    uint64_t stroff_ = 0, strsz_ = 0;
    uint64_t hashed_ = 0;   // symbols as far as the hash table reaches
    uint64_t symbols_ = 0;  // symbols as far as anything reaches
    std::set<uint32_t> versionIndices_;  // defined or needed, with 0 and 1
};

const char* LibraryCheck::headers()
{
    if (!readFile(0, eh_))
        return "too short for an ELF header";
    if (std::memcmp(eh_.e_ident, ELFMAG, SELFMAG) != 0)
        return "not an ELF file";
    if (eh_.e_ident[EI_CLASS] != kClass || eh_.e_ident[EI_DATA] != kData || eh_.e_machine != kMachine)
        return "built for another machine";
    if (eh_.e_type != ET_DYN || eh_.e_version != EV_CURRENT)
        return "not a shared library";
    // The entry size must match exactly, since the headers are copied below as one array of Phdr.
    // The product is taken in 64 bits, where a 16-bit count cannot overflow it.
    if (eh_.e_phentsize != sizeof(Phdr) || eh_.e_phnum == 0 ||
        !inside(eh_.e_phoff, uint64_t(eh_.e_phnum) * sizeof(Phdr), size_))
        return "program headers outside the file";
    // A library without section headers is allowed; sections() then has nothing to compare.
    if (eh_.e_shnum && (eh_.e_shentsize != sizeof(Shdr) ||
                        !inside(eh_.e_shoff, uint64_t(eh_.e_shnum) * sizeof(Shdr), size_)))
        return "section headers outside the file (truncated?)";
    ph_.resize(eh_.e_phnum);
    std::memcpy(ph_.data(), data_ + eh_.e_phoff, ph_.size() * sizeof(Phdr));
    sh_.resize(eh_.e_shnum);
    if (!sh_.empty())
        std::memcpy(sh_.data(), data_ + eh_.e_shoff, sh_.size() * sizeof(Shdr));
    bool hasLoad = false;
    for (const auto& p : ph_) {
        // A file cut to 0x3000 bytes, with a segment at offset 0x2000 of 0x1800 bytes, fails here:
        // only 0x1000 bytes are left.
        if (p.p_filesz && !inside(p.p_offset, p.p_filesz, size_))
            return "a segment runs past the end of the file (truncated?)";
        if (p.p_type == PT_LOAD) {
            hasLoad = true;
            if (p.p_filesz > p.p_memsz)
                return "a segment larger in the file than in memory";
        }
    }
    // A NOBITS section takes no room in the file, so its size says nothing about where the file
    // must end.
    for (const auto& s : sh_)
        if (s.sh_type != SHT_NOBITS && s.sh_type != SHT_NULL && !inside(s.sh_offset, s.sh_size, size_))
            return "a section runs past the end of the file (truncated?)";
    return hasLoad ? nullptr : "no loadable segment";
}

const char* LibraryCheck::dynamicTable()
{
    const Phdr* dynamic = nullptr;
    for (const auto& p : ph_)
        if (p.p_type == PT_DYNAMIC)
            dynamic = &p;
    uint64_t off;
    // Found through its address, as the loader finds it, and not through p_offset. The table must
    // be file-backed and hold at least one entry.
    if (!dynamic || dynamic->p_filesz < sizeof(Dyn) || !fileOffset(dynamic->p_vaddr, dynamic->p_filesz, off))
        return "no dynamic table in the loaded segments";
    size_t count = dynamic->p_filesz / sizeof(Dyn);
    bool ended = false;
    for (size_t i = 0; i < count; ++i) {
        Dyn d;
        // Cannot fail: the whole table was placed in the file above.
        readFile(off + i * sizeof(Dyn), d);
        if (ended) {
            // Spare room the loader never reads; tools that edit a library
            // leave old values here, but never a tag.
            if (d.d_tag != DT_NULL)
                return "damaged dynamic table (entries after its end)";
            continue;
        }
        if (d.d_tag == DT_NULL) {
            ended = true;
            if (d.d_un.d_val != 0)
                return "damaged dynamic table (its end)";
            continue;
        }
        if (!knownTag(d.d_tag))
            return "damaged dynamic table (an unknown entry)";
        // insert() reports false in `second` when the tag was already there.
        if (!tags_.insert(d.d_tag).second && !repeatableTag(d.d_tag))
            return "damaged dynamic table (an entry given twice)";
        dyn_.push_back(d);
    }
    if (!ended)
        return "damaged dynamic table (no end)";
    for (int64_t tag : {DT_STRTAB, DT_STRSZ, DT_SYMTAB})
        if (!has(tag))
            return "damaged dynamic table (no string or symbol table)";
    // The hash tables are where the symbol count starts from; without one there is also no way to
    // look a symbol up by name.
    if (!has(DT_HASH) && !has(DT_GNU_HASH))
        return "damaged dynamic table (no hash table)";

    // These entries are optional, but one that is present must give the size of the structure that
    // is used to read the table.
    struct Size {
        int64_t tag;
        uint64_t want;
    } sizes[] = {{DT_SYMENT, sizeof(Sym)}, {DT_RELAENT, sizeof(Rela)}, {DT_RELENT, sizeof(Rel)},
                 {DT_RELRENT, sizeof(Addr)}};
    for (const auto& s : sizes)
        if (has(s.tag) && value(s.tag) != s.want)
            return "damaged dynamic table (an entry size)";
    if (has(DT_PLTREL) && value(DT_PLTREL) != DT_RELA && value(DT_PLTREL) != DT_REL)
        return "damaged dynamic table (the PLT relocation kind)";

    for (const auto& d : dyn_) {
        uint64_t v = d.d_un.d_val;
        switch (d.d_tag) {
        case DT_SYMTAB: case DT_HASH: case DT_GNU_HASH: case DT_VERSYM: case DT_VERNEED: case DT_VERDEF:
        case DT_STRTAB:
            // One byte is enough at this point: the length of these tables is known only to the
            // later steps, which check them whole.
            if (!mapped(v, 1))
                return "the dynamic table points outside the library";
            break;
        case DT_INIT: case DT_FINI:
            if (!inMemory(v, 1, PF_X))
                return "the dynamic table points outside the library's code";
            break;
        case DT_PLTGOT:
            // Only memory is asked for, not file bytes, because the loader fills this table
            // itself.
            if (!inMemory(v, sizeof(Addr)))
                return "the dynamic table points outside the library";
            break;
        default: break;
        }
    }
    // `unit` is the size of one entry. DT_JMPREL gets 1, as its entry size depends on DT_PLTREL
    // and is tested after the loop.
    struct Range {
        int64_t at, size;
        uint64_t unit;
    } ranges[] = {{DT_INIT_ARRAY, DT_INIT_ARRAYSZ, sizeof(Addr)}, {DT_FINI_ARRAY, DT_FINI_ARRAYSZ, sizeof(Addr)},
                  {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ, sizeof(Addr)}, {DT_RELA, DT_RELASZ, sizeof(Rela)},
                  {DT_REL, DT_RELSZ, sizeof(Rel)}, {DT_RELR, DT_RELRSZ, sizeof(Addr)},
                  {DT_JMPREL, DT_PLTRELSZ, 1}};
    for (const auto& r : ranges) {
        if (has(r.at) != has(r.size))
            return "damaged dynamic table (a table without its size)";
        // The size must be a whole number of entries, and one segment must hold the whole table in
        // the file.
        if (has(r.at) && (value(r.size) % r.unit != 0 || !mapped(value(r.at), value(r.size))))
            return "the dynamic table points outside the library";
    }
    // With 24-byte Rela entries a size of 72 is three relocations, while 80 leaves 8 over and is
    // refused. Without DT_PLTREL the entries count as Rela.
    if (has(DT_JMPREL) && value(DT_PLTRELSZ) % (value(DT_PLTREL) == DT_REL ? sizeof(Rel) : sizeof(Rela)))
        return "damaged dynamic table (the PLT relocations' size)";
    return nullptr;
}

const char* LibraryCheck::strings()
{
    strsz_ = value(DT_STRSZ);
    // The closing NUL is what bounds every later read of a name: any string that starts in the
    // table also ends in it.
    if (!strsz_ || !fileOffset(value(DT_STRTAB), strsz_, stroff_) || data_[stroff_ + strsz_ - 1] != 0)
        return "damaged string table";
    for (const auto& d : dyn_)
        if (stringTag(d.d_tag)) {
            if (!validString(d.d_un.d_val))
                return "damaged dynamic table (a name outside the string table)";
            // The cast to unsigned lets bytes from 0x80 up pass, so a UTF-8 name is not taken for
            // control characters.
            for (const char* c = reinterpret_cast<const char*>(data_ + stroff_ + d.d_un.d_val); *c; ++c)
                if (static_cast<unsigned char>(*c) < ' ')
                    return "damaged dynamic table (a library name with control characters)";
        }
    return nullptr;
}

// The classic hash table: every bucket and chain link names a symbol, and
// each symbol is linked once at most (so no chain loops).
const char* LibraryCheck::sysvHash(uint64_t& count)
{
    uint64_t at = value(DT_HASH);
    uint32_t head[2];
    if (!readAddr(at, head))
        return "damaged hash table";
    uint64_t nbucket = head[0], nchain = head[1];
    uint64_t off;
    // The table is two counts, then the buckets, then one chain word per symbol. Both counts are
    // below 2^32, so the sum cannot overflow in 64 bits, and the test also bounds the vector below
    // by the file's size.
    if (!nbucket || !nchain || !fileOffset(at, 4 * (2 + nbucket + nchain), off))
        return "damaged hash table";
    std::vector<bool> linked(nchain);
    // Buckets and chain words adjoin, so one loop reads both. With one bucket holding 2 and
    // chain[2] = 1, symbols 2 and 1 are linked once each and the chain ends at chain[1] = 0. Were
    // chain[2] 2, symbol 2 would be linked twice: a loop, refused.
    for (uint64_t i = 0; i < nbucket + nchain; ++i) {
        uint32_t link = 0;
        readFile(off + 8 + 4 * i, link);
        if (link == 0)
            continue;
        if (link >= nchain || linked[link])
            return "damaged hash table";
        linked[link] = true;
    }
    // The chain has a word for each symbol, so its length is the symbol count.
    count = nchain;
    return nullptr;
}

// The GNU hash table: each bucket starts a run of chain words at or after
// the first hashed symbol, runs do not overlap, and each ends (low bit set)
// inside the library.
const char* LibraryCheck::gnuHash(uint64_t& count)
{
    uint64_t at = value(DT_GNU_HASH);
    uint32_t head[4];
    if (!readAddr(at, head))
        return "damaged GNU hash table";
    uint64_t nbuckets = head[0], symoffset = head[1], bloomWords = head[2], shift = head[3];
    // The loader picks a filter word by masking with bloomWords - 1, which works only for a power
    // of two: 8 & 7 is 0, but 6 & 5 is 4 and is refused. The shift must stay below the width of a
    // word.
    if (!nbuckets || !bloomWords || (bloomWords & (bloomWords - 1)) || shift >= 8 * sizeof(Addr))
        return "damaged GNU hash table";
    // With the table at 0x300, one 8-byte filter word and two buckets, the buckets lie at 0x318
    // and the chains at 0x320.
    uint64_t buckets = at + 16 + bloomWords * sizeof(Addr), chains = buckets + 4 * nbuckets;
    uint64_t off;
    // Covers the header, filter and buckets only. The format gives no length for the chains, so
    // each of their words is checked as it is read.
    if (!fileOffset(at, chains - at, off))
        return "damaged GNU hash table";
    // Symbols below symoffset are not hashed, yet they exist; with every bucket empty they are the
    // whole count.
    count = symoffset;
    uint64_t next = symoffset;  // the first index the next run may start at
    for (uint64_t b = 0; b < nbuckets; ++b) {
        uint32_t start = 0;
        readFile(off + (buckets - at) + 4 * b, start);
        if (start == 0)
            continue;
        // This also refuses a start below symoffset, so i - symoffset below cannot wrap.
        if (start < next)
            return "damaged GNU hash table";
        uint64_t i = start;
        // Ends at a word with its low bit set, or at the latest where the segment's file bytes end
        // and the read fails.
        for (;; ++i) {
            uint32_t h;
            if (!readAddr(chains + 4 * (i - symoffset), h))
                return "damaged GNU hash table";
            if (h & 1)
                break;
        }
        // For symoffset 3 and a run from 3 whose end mark is on symbol 5, the next run may start
        // at 6 and the count is 6.
        next = i + 1;
        count = next;
    }
    return nullptr;
}

const char* LibraryCheck::hashes()
{
    uint64_t gnu = 0, sysv = 0;
    if (has(DT_GNU_HASH))
        if (const char* why = gnuHash(gnu))
            return why;
    if (has(DT_HASH))
        if (const char* why = sysvHash(sysv))
            return why;
    // Both tables describe the same symbols, so the last hashed symbol plus one must equal the
    // classic table's chain length.
    if (has(DT_GNU_HASH) && has(DT_HASH) && gnu != sysv)
        return "the two hash tables disagree";
    hashed_ = has(DT_GNU_HASH) ? gnu : sysv;
    // Only a lower bound so far; relocationTable() and symbols() may raise it.
    symbols_ = hashed_;
    return nullptr;
}

// The loader has no count of the symbols: the table reaches at least as
// far as the hash tables, the relocations and the section header say.
const char* LibraryCheck::symbols()
{
    // A section with another entry size is left out of the count here; sections() refuses it
    // later.
    if (const Shdr* s = sectionAt(value(DT_SYMTAB), SHT_DYNSYM))
        if (s->sh_entsize == sizeof(Sym))
            symbols_ = std::max<uint64_t>(symbols_, s->sh_size / sizeof(Sym));
    uint64_t off;
    // Even a library that exports nothing has the empty symbol 0, so a count of 0 is damage.
    if (!symbols_ || !fileOffset(value(DT_SYMTAB), symbols_ * sizeof(Sym), off))
        return "damaged symbol table";
    for (uint64_t i = 0; i < symbols_; ++i) {
        Sym s;
        readFile(off + i * sizeof(Sym), s);
        // Only the offset is bounded. An empty name is allowed, since symbol 0 and section symbols
        // have none.
        if (s.st_name >= strsz_)
            return "damaged symbol table (a name outside the string table)";
    }
    return nullptr;
}

// Every relocation names a symbol of the table and a place in the
// library's memory; the first `relative` ones (DT_RELACOUNT), which the
// loader applies without looking at their kind, are all relative ones.
const char* LibraryCheck::relocationTable(int64_t at, int64_t sizeTag, bool rela, uint64_t relative)
{
    uint64_t entry = rela ? sizeof(Rela) : sizeof(Rel), n = value(sizeTag) / entry, off;
    // Otherwise the loader would run past the end of the table while applying the counted ones.
    if (relative > n)
        return "damaged dynamic table (the count of relative relocations)";
    if (!fileOffset(value(at), n * entry, off))
        return "damaged relocation table";
    for (uint64_t i = 0; i < n; ++i) {
        // Rela begins with the same offset and info fields as Rel, so the shorter structure reads
        // both; `entry` gives the right step.
        Rel r;
        readFile(off + i * entry, r);
        // The place to be patched may lie in .bss, so the test is against memory and not against
        // the file.
        if (!inMemory(r.r_offset, sizeof(Addr)))
            return "damaged relocation table";
        // A relocation that names symbol 7 needs a table of at least 8. symbols() later checks
        // that so many really are there.
        symbols_ = std::max<uint64_t>(symbols_, uint64_t(relSym(r.r_info)) + 1);
        if (i < relative && relType(r.r_info) != kRelative)
            return "damaged dynamic table (the count of relative relocations)";
    }
    return nullptr;
}

const char* LibraryCheck::relocations()
{
    if (has(DT_RELA))
        if (const char* why = relocationTable(DT_RELA, DT_RELASZ, true, value(DT_RELACOUNT)))
            return why;
    if (has(DT_REL))
        if (const char* why = relocationTable(DT_REL, DT_RELSZ, false, value(DT_RELCOUNT)))
            return why;
    // No dynamic entry counts relative relocations in the PLT's table, hence 0.
    if (has(DT_JMPREL))
        if (const char* why = relocationTable(DT_JMPREL, DT_PLTRELSZ, value(DT_PLTREL) != DT_REL, 0))
            return why;
    // A count whose table is missing was never compared with anything above, so it is refused
    // here.
    if ((has(DT_RELACOUNT) && !has(DT_RELA)) || (has(DT_RELCOUNT) && !has(DT_REL)))
        return "damaged dynamic table (the count of relative relocations)";
    return nullptr;
}

// The needed versions: a chain of files, each one of the DT_NEEDED
// libraries, each with a chain of versions whose index goes into the
// loader's version table.
const char* LibraryCheck::versionNeeds()
{
    // The names are compared as text, because the same library name may stand at two places in the
    // string table.
    std::set<std::string> needed;
    for (const auto& d : dyn_)
        if (d.d_tag == DT_NEEDED)
            needed.insert(string(d.d_un.d_val));
    // Offsets as small as 1 could make entries overlap, and this cap keeps the walk in proportion
    // to the file: 16000 bytes allow 1000 files of 16-byte entries.
    const uint64_t most = size_ / sizeof(Vernaux);
    uint64_t at = value(DT_VERNEED), files = 0;
    for (;;) {
        Verneed vn;
        if (++files > most || !readAddr(at, vn) || vn.vn_version != VER_NEED_CURRENT)
            return "damaged version needs";
        if (!validString(vn.vn_file) || !needed.count(string(vn.vn_file)))
            return "damaged version needs (a file that is not a needed library)";
        uint64_t aux = at + vn.vn_aux;
        for (uint32_t i = 0;; ++i) {
            Vernaux va;
            // The chain may not be longer than vn_cnt says; the test on `i` stops it before
            // another entry is read.
            if (vn.vn_aux == 0 || i >= vn.vn_cnt || !readAddr(aux, va) || !validString(va.vna_name))
                return "damaged version needs";
            // The top bit only marks a version as hidden: 0x8003 is index 3.
            uint32_t index = va.vna_other & 0x7fff;
            if (va.vna_flags & ~VER_FLG_WEAK)
                return "damaged version needs (unknown flags)";
            // Indices 0 and 1 are reserved for local and global symbols, so no needed version may
            // claim them.
            if (index < 2)
                return "damaged version needs (a version index)";
            versionIndices_.insert(index);
            if (va.vna_next == 0) {
                // Nor may the chain be shorter: with vn_cnt 2 the link of 0 must come at i = 1.
                if (i + 1 != vn.vn_cnt)
                    return "damaged version needs";
                break;
            }
            aux += va.vna_next;
        }
        if (vn.vn_next == 0)
            break;
        at += vn.vn_next;
    }
    if (has(DT_VERNEEDNUM) && value(DT_VERNEEDNUM) != files)
        return "damaged version needs (their count)";
    return nullptr;
}

const char* LibraryCheck::versionDefinitions()
{
    // Bounds the walk over the definitions as in versionNeeds().
    const uint64_t most = size_ / sizeof(Verdaux);
    uint64_t at = value(DT_VERDEF), defs = 0;
    for (;;) {
        Verdef vd;
        if (++defs > most || !readAddr(at, vd) || vd.vd_version != VER_DEF_CURRENT || vd.vd_cnt == 0 ||
            vd.vd_aux == 0)
            return "damaged version definitions";
        uint32_t index = vd.vd_ndx & 0x7fff;
        if (vd.vd_flags & ~(VER_FLG_BASE | VER_FLG_WEAK))
            return "damaged version definitions (unknown flags)";
        // Index 1 belongs to the base definition, which stands for the library itself, and to no
        // other: the flag and the index must come together or not at all.
        if (index == 0 || ((vd.vd_flags & VER_FLG_BASE) != 0) != (index == 1))
            return "damaged version definitions (a version index)";
        versionIndices_.insert(index);
        uint64_t aux = at + vd.vd_aux;
        for (uint32_t i = 0; i < vd.vd_cnt; ++i) {
            Verdaux va;
            // The link must be 0 on the last name and on no earlier one, so chain and vd_cnt end
            // together.
            if (!readAddr(aux, va) || !validString(va.vda_name) || ((va.vda_next == 0) != (i + 1 == vd.vd_cnt)))
                return "damaged version definitions";
            aux += va.vda_next;
        }
        if (vd.vd_next == 0)
            break;
        at += vd.vd_next;
    }
    if (has(DT_VERDEFNUM) && value(DT_VERDEFNUM) != defs)
        return "damaged version definitions (their count)";
    return nullptr;
}

// The loader sizes its version table by the highest index the needs and
// definitions name, and indexes it with each symbol's version without a
// bound: every one must be an index they name.
const char* LibraryCheck::versions()
{
    // The loader walks these chains by their links; the count is required so that both walks can
    // be compared with it.
    if (has(DT_VERNEEDNUM) != has(DT_VERNEED) || has(DT_VERDEFNUM) != has(DT_VERDEF))
        return "damaged dynamic table (a version table without its count)";
    if (has(DT_VERNEED))
        if (const char* why = versionNeeds())
            return why;
    if (has(DT_VERDEF))
        if (const char* why = versionDefinitions())
            return why;
    // Without DT_VERSYM no symbol carries an index. The needs and definitions have still been
    // checked above.
    if (!has(DT_VERSYM))
        return nullptr;
    // Added after both walks, as neither has to name the reserved indices.
    versionIndices_.insert(0);
    versionIndices_.insert(1);
    // False when nothing beyond the two reserved indices is named and there are no definitions;
    // then index 0 is the only one accepted.
    bool table = versionIndices_.size() > 2 || has(DT_VERDEF);
    uint64_t off;
    // One 16-bit word per symbol, so this needs the count that symbols() has settled.
    if (!fileOffset(value(DT_VERSYM), symbols_ * 2, off))
        return "damaged symbol versions";
    for (uint64_t i = 0; i < symbols_; ++i) {
        uint16_t v = 0;
        readFile(off + 2 * i, v);
        uint32_t index = v & 0x7fff;
        // Symbol 0 must have a plain 0, hidden bit included. With indices 0, 1 and 2 known, a
        // later symbol's 0x8002 passes as index 2, while 5 is refused.
        if (i == 0 ? v != 0 : (!versionIndices_.count(index) || (!table && index != 0)))
            return "damaged symbol versions (an index no version has)";
    }
    return nullptr;
}

// Only sections with SHF_ALLOC count, since the others have no address in the loaded library. Null
// when none of this type starts at exactly `addr`.
const Shdr* LibraryCheck::sectionAt(uint64_t addr, uint32_t type) const
{
    for (const auto& s : sh_)
        if (s.sh_type == type && (s.sh_flags & SHF_ALLOC) && s.sh_addr == addr)
            return &s;
    return nullptr;
}

// [addr, addr + len) begins where a section of `type` begins and ends where
// one ends (the linker may join two relocation sections in one table).
bool LibraryCheck::wholeSections(uint64_t addr, uint64_t len, uint32_t type) const
{
    // An empty table may point anywhere; it need not have a section.
    if (len == 0)
        return true;
    // Sections at 0x400 to 0x460 and 0x460 to 0x4a0 joined in one table give address 0x400 and
    // length 0xa0: the first starts it and the second ends it. A length of 0x90 ends nowhere and
    // fails.
    bool starts = sectionAt(addr, type) != nullptr, ends = false;
    for (const auto& s : sh_)
        if (s.sh_type == type && (s.sh_flags & SHF_ALLOC) && s.sh_addr + s.sh_size == addr + len)
            ends = true;
    return starts && ends;
}

// The section headers, which the loader never reads, describe the same
// tables: a dynamic entry damaged into another plausible value shows here.
const char* LibraryCheck::sections()
{
    if (sh_.empty())
        return nullptr;
    const char* disagree = "the dynamic table disagrees with the section headers";
    const Shdr* s = sectionAt(value(DT_STRTAB), SHT_STRTAB);
    if (!s || s->sh_size != strsz_)
        return disagree;
    s = sectionAt(value(DT_SYMTAB), SHT_DYNSYM);
    // An exact match, not a minimum. If the section holds 10 symbols and a relocation names symbol
    // 12, symbols_ is 13 and the library is refused.
    if (!s || s->sh_entsize != sizeof(Sym) || s->sh_size != symbols_ * sizeof(Sym))
        return disagree;
    struct Table {
        int64_t tag;
        uint32_t type;
    } tables[] = {{DT_HASH, SHT_HASH}, {DT_GNU_HASH, SHT_GNU_HASH}, {DT_VERSYM, SHT_GNU_versym},
                  {DT_VERNEED, SHT_GNU_verneed}, {DT_VERDEF, SHT_GNU_verdef}};
    // Passing this loop also means that the sectionAt() calls below, made with the same arguments,
    // do not return null.
    for (const auto& t : tables)
        if (has(t.tag) && !sectionAt(value(t.tag), t.type))
            return disagree;
    if (has(DT_VERSYM) && sectionAt(value(DT_VERSYM), SHT_GNU_versym)->sh_size != symbols_ * 2)
        return disagree;
    // For the version sections sh_info holds the number of entries, the same number as the dynamic
    // table's count. versions() has made sure that this count is present.
    if (has(DT_VERNEED) && sectionAt(value(DT_VERNEED), SHT_GNU_verneed)->sh_info != value(DT_VERNEEDNUM))
        return disagree;
    if (has(DT_VERDEF) && sectionAt(value(DT_VERDEF), SHT_GNU_verdef)->sh_info != value(DT_VERDEFNUM))
        return disagree;
    struct Range {
        int64_t at, size;
        uint32_t type;
    } ranges[] = {{DT_INIT_ARRAY, DT_INIT_ARRAYSZ, SHT_INIT_ARRAY}, {DT_FINI_ARRAY, DT_FINI_ARRAYSZ, SHT_FINI_ARRAY},
                  {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ, SHT_PREINIT_ARRAY}, {DT_RELA, DT_RELASZ, SHT_RELA},
                  {DT_REL, DT_RELSZ, SHT_REL}, {DT_RELR, DT_RELRSZ, SHT_RELR},
                  {DT_JMPREL, DT_PLTRELSZ, value(DT_PLTREL) == DT_REL ? uint32_t(SHT_REL) : uint32_t(SHT_RELA)}};
    for (const auto& r : ranges)
        if (has(r.at) && !wholeSections(value(r.at), value(r.size), r.type))
            return disagree;
    // The start-up and close-down code lies in code (a library may name
    // any function for it); the PLT's table opens a writable section.
    for (int64_t tag : {DT_INIT, DT_FINI, DT_PLTGOT}) {
        if (!has(tag))
            continue;
        // An entry or exit function may lie anywhere in an executable section, while the PLT's
        // table must be at the very start of a writable one. The test v - sh_addr < sh_size avoids
        // a sum that could overflow.
        uint64_t flags = SHF_ALLOC | (tag == DT_PLTGOT ? SHF_WRITE : SHF_EXECINSTR), v = value(tag);
        bool found = false;
        for (const auto& c : sh_)
            if ((c.sh_flags & flags) == flags &&
                (tag == DT_PLTGOT ? c.sh_addr == v : v >= c.sh_addr && v - c.sh_addr < c.sh_size))
                found = true;
        if (!found)
            return disagree;
    }
    return nullptr;
}

}  // namespace

// The checker lives only for this call, but the text returned is a string literal, so it stays
// valid afterwards; null means that no step objected.
const char* checkLibraryTables(const uint8_t* data, uint64_t size)
{
    return LibraryCheck(data, size).run();
}

}  // namespace win16
