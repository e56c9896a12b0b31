# Sourced by every test that runs Ardour or its scanner. On a processor with
# AVX-512F, Ardour 7.3 mixes export channels with an AVX-512 routine whose
# alignment loop takes 8- and 4-float steps without checking how many frames
# are left, and so writes past the channel's buffer now and then (fixed in
# Ardour 8.5). Ardour's own override of its processor detection keeps it on
# the AVX routines: flush-to-zero, denormals-are-zero, SSE, SSE2, AVX and FMA.
# The exports are sample for sample the same.
if grep -qw avx512f /proc/cpuinfo 2> /dev/null; then
  export ARDOUR_FPU_FLAGS=$((0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x40))
fi
