# Sourced by scripts/test-sanitizers and scripts/fuzz: the clang build trees they share.
#
# build/asan: AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer comes with the
# first), with libFuzzer's coverage counters in BrevaneCore. The unit tests, the loopback app
# and the fuzz targets all link the one library, so JUCE is compiled once for all of them
# (outside a fuzz target the sanitizer runtime's stubs take the coverage callbacks).
# build/tsan: ThreadSanitizer, which cannot share a process with the others.
#
# Release-like (-O2, NDEBUG): the sanitizers do the checking, JUCE does not log an assertion on
# every malformed input the fuzzers try, and the tests run at a useful speed.

sanitizer_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
asan_build="$sanitizer_root/build/asan"
tsan_build="$sanitizer_root/build/tsan"

configure_asan_tree()
{
    cmake -S "$sanitizer_root" --preset asan >/dev/null
}

configure_tsan_tree()
{
    cmake -S "$sanitizer_root" --preset tsan >/dev/null
}
