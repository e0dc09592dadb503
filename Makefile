# Makefile for pd-lib-builder: builds the pdtrio library (vorlix, tembril, zarvel) the way Pd
# externals are usually built. Without pd-lib-builder, built-in rules build the same on Linux.
#
#   make                                   build the three objects
#   make install PDLIBDIR=~/.local/lib/pd/extra [DESTDIR=...]
#   make floatsize=64                      for a double-precision Pd
#   make PLATFORM=aarch64-linux-gnu        cross-build for arm64 (arm-linux-gnueabihf: armv7)
#   make PDLIBBUILDER_DIR=/path/to/pd-lib-builder   (default /usr/share/pd-lib-builder)

lib.name = pdtrio

# One source file each, named after its class (a class of several files would be listed
# as NAME.class.sources = ...).
class.sources = vorlix/vorlix.cpp tembril/tembril.cpp zarvel/zarvel.cpp

datafiles = vorlix/vorlix-help.pd tembril/tembril-help.pd zarvel/zarvel-help.pd \
	README.md LICENSE

# The flags that matter: the host header comes through host/pdhost.h; only the setup
# functions are exported; no exceptions or RTTI, so nothing needs libstdc++ at run time;
# no floating-point contraction, so every platform rounds as the objects say.
cflags = -Ihost -std=c++17 -fvisibility=hidden -fvisibility-inlines-hidden \
	-fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-asynchronous-unwind-tables \
	-ffp-contract=off
# 64-bit file offsets on 32-bit targets too (armv7), as the CMake build has them.
cflags += -D_FILE_OFFSET_BITS=64

floatsize ?= 32
ifeq ($(floatsize),64)
cflags += -DPD_FLOATSIZE=64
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

PDLIBBUILDER_DIR ?= /usr/share/pd-lib-builder

ifneq ($(wildcard $(PDLIBBUILDER_DIR)/Makefile.pdlibbuilder),)
include $(PDLIBBUILDER_DIR)/Makefile.pdlibbuilder
else
include packaging/linux-rules.mk
endif
