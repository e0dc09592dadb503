# Makefile for pd-lib-builder: builds the pdtrio library (the objects of packaging/objects.txt)
# the way Pd externals are usually built. Without pd-lib-builder, built-in rules build the same on Linux.
#
#   make                                   build the objects (NAME.pd_linux)
#   make floatsize=64                      for a double-precision Pd (NAME.linux-amd64-64.so)
#   make install [floatsize=64] [PDLIBDIR="$HOME/.local/lib/pd/extra"] [DESTDIR=...]
#                                          copy them, stripped, with the help patches, the
#                                          README for Pd users, its pictures and LICENSE into
#                                          PDLIBDIR/pdtrio/ (on Linux by default the folder
#                                          CMake's install uses, $HOME/.local/lib/pd/extra)
#   make uninstall [floatsize=64] [PDLIBDIR=...] [DESTDIR=...]
#                                          remove that float size's binaries from there, and
#                                          the shared files once no binaries are left
#   make PLATFORM=TRIPLET                  cross-build with the compiler TRIPLET-gcc, as
#                                          aarch64-linux-gnu or arm-linux-gnueabihf, its
#                                          binaries named as packaging/targets.txt says
#   make PDLIBBUILDER_DIR=/path/to/pd-lib-builder   (default /usr/share/pd-lib-builder)
#
# Both float sizes and every PLATFORM can be built and installed one after the other in any
# order: the object files are rebuilt whenever the float size or the platform changes.

lib.name = pdtrio

# The objects, their sources and the flags that matter come from the tables the CMake build
# reads too: packaging/objects.txt (each class NAME, built from its sources in NAME/, as
# NAME.class.sources) and packaging/flags.txt. The host header comes through host/pdhost.h.
pdtrio.table.objects = packaging/objects.txt
pdtrio.table.flags = packaging/flags.txt
pdtrio.classes := $(shell awk '$$1 == "object" { print $$2 }' $(pdtrio.table.objects))
$(foreach c,$(pdtrio.classes),$(eval $(c).class.sources := $(shell awk -v c=$(c) \
	'$$1 == "object" && $$2 == c { for (i = 4; i <= NF; i++) printf "%s/%s ", c, $$i }' $(pdtrio.table.objects))))
pdtrio.sources = $(foreach c,$(pdtrio.classes),$($(c).class.sources))
pdtrio.flags = $(shell awk '$$1 == "$(1)" { for (i = 2; i <= NF; i++) printf "%s ", $$i }' $(pdtrio.table.flags))
# The 32bit row where the compiler's pointers have 4 bytes (CC as pd-lib-builder sets it).
pdtrio.32bit = $(filter 4,$(shell echo __SIZEOF_POINTER__ | $(CC) -E -P -x c - 2>/dev/null))
cflags = -Ihost -std=c++17 $(call pdtrio.flags,every) $(call pdtrio.flags,plugin) \
	$(if $(pdtrio.32bit),$(call pdtrio.flags,32bit))

# The README installed is the one for Pd users, made from the marked parts of README.md.
datafiles = $(foreach c,$(pdtrio.classes),$(c)/$(c)-help.pd) pdtrio.readme/README.md LICENSE
# The pictures the README shows, into PDLIBDIR/pdtrio/doc/.
datadirs = doc

# The target's CPU as Pd names it and its binaries' extension come from packaging/targets.txt,
# the table the CMake build reads too: $(call pdtrio.extension,SYSTEM,FLOATSIZE) for the CPU
# of target.arch, the machine pd-lib-builder (or packaging/linux-rules.mk) finds for CC.
pdtrio.table.targets = packaging/targets.txt
pdtrio.cpu = $(shell awk -v m="$(target.arch)" '$$1 == "machine" { p = $$2; gsub(/\*/, ".*", p); \
	if (tolower(m) ~ ("^" p "$$")) { print $$3; exit } }' $(pdtrio.table.targets))
pdtrio.extension = $(or $(shell awk '$$1 == "target" && $$2 == "$(1)" && $$3 == "$(pdtrio.cpu)" && \
	$$4 == "$(2)" { print substr($$5, 2) }' $(pdtrio.table.targets)), \
	$(error $(pdtrio.table.targets) has no row for $(1) $(target.arch) with $(2)-bit floats))

# A double-precision Pd needs the objects compiled with 64-bit t_float, and looks for them
# under their own extension, named after the system and CPU. pd-lib-builder 0.6 knows
# neither, so both are set here; the override keeps its own extension from replacing ours.
floatsize ?= 32
ifeq ($(floatsize),64)
cflags += -DPD_FLOATSIZE=64
override extension = $(call pdtrio.extension,$(system),64)
else ifneq ($(floatsize),32)
$(error floatsize must be 32 or 64, not $(floatsize))
endif

# pd-lib-builder links C++ objects with the C++ driver and -lstdc++: the link flags drop it.
ifeq ($(shell uname -s),Linux)
ldflags = $(call pdtrio.flags,link)
endif

