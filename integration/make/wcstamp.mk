# wcstamp.mk: compiles the revision of a Subversion working copy into a
# program built with GNU make, as SvnRevision.
#
#   include /usr/share/wcstamp/wcstamp.mk
#   myapp: main.o $(WCSTAMP_OBJECT)
#   clean: ; rm -f myapp main.o $(WCSTAMP_CLEAN_FILES)
#
# Every build runs the build step, wcstamp-refresh, which asks the svn
# client for the working copy's revision unless the working copy is
# unchanged since it last did (moving it to another revision changes no
# file make knows about) and refreshes the stamp's copy in the
# build directory, $(WCSTAMP_COPY), which is replaced only when its bytes
# change: a build at the same revision compiles and links nothing.  The
# step writes nothing into the working copy, only the copy, its record
# ($(WCSTAMP_COPY).record, what the client's answer depended on) and
# temporary files beside them, so a read-only working copy builds out of
# tree.  One Makefile stamps one working copy: the fragment is included
# once.
#
# The settings below come from the Makefile or make's command line, never
# from the environment, where another project (or a make above this one)
# may have exported its own.
# Set before the include:
#   WCSTAMP_COPY    the copy, in the build directory (wcstamp-svninfo.cpp)
#   WCSTAMP_OBJECT  its object (wcstamp-svninfo.o)
# Set anywhere, or on make's command line:
#   WCSTAMP_WORKING_COPY  the working copy (the directory of the Makefile
#                         that make was given, so make -f ../src/Makefile
#                         stamps ../src, whatever else it includes)
#   WCSTAMP_FALLBACK      a tree that is no working copy (an exported one, a
#                         release tarball) builds with this text as its
#                         revision, without running the client
#   WCSTAMP_REQUIRED      when not empty, the build fails unless the working
#                         copy gives a revision number: for release builds
#   WCSTAMP_CLEAN         when not empty, REQUIRED, and the build fails too
#                         unless the working copy is at one revision, with no
#                         local modification and no switched subtree
#   WCSTAMP_KEEP          yes (the default): the step keeps the stamp without
#                         asking the client while the working copy's database
#                         is unchanged (never with REQUIRED or CLEAN); no: it
#                         asks on every build
#   WCSTAMP_CXXFLAGS      what the object is compiled with
#                         ($(CXXFLAGS) $(CPPFLAGS); it needs wxWidgets' flags)
#   WCSTAMP_REFRESH       the build step (the one installed with this file)
# FALLBACK fails the build, as REQUIRED and CLEAN do, when a working copy's
# client gives no revision number.  The release switches, WCSTAMP_REQUIRED
# or WCSTAMP_CLEAN on make's command line, win over a WCSTAMP_FALLBACK of
# the Makefile's, which is then not used (the build says so); given in one
# place with it (both in the Makefile, both on the command line), either is
# refused, since that place contradicts itself.  CLEAN is REQUIRED and more:
# with both, the stamp is CLEAN.
# Set by the fragment:
#   WCSTAMP_CLEAN_FILES   what it makes, for a clean rule to remove

# A make that a bare export runs below this one sees the mark in its
# environment: only this make's own includes count.
ifeq ($(origin _wcstamp_included),file)
$(error wcstamp.mk: included a second time; one Makefile stamps one working copy, so build another \
	program of another working copy from a Makefile of its own)
endif
_wcstamp_included := yes
unexport _wcstamp_included

_wcstamp_here := $(dir $(lastword $(MAKEFILE_LIST)))
# The Makefile that make was given is the first it read, but for those that
# MAKEFILES, in the environment, puts first.  make splits names at blanks:
# one with a blank is no file, and the working copy must then be named.
_wcstamp_makefile := $(firstword $(filter-out $(MAKEFILES),$(MAKEFILE_LIST)))
_wcstamp_makefile_directory = $(if $(wildcard $(_wcstamp_makefile)),$(patsubst %/,%,$(dir $(_wcstamp_makefile))),$(error \
	wcstamp.mk: cannot tell the directory of the Makefile that make was given (a blank in its name?); set WCSTAMP_WORKING_COPY))
# What comes first in the including Makefile stays its default goal.
_wcstamp_goal := $(.DEFAULT_GOAL)
_wcstamp_installed = $(firstword $(wildcard $(abspath $(_wcstamp_here)../../bin/$1 $(_wcstamp_here)../../bin/$1.exe)) $1)

