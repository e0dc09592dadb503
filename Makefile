# Makefile for pd-lib-builder: builds the pdtrio library (vorlix, tembril, zarvel) the way Pd
# externals are usually built. Without pd-lib-builder, built-in rules build the same on Linux.
#
#   make                                   build the three objects (NAME.pd_linux)
#   make floatsize=64                      for a double-precision Pd (NAME.linux-amd64-64.so)
#   make install [floatsize=64] PDLIBDIR=~/.local/lib/pd/extra [DESTDIR=...]
#                                          copy them, stripped, with the help patches, README,
#                                          its pictures and LICENSE into PDLIBDIR/pdtrio/
#   make PLATFORM=aarch64-linux-gnu        cross-build for arm64 (arm-linux-gnueabihf: armv7),
#                                          NAME.linux-arm64-64.so (-armv7-) with floatsize=64
#   make PDLIBBUILDER_DIR=/path/to/pd-lib-builder   (default /usr/share/pd-lib-builder)
#
# Both float sizes can be built and installed one after the other in any order: the object
# files are rebuilt whenever the float size changes.

lib.name = pdtrio

# vorlix and zarvel are one source file each, named after the class; tembril is several,
# the same on every system (each system file compiles to nothing on the others).
class.sources = vorlix/vorlix.cpp zarvel/zarvel.cpp
tembril.class.sources = tembril/tembril.cpp tembril/tembril_file.cpp tembril/tembril_number.cpp \
	tembril/tembril_random.cpp tembril/tembril_posix.cpp tembril/tembril_win32.cpp
# Every source and class, for the rules of our own below.
pdtrio.sources = $(class.sources) $(tembril.class.sources)
pdtrio.classes = vorlix tembril zarvel

datafiles = vorlix/vorlix-help.pd tembril/tembril-help.pd zarvel/zarvel-help.pd \
	README.md LICENSE
# The pictures the README shows, into PDLIBDIR/pdtrio/doc/.
datadirs = doc

# The flags that matter: the host header comes through host/pdhost.h; only the setup
# functions and tembril_clear are exported; no exceptions or RTTI, so nothing needs
# libstdc++ at run time; no floating-point contraction, so every platform rounds as the
# objects say. Pd's method types take no arguments, so every method is cast to them when
# registered: -Wcast-function-type would warn about each of those casts.
cflags = -Ihost -std=c++17 -fvisibility=hidden -fvisibility-inlines-hidden \
	-fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-asynchronous-unwind-tables \
	-ffp-contract=off -Wno-cast-function-type
# 64-bit file offsets on 32-bit targets too (armv7), as the CMake build has them.
cflags += -D_FILE_OFFSET_BITS=64

# A double-precision Pd needs the objects compiled with 64-bit t_float, and looks for them
# under their own extension, named after the system and CPU. pd-lib-builder 0.6 knows
# neither, so both are set here; the override keeps its own extension from replacing ours.
floatsize ?= 32
ifeq ($(floatsize),64)
cflags += -DPD_FLOATSIZE=64
pdtrio.cpu = $(or $(if $(filter x86_64 amd64,$(target.arch)),amd64), \
	$(if $(filter aarch64 arm64,$(target.arch)),arm64), \
	$(if $(filter arm%,$(target.arch)),armv7), \
	$(if $(filter i%86,$(target.arch)),i386),$(target.arch))
override extension = $(if $(filter Windows,$(system)),windows-$(pdtrio.cpu)-64.dll,linux-$(pdtrio.cpu)-64.so)
else ifneq ($(floatsize),32)
$(error floatsize must be 32 or 64, not $(floatsize))
endif

# pd-lib-builder links C++ objects with the C++ driver and -lstdc++; as-needed drops it,
# since the objects use none of it.
ifeq ($(shell uname -s),Linux)
ldflags = -Wl,--as-needed
endif

# pd-lib-builder optimises with -ffast-math by default, which would break the objects'
# single-precision rounding and their NaN tests: the same optimisation without it, unless
# CFLAGS is given on the command line.
ifneq ($(origin CFLAGS),command line)
override CFLAGS = $(warn.flags) -O2 $(filter-out -ffast-math,$(optimization.flags)) $(arch.c.flags)
endif

# Installed binaries carry no debug information or local symbols; the exports stay.
stripflags = --strip-unneeded

PDLIBBUILDER_DIR ?= /usr/share/pd-lib-builder

ifneq ($(wildcard $(PDLIBBUILDER_DIR)/Makefile.pdlibbuilder),)
include $(PDLIBBUILDER_DIR)/Makefile.pdlibbuilder
else
include packaging/linux-rules.mk
endif

# Rules of our own come after the include, which wants `all` to be the first target.
# Object files of the other float size must not be linked: pdtrio.floatsize holds the size
# the objects were last compiled for, is rewritten only when it changes, and every object
# depends on it.
$(patsubst %.cpp,%.o,$(pdtrio.sources)): pdtrio.floatsize
pdtrio.floatsize: pdtrio.force
	@[ "$$(cat $@ 2>/dev/null)" = "$(floatsize)" ] || echo "$(floatsize)" >$@

# Clean removes the binaries of both float sizes.
clean: pdtrio.clean
pdtrio.clean:
	rm -f pdtrio.floatsize $(patsubst %.cpp,%.o,$(pdtrio.sources)) $(foreach c,$(pdtrio.classes), \
		$(c).pd_linux $(c).linux-*-64.so $(c).windows-*-64.dll)

.PHONY: pdtrio.force pdtrio.clean
