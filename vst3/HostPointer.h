#pragma once
// Whether a host passed null where the format declares a reference: hosts
// written in C can, and the compiler may not assume otherwise here.

namespace mpc::vst3 {

// Called with the reference's address, never the reference itself: binding
// a second reference to it would already be the fault.
template <typename T>
bool isNullReference(T* address) {
    __asm__("" : "+r"(address));
    return address == nullptr;
}

}  // namespace mpc::vst3
