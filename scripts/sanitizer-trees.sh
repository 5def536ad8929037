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
    CC=clang CXX=clang++ cmake -S "$sanitizer_root" -B "$asan_build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBREVANE_SANITIZE=address,undefined \
        -DBREVANE_FUZZ=ON -DBREVANE_BUILD_TESTS=ON >/dev/null
}

configure_tsan_tree()
{
    CC=clang CXX=clang++ cmake -S "$sanitizer_root" -B "$tsan_build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBREVANE_SANITIZE=thread \
        -DBREVANE_FUZZ=OFF -DBREVANE_BUILD_TESTS=ON >/dev/null
}
