# wcstamp.mk: compiles the revision of a Subversion working copy into a
# program built with GNU make, as SvnRevision.
#
#   include /usr/share/wcstamp/wcstamp.mk
#   myapp: main.o $(WCSTAMP_OBJECT)
#
# Every build runs wcstamp on the working copy (moving it to another revision
# changes no file make knows about) and refreshes a copy of its stamp in the
# build directory, $(WCSTAMP_COPY), which is replaced only when its bytes
# change: a build at the same revision compiles and links nothing.  The
# program compiles the copy, never the working copy's svninfo.cpp.
#
# Set before the include:
#   WCSTAMP_COPY    the copy, in the build directory (wcstamp-svninfo.cpp)
#   WCSTAMP_OBJECT  its object (wcstamp-svninfo.o)
# Set anywhere, or on make's command line:
#   WCSTAMP_WORKING_COPY  the working copy (the directory of the Makefile
#                         that includes this one, so make -f ../src/Makefile
#                         stamps ../src)
#   WCSTAMP_FALLBACK      a tree that is no working copy (an exported one, a
#                         release tarball) builds with this text as its
#                         revision, without running the tool
#   WCSTAMP_REQUIRED      when not empty, the build fails unless the working
#                         copy gives a revision number: for release builds
#   WCSTAMP_CXXFLAGS      what the object is compiled with
#                         ($(CXXFLAGS) $(CPPFLAGS); it needs wxWidgets' flags)
#   WCSTAMP               the tool (the one installed with this file)
# FALLBACK and REQUIRED exclude each other; either fails the build when a
# working copy's client gives no revision number.

_wcstamp_here := $(dir $(lastword $(MAKEFILE_LIST)))
# The Makefile that includes this one is the name before it (MAKEFILES, in
# the environment, puts others first).  make splits names at blanks: one
# with a blank is no file, and the working copy must then be named.
_wcstamp_makefile := $(lastword $(wordlist 2,$(words $(MAKEFILE_LIST)),x $(MAKEFILE_LIST)))
_wcstamp_makefile_directory = $(if $(wildcard $(_wcstamp_makefile)),$(patsubst %/,%,$(dir $(_wcstamp_makefile))),$(error \
	wcstamp.mk: cannot tell the directory of the Makefile that includes it (a blank in its name?); set WCSTAMP_WORKING_COPY))
# What comes first in the including Makefile stays its default goal.
_wcstamp_goal := $(.DEFAULT_GOAL)

WCSTAMP_COPY ?= wcstamp-svninfo.cpp
WCSTAMP_OBJECT ?= wcstamp-svninfo.o
WCSTAMP_WORKING_COPY ?= $(_wcstamp_makefile_directory)
WCSTAMP_CXXFLAGS ?= $(CXXFLAGS) $(CPPFLAGS)
WCSTAMP ?= $(firstword $(wildcard $(abspath $(_wcstamp_here)../../bin/wcstamp $(_wcstamp_here)../../bin/wcstamp.exe)) wcstamp)

# text as one shell word.
_wcstamp_quote = '$(subst ','\'',$1)'
_wcstamp_setting = $(if $(and $(WCSTAMP_FALLBACK),$(WCSTAMP_REQUIRED)),$(error wcstamp.mk: WCSTAMP_FALLBACK and WCSTAMP_REQUIRED exclude each other),$(if $(WCSTAMP_REQUIRED),REQUIRED,$(if $(WCSTAMP_FALLBACK),FALLBACK $(call _wcstamp_quote,$(WCSTAMP_FALLBACK)))))

# The copy's recipe runs on every build; make then looks at the copy's time
# stamp, which moves only when the stamp's bytes did.
$(WCSTAMP_COPY): _wcstamp_always
	@$(SHELL) $(call _wcstamp_quote,$(_wcstamp_here)wcstamp-refresh) $(call _wcstamp_quote,$(WCSTAMP)) \
		$(call _wcstamp_quote,$(WCSTAMP_WORKING_COPY)) $(call _wcstamp_quote,$@) $(_wcstamp_setting)

$(WCSTAMP_OBJECT): $(WCSTAMP_COPY)
	$(CXX) $(WCSTAMP_CXXFLAGS) -c -o $@ $(WCSTAMP_COPY)

.PHONY: _wcstamp_always
.DEFAULT_GOAL := $(_wcstamp_goal)
