# Built-in rules for Linux, used by the top-level Makefile where pd-lib-builder is not
# installed: the same objects, flags and install layout that pd-lib-builder gives there.

ifneq ($(shell uname -s),Linux)
$(error pd-lib-builder not found in $(PDLIBBUILDER_DIR); the built-in rules build for Linux only)
endif

# PLATFORM names the target of a cross build by its triplet, as with pd-lib-builder
# (make PLATFORM=aarch64-linux-gnu): its compilers, and the CPU of the extension, are the
# target's, not the build machine's.
ifneq ($(PLATFORM),)
CC = $(PLATFORM)-gcc
CXX = $(PLATFORM)-g++
endif
machine := $(firstword $(subst -, ,$(shell $(CC) -dumpmachine)))
cpu := $(if $(filter x86_64,$(machine)),amd64,$(if $(filter aarch64,$(machine)),arm64,$(if $(filter arm%,$(machine)),armv7,$(machine))))
ifeq ($(floatsize),64)
extension ?= linux-$(cpu)-64.so
else
extension ?= pd_linux
endif

PDINCLUDEDIR ?= /usr/include/pd
prefix ?= /usr/local
PDLIBDIR ?= $(prefix)/lib/pd-externals
installpath = $(DESTDIR)$(PDLIBDIR)/$(lib.name)

warn.flags = -Wall -Wextra -Wno-cast-function-type
cpp.flags = -DPD -I$(PDINCLUDEDIR) $(CPPFLAGS)
CXX ?= g++

# Classes from class.sources (one file, named after the class) and NAME.class.sources.
multi := $(patsubst %.class.sources,%,$(filter %.class.sources,$(.VARIABLES)))
classes := $(basename $(notdir $(class.sources))) $(multi)
sources_of = $(or $($(1).class.sources),$(filter %/$(1).cpp $(1).cpp,$(class.sources)))
binaries := $(addsuffix .$(extension),$(classes))
objects := $(foreach c,$(classes),$(patsubst %.cpp,%.o,$(call sources_of,$(c))))

.PHONY: all install clean

all: $(binaries)

%.o: %.cpp
	$(CXX) $(cpp.flags) $(cflags) $(CFLAGS) -fPIC -c $< -o $@

$(objects): host/pdhost.h $(wildcard */*.h)

# Linked with the C driver, as C: libc and libm only.
define class_rule
$(1).$$(extension): $(2)
	$$(CC) -shared -fPIC $$(ldflags) $$(LDFLAGS) -o $$@ $$^ -lm $$(LDLIBS)
endef
$(foreach c,$(classes),$(eval $(call class_rule,$(c),$(patsubst %.cpp,%.o,$(call sources_of,$(c))))))

install: all
	install -d "$(installpath)"
	install -p -m 644 $(binaries) "$(installpath)"
	install -p -m 644 $(datafiles) "$(installpath)"

clean:
	rm -f $(objects) $(binaries)
