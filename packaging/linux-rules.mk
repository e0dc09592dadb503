# Built-in rules for Linux, used by the top-level Makefile where pd-lib-builder is not
# installed: the same classes, file names, float sizes and install layout that pd-lib-builder gives.

ifneq ($(shell uname -s),Linux)
$(error pd-lib-builder not found in $(PDLIBBUILDER_DIR); the built-in rules build for Linux only)
endif
$(info ++++ info: pd-lib-builder not found in $(PDLIBBUILDER_DIR): using packaging/linux-rules.mk)

# PLATFORM names the target of a cross build by its triplet, as with pd-lib-builder
# (make PLATFORM=aarch64-linux-gnu): its tools, and so the CPU the extension names, are the
# target's, not the build machine's.
ifneq ($(PLATFORM),)
CC = $(PLATFORM)-gcc
CXX = $(PLATFORM)-g++
STRIP = $(PLATFORM)-strip
endif

# What pd-lib-builder finds out about the target and names its results by.
CC ?= gcc
CXX ?= g++
STRIP ?= strip
target.arch := $(firstword $(subst -, ,$(shell $(CC) -dumpmachine)))
system = Linux
extension = $(call pdtrio.extension,Linux,32)

PDINCLUDEDIR ?= /usr/include/pd
prefix ?= /usr/local
PDLIBDIR ?= $(prefix)/lib/pd-externals
installpath = $(DESTDIR)$(PDLIBDIR)/$(lib.name)

warn.flags = -Wall -Wextra
cpp.flags = -DPD -I$(PDINCLUDEDIR) $(CPPFLAGS)

# Classes from class.sources (one file, named after the class) and NAME.class.sources.
multi := $(patsubst %.class.sources,%,$(filter %.class.sources,$(.VARIABLES)))
classes := $(basename $(notdir $(class.sources))) $(multi)
sources_of = $(or $($(1).class.sources),$(filter %/$(1).cpp $(1).cpp,$(class.sources)))
binaries = $(addsuffix .$(extension),$(classes))
objects := $(foreach c,$(classes),$(patsubst %.cpp,%.o,$(call sources_of,$(c))))

.PHONY: all install clean

all: $(binaries)

%.o: %.cpp
	$(CXX) $(cpp.flags) $(cflags) $(CFLAGS) -fPIC -c $< -o $@

$(objects): host/pdhost.h $(wildcard */*.h) $(MAKEFILE_LIST)

# Linked with the C driver, as C: libc and libm only.
define class_rule
$(1).$$(extension): $(2)
	$$(CC) -shared -fPIC $$(ldflags) $$(LDFLAGS) -o $$@ $$^ -lm $$(LDLIBS)
endef
$(foreach c,$(classes),$(eval $(call class_rule,$(c),$(patsubst %.cpp,%.o,$(call sources_of,$(c))))))

install: all
	install -d "$(installpath)"
	install -p -m 644 $(binaries) "$(installpath)"
	cd "$(installpath)" && $(STRIP) $(stripflags) $(binaries)
	install -p -m 644 $(datafiles) "$(installpath)"
	$(foreach d,$(datadirs),install -d "$(installpath)/$(d)" && install -p -m 644 $(wildcard $(d)/*) "$(installpath)/$(d)";)

clean:
	rm -f $(objects) $(binaries)
