# Built-in rules for Linux, used by the top-level Makefile where pd-lib-builder is not
# installed: the same objects, flags and install layout that pd-lib-builder gives there.

ifneq ($(shell uname -s),Linux)
$(error pd-lib-builder not found in $(PDLIBBUILDER_DIR); the built-in rules build for Linux only)
endif

machine := $(shell uname -m)
cpu := $(if $(filter x86_64,$(machine)),amd64,$(if $(filter aarch64,$(machine)),arm64,$(machine)))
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

classes := $(basename $(notdir $(class.sources)))
binaries := $(addsuffix .$(extension),$(classes))
objects := $(class.sources:.cpp=.o)

.PHONY: all install clean

all: $(binaries)

%.o: %.cpp host/pdhost.h
	$(CXX) $(cpp.flags) $(cflags) $(CFLAGS) -fPIC -c $< -o $@

# Linked with the C driver, as C: libc and libm only.
define class_rule
$(1).$$(extension): $(2)
	$$(CC) -shared -fPIC $$(ldflags) $$(LDFLAGS) -o $$@ $$< -lm $$(LDLIBS)
endef
$(foreach src,$(class.sources),$(eval $(call class_rule,$(basename $(notdir $(src))),$(src:.cpp=.o))))

install: all
	install -d "$(installpath)"
	install -p -m 644 $(binaries) "$(installpath)"
	install -p -m 644 $(datafiles) "$(installpath)"

clean:
	rm -f $(objects) $(binaries)