# pd-lib-builder optimises with -ffast-math by default, which would break the objects'
# single-precision rounding and their NaN tests: the same optimisation without it, unless
# CFLAGS is given on the command line.
ifneq ($(origin CFLAGS),command line)
override CFLAGS = $(warn.flags) -O2 $(filter-out -ffast-math,$(optimization.flags)) $(arch.c.flags)
endif

# Where and how the library installs, as CMake's install does: packaging/install.txt.
pdtrio.table.install = packaging/install.txt
pdtrio.install = $(shell awk '$$1 == "$(1)" { for (i = 2; i <= NF; i++) printf "%s ", $$i }' $(pdtrio.table.install))
stripflags = $(call pdtrio.install,strip)

# On Linux the library goes where CMake's install puts it without a prefix, into the
# home folder of whoever installs, unless PDLIBDIR says otherwise (pd-lib-builder's own
# default, /usr/local/lib/pd-externals, needs root). Other systems keep pd-lib-builder's.
ifeq ($(shell uname -s)$(findstring mingw,$(PLATFORM))$(findstring darwin,$(PLATFORM)),Linux)
ifneq ($(HOME),)
PDLIBDIR ?= $(HOME)/$(strip $(call pdtrio.install,home))/$(strip $(call pdtrio.install,libdir))
endif
endif

PDLIBBUILDER_DIR ?= /usr/share/pd-lib-builder

ifneq ($(wildcard $(PDLIBBUILDER_DIR)/Makefile.pdlibbuilder),)
include $(PDLIBBUILDER_DIR)/Makefile.pdlibbuilder
else
include packaging/linux-rules.mk
endif

# Rules of our own come after the include, which wants `all` to be the first target.
# Object files of another float size or platform must not be linked: pdtrio.target holds the
# float size and PLATFORM the objects were last compiled for, is rewritten only when they
# change, and every object depends on it.
pdtrio.objects = $(patsubst %.cpp,%.o,$(pdtrio.sources))
pdtrio.binaries = $(addsuffix .$(extension),$(pdtrio.classes))
$(pdtrio.objects): pdtrio.target
pdtrio.target: pdtrio.force
	@[ "$$(cat $@ 2>/dev/null)" = "floatsize=$(floatsize) PLATFORM=$(PLATFORM)" ] || \
		echo "floatsize=$(floatsize) PLATFORM=$(PLATFORM)" >$@

# The README for Pd users.
all: pdtrio.readme/README.md
pdtrio.readme/README.md: README.md packaging/user-readme.sed
	@mkdir -p pdtrio.readme
	sed -n -f packaging/user-readme.sed README.md >$@

# Install all or nothing: every binary must strip with this platform's strip (a binary of
# another platform would not) before anything is copied. Then the install is recorded, as
# CMake's is (packaging/install-record.sh): the folders it is about to make and the files it
# puts there, in pdtrio.installed/, one record per library folder and extension, which
# uninstall reads.
pdtrio.folder = $(DESTDIR)$(PDLIBDIR)/$(lib.name)
pdtrio.record = pdtrio.installed/$(firstword $(shell printf '%s' '$(pdtrio.folder)' | cksum))-$(extension).txt
pdtrio.installed = $(pdtrio.binaries) $(notdir $(datafiles)) $(foreach d,$(datadirs),$(wildcard $(d)/*))
pdtrio.record.files = sh packaging/install-record.sh "$(pdtrio.record)" files "$(pdtrio.folder)" \
	$(foreach f,$(pdtrio.installed),"$(pdtrio.folder)/$(f)")
install install-executables install-datafiles install-datadirs: pdtrio.installcheck
pdtrio.installcheck: all
	@for b in $(pdtrio.binaries); do \
		$(STRIP) $(stripflags) -o pdtrio.stripped "$$b" || { rm -f pdtrio.stripped; \
			echo "$$b does not strip with $(STRIP): nothing installed" >&2; exit 1; }; \
	done; rm -f pdtrio.stripped
	@sh packaging/install-record.sh "$(pdtrio.record)" folders "$(pdtrio.folder)"
	@$(pdtrio.record.files)

# Uninstall what the install of this float size (and platform) recorded (packaging/uninstall.sh,
# as CMake's uninstall does): its binaries; a help patch with the last binary of its object
# there, the README, LICENSE and pictures with the last binary of any; then the folders the
# install made, once empty. Without a record (an install by an older Makefile), the same
# files, and the library folder once empty.
uninstall:
	@if [ ! -f "$(pdtrio.record)" ] && [ -d "$(pdtrio.folder)" ]; then $(pdtrio.record.files); fi
	@sh packaging/uninstall.sh "$(pdtrio.record)" $(pdtrio.classes)

# Clean removes the binaries of both float sizes, under every extension of the table.
clean: pdtrio.clean
pdtrio.clean:
	rm -rf pdtrio.target pdtrio.readme $(pdtrio.objects) $(foreach c,$(pdtrio.classes), \
		$(addprefix $(c),$(sort $(shell awk '$$1 == "target" { print $$5 }' $(pdtrio.table.targets)))))

.PHONY: pdtrio.force pdtrio.clean pdtrio.installcheck uninstall
