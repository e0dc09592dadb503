# Shared by the shipping test scripts: failing with a message, running a program of the build,
# and the exports each object must have (its setup function, and tembril_clear for tembril).
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs a program of the build through its run-on-target script (RUN_ON_TARGET), which runs it
# under the emulator in a cross build.
on_target() {
    "${RUN_ON_TARGET:?the test sets RUN_ON_TARGET to the build's run-on-target}" "$@"
}

expected_exports() {
    case $1 in
    tembril) printf '%s\n' tembril_clear tembril_setup ;;
    *) printf '%s\n' "$1_setup" ;;
    esac
}

# Dynamic symbols a binary defines, without the markers the linker adds to every library.
exports_of() {
    nm -D --defined-only "$1" | awk '{ print $3 }' | grep -v -x -E '_init|_fini|_edata|_end|__bss_start' | sort
}

# Shared libraries a binary needs besides libc and libm (should be none).
extra_needs_of() {
    readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v -E '^(libc|libm)\.so' || true
}

# The machine a binary is built for, as readelf names it ("AArch64", "ARM", ...).
elf_machine_of() {
    readelf -h "$1" | sed -n 's/^ *Machine: *//p'
}

# Fails unless the files under DIR are exactly the paths given on standard input.
check_tree() {
    expected=$(sort)
    actual=$(cd "$1" && find . -type f | sed 's|^\./||' | sort)
    [ "$expected" = "$actual" ] || fail "$2 holds:
$actual
expected:
$expected"
}
