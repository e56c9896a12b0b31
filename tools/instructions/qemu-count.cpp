// A TCG plugin for qemu-arm that counts the guest instructions executed
// inside the host's block calls of tundrix-scenario: from each entry of
// tundrix_block_begin to the next entry of tundrix_block_end.
//
//   qemu-arm -plugin tundrix-qemu-count.so,out=FILE tundrix-scenario ...
//
// The counts are written to FILE (or to standard error) when the guest exits:
// "block-instructions N" and "all-instructions N". With profile=PROFILE as
// well, the instructions inside the block calls are also counted by function
// and by instruction name, most first, and by address, and written to PROFILE.
//
// The few functions of qemu's plugin interface used here are declared from its
// published description; qemu resolves them when it loads the plugin.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

extern "C" {

using qemu_plugin_id_t = uint64_t;
struct qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;

enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_CB_R_REGS, QEMU_PLUGIN_CB_RW_REGS };
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };

using qemu_plugin_vcpu_tb_trans_cb_t = void (*)(qemu_plugin_id_t id, qemu_plugin_tb* tb);
using qemu_plugin_vcpu_udata_cb_t = void (*)(unsigned int vcpu_index, void* userdata);
using qemu_plugin_udata_cb_t = void (*)(qemu_plugin_id_t id, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_cb(qemu_plugin_tb* tb, qemu_plugin_vcpu_udata_cb_t cb,
                                          qemu_plugin_cb_flags flags, void* userdata);
void qemu_plugin_register_vcpu_tb_exec_inline(qemu_plugin_tb* tb, qemu_plugin_op op, void* ptr, uint64_t imm);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
size_t qemu_plugin_tb_n_insns(const qemu_plugin_tb* tb);
qemu_plugin_insn* qemu_plugin_tb_get_insn(const qemu_plugin_tb* tb, size_t idx);
const char* qemu_plugin_insn_symbol(const qemu_plugin_insn* insn);
char* qemu_plugin_insn_disas(const qemu_plugin_insn* insn);
uint64_t qemu_plugin_insn_vaddr(const qemu_plugin_insn* insn);

// The interface version this plugin is written against (qemu 6.0 to 8.1).
__attribute__((visibility("default"))) extern const int qemu_plugin_version;
const int qemu_plugin_version = 1;

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc,
                                                               char** argv);
}

namespace {

// The guest runs on one virtual CPU: plain counters suffice.
uint64_t executed = 0;
uint64_t atBegin = 0;
uint64_t inside = 0;
bool open = false;
char outPath[4096] = {};
char profilePath[4096] = {};

// With a profile: each translated block's instructions, by function and name.
struct Instruction {
    std::string function;
    std::string name;
    uint64_t address;
};
struct TranslatedBlock {
    std::vector<Instruction> instructions;
};
std::vector<TranslatedBlock*> blocks;
std::map<std::pair<std::string, std::string>, uint64_t> profile;
std::map<uint64_t, std::pair<uint64_t, std::string>> byAddress;

void blockRuns(unsigned int, void* data) {
    if (!open) return;
    for (const Instruction& insn : static_cast<TranslatedBlock*>(data)->instructions) {
        ++profile[{insn.function, insn.name}];
        auto& [count, name] = byAddress[insn.address];
        ++count;
        name = insn.name;
    }
}

std::string nameOf(const char* disassembly) {
    std::string text = disassembly == nullptr ? "?" : disassembly;
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return "?";
    const size_t end = text.find_first_of(" \t", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void blockBegins(unsigned int, void*) {
    atBegin = executed;
    open = true;
}

void blockEnds(unsigned int, void*) {
    if (open) inside += executed - atBegin;
    open = false;
}

void translated(qemu_plugin_id_t, qemu_plugin_tb* tb) {
    const char* symbol = qemu_plugin_insn_symbol(qemu_plugin_tb_get_insn(tb, 0));
    if (symbol != nullptr && std::strcmp(symbol, "tundrix_block_begin") == 0) {
        qemu_plugin_register_vcpu_tb_exec_cb(tb, blockBegins, QEMU_PLUGIN_CB_NO_REGS, nullptr);
    } else if (symbol != nullptr && std::strcmp(symbol, "tundrix_block_end") == 0) {
        qemu_plugin_register_vcpu_tb_exec_cb(tb, blockEnds, QEMU_PLUGIN_CB_NO_REGS, nullptr);
    } else {
        qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, qemu_plugin_tb_n_insns(tb));
        if (profilePath[0] != '\0') {
            auto* block = new TranslatedBlock;
            for (size_t k = 0; k < qemu_plugin_tb_n_insns(tb); ++k) {
                const qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, k);
                const char* function = qemu_plugin_insn_symbol(insn);
                char* disassembly = qemu_plugin_insn_disas(insn);
                block->instructions.push_back(
                    {function == nullptr ? "?" : function, nameOf(disassembly), qemu_plugin_insn_vaddr(insn)});
                std::free(disassembly);
            }
            blocks.push_back(block);
            qemu_plugin_register_vcpu_tb_exec_cb(tb, blockRuns, QEMU_PLUGIN_CB_NO_REGS, block);
        }
    }
}

void exiting(qemu_plugin_id_t, void*) {
    std::FILE* out = outPath[0] != '\0' ? std::fopen(outPath, "w") : stderr;
    if (out == nullptr) return;
    std::fprintf(out, "block-instructions %llu\nall-instructions %llu\n", static_cast<unsigned long long>(inside),
                 static_cast<unsigned long long>(executed));
    if (out != stderr) std::fclose(out);
    if (profilePath[0] == '\0') return;
    std::FILE* file = std::fopen(profilePath, "w");
    if (file == nullptr) return;
    std::map<std::string, uint64_t> byFunction;
    std::map<std::string, uint64_t> byName;
    for (const auto& [key, count] : profile) {
        byFunction[key.first] += count;
        byName[key.second] += count;
    }
    for (const auto* table : {&byFunction, &byName}) {
        std::vector<std::pair<uint64_t, std::string>> rows;
        for (const auto& [key, count] : *table) rows.emplace_back(count, key);
        std::sort(rows.rbegin(), rows.rend());
        std::fprintf(file, table == &byFunction ? "by function\n" : "\nby instruction\n");
        for (const auto& [count, key] : rows)
            std::fprintf(file, "%12llu %s\n", static_cast<unsigned long long>(count), key.c_str());
    }
    std::fprintf(file, "\nby address\n");
    for (const auto& [address, row] : byAddress) {
        std::fprintf(file, "%12llx %12llu %s\n", static_cast<unsigned long long>(address),
                     static_cast<unsigned long long>(row.first), row.second.c_str());
    }
    std::fclose(file);
}

}  // namespace

int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t*, int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "out=", 4) == 0) std::snprintf(outPath, sizeof outPath, "%s", argv[i] + 4);
        if (std::strncmp(argv[i], "profile=", 8) == 0) {
            std::snprintf(profilePath, sizeof profilePath, "%s", argv[i] + 8);
        }
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    qemu_plugin_register_atexit_cb(id, exiting, nullptr);
    return 0;
}
