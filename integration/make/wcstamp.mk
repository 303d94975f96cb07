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
#   WCSTAMP_REQUIRED      yes: the build fails unless the working copy gives
#                         a revision number, for release builds; no, or
#                         empty (the default): it does not
#   WCSTAMP_CLEAN         yes: REQUIRED, and the build fails too unless the
#                         working copy is at one revision, with no local
#                         modification and no switched subtree; no, or
#                         empty (the default): it does not
#   WCSTAMP_KEEP          yes, or empty (the default): the step keeps the
#                         stamp without asking the client while the working
#                         copy's database is unchanged (never with REQUIRED
#                         or CLEAN); no: it asks on every build
#   WCSTAMP_CXXFLAGS      what the object is compiled with
#                         ($(CXXFLAGS) $(CPPFLAGS); it needs wxWidgets' flags)
#   WCSTAMP_REFRESH       the build step (the one installed with this file)
# The three switches take yes or no, and any other word is refused.
# FALLBACK fails the build, as REQUIRED and CLEAN do, when a working copy's
# client gives no revision number.  A release switch, WCSTAMP_REQUIRED or
# WCSTAMP_CLEAN, wins over a WCSTAMP_FALLBACK wherever either is given (the
# Makefile, make's command line), as in every route: the FALLBACK is then
# not used, and the build says so.  CLEAN is REQUIRED and more: with both,
# the stamp is CLEAN.
# Set by the fragment:
#   WCSTAMP_CLEAN_FILES   what it makes, for a clean rule to remove

# A make that a bare export runs below this one sees the mark in its
# environment: only this make's own includes count.
ifeq ($(origin _wcstamp_included),file)
$(error wcstamp: included a second time; one Makefile stamps one working copy, so build another \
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
	wcstamp: cannot tell the directory of the Makefile that make was given (a blank in its name?); set WCSTAMP_WORKING_COPY))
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
# A step that was killed leaves its temporary files, <copy>.<digits>-<digits>.new
# and <copy>.record.<digits>-<digits>.new, which the one pattern matches.
WCSTAMP_CLEAN_FILES = $(WCSTAMP_COPY) $(WCSTAMP_COPY).record $(WCSTAMP_OBJECT) $(wildcard $(WCSTAMP_COPY).*-*.new)
$(foreach name,WCSTAMP_COPY WCSTAMP_OBJECT,$(if $(strip $($(name))),,$(error wcstamp: $(name) is empty; \
	leave it unset for its default, or name a file)))

# text as one shell word.
_wcstamp_quote = '$(subst ','\'',$1)'
# A switch's word, yes or no, or $2 where it is empty; any other is refused.
_wcstamp_yes_no = $(if $(strip $($1)),$(if $(and $(filter 1,$(words $($1))),$(filter yes no,$($1))),$(strip \
	$($1)),$(error wcstamp: $1 is "$($1)"; it takes yes or no)),$2)
# The release switch asked for, REQUIRED or CLEAN (CLEAN is REQUIRED and
# more), or empty: each switch is read, so that a word of either is checked.
_wcstamp_switch = $(lastword $(if $(filter yes,$(call _wcstamp_yes_no,WCSTAMP_REQUIRED,no)),REQUIRED) $(if \
	$(filter yes,$(call _wcstamp_yes_no,WCSTAMP_CLEAN,no)),CLEAN))
_wcstamp_overruled = $(and $(WCSTAMP_FALLBACK),$(_wcstamp_switch))
_wcstamp_no_keep = $(if $(filter no,$(call _wcstamp_yes_no,WCSTAMP_KEEP,yes)),NO-KEEP)
# What the step is given: the switch over the FALLBACK.  The FALLBACK text
# goes through the environment, which carries any byte, where a command line
# of make's would end at a line end.
_wcstamp_setting = $(strip $(or $(_wcstamp_switch),$(if $(WCSTAMP_FALLBACK),FALLBACK-FROM _wcstamp_fallback)) \
	$(_wcstamp_no_keep))
# Said on standard error by the build that does not use the FALLBACK.
_wcstamp_notice = $(if $(_wcstamp_overruled),printf >&2 'wcstamp: WCSTAMP_FALLBACK "%s" is not used: %s\n' \
	"$$_wcstamp_fallback" $(call _wcstamp_quote,WCSTAMP_$(_wcstamp_switch) makes the stamp $(_wcstamp_switch)) && )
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