# make would take an environment variable for a setting of the Makefile's
# (and, with -e, over the Makefile's own).
$(foreach name,WCSTAMP_COPY WCSTAMP_OBJECT WCSTAMP_WORKING_COPY WCSTAMP_FALLBACK WCSTAMP_REQUIRED WCSTAMP_CLEAN \
	WCSTAMP_KEEP WCSTAMP_CXXFLAGS WCSTAMP_REFRESH,$(if $(filter environment%,$(origin $(name))),$(eval override undefine $(name))))
WCSTAMP_COPY ?= wcstamp-svninfo.cpp
WCSTAMP_OBJECT ?= wcstamp-svninfo.o
WCSTAMP_WORKING_COPY ?= $(_wcstamp_makefile_directory)
WCSTAMP_CXXFLAGS ?= $(CXXFLAGS) $(CPPFLAGS)
WCSTAMP_REFRESH ?= $(call _wcstamp_installed,wcstamp-refresh)
WCSTAMP_KEEP ?= yes
# A step that was killed leaves its temporary files, <copy>.<digits>-<digits>.new
# and <copy>.record.<digits>-<digits>.new, which the one pattern matches.
WCSTAMP_CLEAN_FILES = $(WCSTAMP_COPY) $(WCSTAMP_COPY).record $(WCSTAMP_OBJECT) $(wildcard $(WCSTAMP_COPY).*-*.new)
$(foreach name,WCSTAMP_COPY WCSTAMP_OBJECT,$(if $(strip $($(name))),,$(error wcstamp.mk: $(name) is empty; \
	leave it unset for its default, or name a file)))

# text as one shell word.
_wcstamp_quote = '$(subst ','\'',$1)'
# The release switch asked for, REQUIRED or CLEAN (CLEAN is REQUIRED and
# more), or empty; and whether it wins over a FALLBACK, which it does from
# make's command line over the Makefile's.
_wcstamp_switch = $(if $(WCSTAMP_CLEAN),CLEAN,$(if $(WCSTAMP_REQUIRED),REQUIRED))
_wcstamp_from_command_line = $(filter command line,$(origin $1))
_wcstamp_overruled = $(and $(WCSTAMP_FALLBACK),$(_wcstamp_switch))
_wcstamp_wins = $(and $(call _wcstamp_from_command_line,WCSTAMP_$(_wcstamp_switch)),$(if \
	$(call _wcstamp_from_command_line,WCSTAMP_FALLBACK),,yes))
_wcstamp_no_keep = $(if $(and $(filter 1,$(words $(WCSTAMP_KEEP))),$(filter yes no,$(WCSTAMP_KEEP))),$(if \
	$(filter no,$(WCSTAMP_KEEP)),NO-KEEP),$(error wcstamp.mk: WCSTAMP_KEEP is "$(WCSTAMP_KEEP)"; it takes yes or no))
# What the step is given.  The FALLBACK text goes through the environment,
# which carries any byte, where a command line of make's would end at a
# line end.
_wcstamp_setting = $(if $(_wcstamp_overruled),$(if $(_wcstamp_wins),,$(error \
	wcstamp.mk: WCSTAMP_FALLBACK and WCSTAMP_$(_wcstamp_switch) exclude each other)))$(strip $(or \
	$(_wcstamp_switch),$(if $(WCSTAMP_FALLBACK),FALLBACK-FROM _wcstamp_fallback)) $(_wcstamp_no_keep))
# Said on standard error by the build that does not use the FALLBACK.
_wcstamp_notice = $(if $(_wcstamp_overruled),printf >&2 'wcstamp.mk: WCSTAMP_FALLBACK "%s" is not used: %s\n' \
	"$$_wcstamp_fallback" $(call _wcstamp_quote,WCSTAMP_$(_wcstamp_switch) on make's command line makes the stamp \
	$(_wcstamp_switch)) && )
$(WCSTAMP_COPY): override export _wcstamp_fallback = $(WCSTAMP_FALLBACK)

# The copy's recipe runs on every build; make then looks at the copy's time
# stamp, which moves only when the stamp's bytes did.
$(WCSTAMP_COPY): _wcstamp_always
	@$(_wcstamp_notice)$(call _wcstamp_quote,$(WCSTAMP_REFRESH)) \
		--working-copy $(call _wcstamp_quote,$(WCSTAMP_WORKING_COPY)) $(call _wcstamp_quote,$@) $(_wcstamp_setting)

$(WCSTAMP_OBJECT): $(WCSTAMP_COPY)
	$(CXX) $(WCSTAMP_CXXFLAGS) -c -o $@ $(WCSTAMP_COPY)

.PHONY: _wcstamp_always
.DEFAULT_GOAL := $(_wcstamp_goal)
