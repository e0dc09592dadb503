# Shared by the shipping test scripts: failing with a message, running a program of the build,
# the extensions of the target table, and the checks of a binary's exports (those of
# the object table), linkage, stripping, float size.
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs a program of the build through its run-on-target script (RUN_ON_TARGET), which runs it
# under the emulator in a cross build.
on_target() {
    "${RUN_ON_TARGET:?the test sets RUN_ON_TARGET to the build's run-on-target}" "$@"
}

# The names an object's binary must export, one a line, sorted: its row of the object table
# packaging/objects.txt (of the sources this file belongs to; every script that reads this one
# lives beside it).
object_table=$(cd "$(dirname "$0")/../.." && pwd)/packaging/objects.txt
# How the installed binaries are stripped: the strip row of packaging/install.txt.
strip_flags=$(awk '$1 == "strip" { $1 = ""; print }' "$(dirname "$object_table")/install.txt")
# ... and macOS binaries (Mach-O): its darwinstrip row.
darwin_strip_flags=$(awk '$1 == "darwinstrip" { $1 = ""; print }' "$(dirname "$object_table")/install.txt")
expected_exports() {
    awk -v o="$1" '$1 == "object" && $2 == o { print $3 }' "$object_table" | tr ',' '\n' | sort
}

# The extension of the binaries for SYSTEM (Linux, Windows), a machine name (uname -m, the
# first word of a triplet) and FLOATSIZE, from the table every build reads,
# packaging/targets.txt of the sources in SOURCE_DIR.
# usage: target_extension SOURCE_DIR SYSTEM MACHINE FLOATSIZE
target_extension() {
    awk -v s="$2" -v m="$3" -v f="$4" '
        $1 == "machine" && cpu == "" { p = $2; gsub(/\*/, ".*", p); if (tolower(m) ~ ("^" p "$")) cpu = $3 }
        $1 == "target" && $2 == s && $3 == cpu && $4 == f { print $5; found = 1 }
        END { if (!found) exit 1 }' "$1/packaging/targets.txt" ||
        fail "packaging/targets.txt has no row for $2 $3 with $4-bit floats"
}

# Windows binaries (PE, "MZ") are read with MinGW's objdump, macOS ones (Mach-O, thin or
# universal) with LLVM's tools; the rest are ELF.
PE_OBJDUMP=${PE_OBJDUMP:-x86_64-w64-mingw32-objdump}
LLVM_NM=${LLVM_NM:-llvm-nm-14}
is_pe() {
    [ "$(head -c 2 "$1")" = MZ ]
}
is_macho() {
    case $(head -c 4 "$1" | od -An -tx1 | tr -d ' \n') in
    cffaedfe | cafebabe) return 0 ;;
    esac
    return 1
}

# The names a PE binary imports from DLL (its import table's entries for that DLL).
pe_imports_from() {
    "$PE_OBJDUMP" -p "$1" | awk -v dll="$2" '
        /DLL Name:/ { inside = ($3 == dll); next }
        inside && NF == 0 { inside = 0 }
        inside && $2 ~ /^[0-9]+$/ { print $3 }'
}

# Dynamic symbols a binary defines, without the markers the linker adds to every library.
exports_of() {
    if is_pe "$1"; then
        "$PE_OBJDUMP" -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort
        return
    fi
    nm -D --defined-only "$1" | awk '{ print $3 }' | grep -v -x -E '_init|_fini|_edata|_end|__bss_start' | sort
}

# Shared libraries a binary needs besides libc and libm (should be none); for Windows,
# besides pd.dll, KERNEL32.dll and the C runtime.
extra_needs_of() {
    if is_pe "$1"; then
        "$PE_OBJDUMP" -p "$1" | sed -n 's/^\s*DLL Name: //p' | grep -v -i -x -E 'pd\.dll|kernel32\.dll|msvcrt\.dll' || true
        return
    fi
    readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v -E '^(libc|libm)\.so' || true
}

