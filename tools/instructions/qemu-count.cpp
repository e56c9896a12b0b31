// A TCG plugin for qemu-arm that counts the guest instructions executed
// inside the host's block calls of tundrix-scenario: from each entry of
// tundrix_block_begin to the next entry of tundrix_block_end.
//
//   qemu-arm -plugin tundrix-qemu-count.so,out=FILE tundrix-scenario ...
//
// The counts are written to FILE (or to standard error) when the guest exits:
// "block-instructions N" and "all-instructions N".
//
// The few functions of qemu's plugin interface used here are declared from its
// published description; qemu resolves them when it loads the plugin.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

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
    }
}

void exiting(qemu_plugin_id_t, void*) {
    std::FILE* out = outPath[0] != '\0' ? std::fopen(outPath, "w") : stderr;
    if (out == nullptr) return;
    std::fprintf(out, "block-instructions %llu\nall-instructions %llu\n", static_cast<unsigned long long>(inside),
                 static_cast<unsigned long long>(executed));
    if (out != stderr) std::fclose(out);
}

}  // namespace

int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t*, int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "out=", 4) == 0) std::snprintf(outPath, sizeof outPath, "%s", argv[i] + 4);
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    qemu_plugin_register_atexit_cb(id, exiting, nullptr);
    return 0;
}
