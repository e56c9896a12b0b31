#pragma once
// Whether a host passed null where the format declares a reference: hosts
// written in C can, and the compiler may not assume otherwise here.

namespace mpc::vst3 {

template <typename T>
bool isNullReference(T& reference) {
    T* address = &reference;
    __asm__("" : "+r"(address));
    return address == nullptr;
}

}  // namespace mpc::vst3