# The newest glibc symbol version a binary needs (GLIBC_2.17, ...), empty for none.
newest_glibc_of() {
    readelf -V -W "$1" | grep -o -E 'GLIBC_[0-9]+(\.[0-9]+)*' | sort -u -V | tail -n 1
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

# The files of an installed library folder: the README for Pd users with the pictures it shows
# (doc/ of the sources in SOURCE_DIR), LICENSE, and each object's help patch beside its binary for every
# extension in EXTS (space-separated).
# usage: library_files SOURCE_DIR "EXTS" OBJECT...
library_files() {
    (cd "$1" && find doc -type f)
    exts=$2
    shift 2
    echo README.md
    echo LICENSE
    for n; do
        echo "$n-help.pd"
        for e in $exts; do echo "$n$e"; done
    done
}

# Fails unless LICENSE and the pictures in doc/ of a library folder are those of the sources
# in SOURCE_DIR, and its README.md is the one for Pd users: the marked parts of the sources'
# README.md, which tell what the objects do and how to load them, not how to build or test.
# usage: check_copies SOURCE_DIR FOLDER
check_copies() {
    for f in LICENSE $(cd "$1" && find doc -type f); do
        cmp -s "$1/$f" "$2/$f" || fail "$2/$f is not the sources' $f"
    done
    sed -n -f "$1/packaging/user-readme.sed" "$1/README.md" | cmp -s - "$2/README.md" ||
        fail "$2/README.md is not the marked parts of the sources' README.md"
    grep -q '^# pdtrio: ' "$2/README.md" || fail "$2/README.md has no title"
    for heading in '## Using the library in Pd' '## What the objects do' '## Message reference'; do
        grep -q -x -F "$heading" "$2/README.md" || fail "$2/README.md has no \"$heading\""
    done
    ! grep -n -E 'build\.sh|ctest|^## (Install|Building)' "$2/README.md" ||
        fail "$2/README.md tells how to build or test"
    # plain text: no HTML entities or comments, nothing about the library's own tests
    ! grep -n -E '&([a-zA-Z]+|#[0-9]+);' "$2/README.md" || fail "$2/README.md holds HTML entities"
    ! grep -n -F '<!--' "$2/README.md" || fail "$2/README.md holds HTML comments"
    ! grep -n -i -w -E 'tests?' "$2/README.md" || fail "$2/README.md speaks of the library's tests"
}

# Fails unless a binary carries no debug information and no symbol table beyond its exports.
check_stripped() {
    if is_macho "$1"; then
        left=$("$LLVM_NM" -a "$1" | awk '$2 ~ /^[a-z-]$/ { print $NF }' | sort -u | tr '\n' ' ')
        [ -z "$left" ] || fail "$1 is not stripped: it has the local symbols or debug map entries $left"
        return
    fi
    if is_pe "$1"; then
        left=$("$PE_OBJDUMP" -h "$1" | grep -o -E '\.debug_[a-z_]*' | sort -u | tr '\n' ' ')
        [ -z "$left" ] || fail "$1 is not stripped: it has $left"
        return
    fi
    left=$(readelf -S -W "$1" | grep -o -E '\.(debug_[a-z_]*|symtab)' | sort -u | tr '\n' ' ')
    [ -z "$left" ] || fail "$1 is not stripped: it has $left"
}

# Fails unless a binary was compiled for FLOATSIZE (32 or 64): a double-precision build
# registers its classes with class_new64, the usual one with class_new.
check_float_size() {
    if is_pe "$1"; then
        imports=$(pe_imports_from "$1" pd.dll | grep -x -E 'class_new(64)?' | tr '\n' ' ')
    elif is_macho "$1"; then
        imports=$("$LLVM_NM" -u "$1" | sed 's/^_//' | grep -x -E 'class_new(64)?' | sort -u | tr '\n' ' ')
    else
        imports=$(nm -D --undefined-only "$1" | awk '{ print $2 }' | grep -x -E 'class_new(64)?' | tr '\n' ' ')
    fi
    case $2 in
    32) want='class_new ' ;;
    64) want='class_new64 ' ;;
    esac
    [ "$imports" = "$want" ] || fail "$1 should be a $2-bit float build; it imports: $imports"
}

# Fails unless a binary exports exactly its object's entry points, needs nothing but libc
# and libm, and no glibc symbol version newer than 2.28 (Debian 10 and its Raspberry Pi OS).
check_linkage() {
    [ "$(exports_of "$1")" = "$(expected_exports "$2")" ] || fail "$1 exports: $(exports_of "$1")"
    [ -z "$(extra_needs_of "$1")" ] || fail "$1 needs $(extra_needs_of "$1")"
    newest=$(newest_glibc_of "$1")
    [ "$(printf '%s\n' GLIBC_2.28 $newest | sort -V | tail -n 1)" = GLIBC_2.28 ] ||
        fail "$1 needs $newest, newer than GLIBC_2.28"
}
