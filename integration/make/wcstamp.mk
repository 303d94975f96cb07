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
#   WCSTAMP_TEMPLATES  words <template>=<output>: the step fills each
#                   template (relative to the directory of the Makefile that
#                   make was given, or absolute) into its output (relative
#                   to the build directory) with the keywords of
#                   wcstamp-refresh(1), from the same answer as the copy;
#                   the copy's recipe makes the outputs, so a rule such as
#                   main.o: version.h compiles main.o again when version.h
#                   changes.  It needs make 4.3 (grouped targets).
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
#   WCSTAMP_CLEAN_FILES   what it makes, the outputs of the templates
#                         included, for a clean rule to remove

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
_wcstamp_makefile_directory = $(call _wcstamp_makefile_directory_or,set WCSTAMP_WORKING_COPY)
_wcstamp_makefile_directory_or = $(if $(wildcard $(_wcstamp_makefile)),$(patsubst %/,%,$(dir $(_wcstamp_makefile))),$(error \
	wcstamp: cannot tell the directory of the Makefile that make was given (a blank in its name?); $1))
# What comes first in the including Makefile stays its default goal.
_wcstamp_goal := $(.DEFAULT_GOAL)
_wcstamp_installed = $(firstword $(wildcard $(abspath $(_wcstamp_here)../../bin/$1 $(_wcstamp_here)../../bin/$1.exe)) $1)

# make would take an environment variable for a setting of the Makefile's
# (and, with -e, over the Makefile's own).
$(foreach name,WCSTAMP_COPY WCSTAMP_OBJECT WCSTAMP_WORKING_COPY WCSTAMP_FALLBACK WCSTAMP_REQUIRED WCSTAMP_CLEAN \
	WCSTAMP_KEEP WCSTAMP_CXXFLAGS WCSTAMP_REFRESH WCSTAMP_TEMPLATES,$(if $(filter environment%,$(origin $(name))),$(eval override undefine $(name))))
WCSTAMP_COPY ?= wcstamp-svninfo.cpp
WCSTAMP_OBJECT ?= wcstamp-svninfo.o
WCSTAMP_WORKING_COPY ?= $(_wcstamp_makefile_directory)
WCSTAMP_CXXFLAGS ?= $(CXXFLAGS) $(CPPFLAGS)
WCSTAMP_REFRESH ?= $(call _wcstamp_installed,wcstamp-refresh)
# A step that was killed leaves its temporary files, <copy>.<digits>-<digits>.new
# and <copy>.record.<digits>-<digits>.new, which the one pattern matches, and
# <output>.<digits>-<digits>.new.
WCSTAMP_CLEAN_FILES = $(WCSTAMP_COPY) $(WCSTAMP_COPY).record $(WCSTAMP_OBJECT) $(wildcard $(WCSTAMP_COPY).*-*.new) \
	$(_wcstamp_outputs) $(wildcard $(addsuffix .*-*.new,$(_wcstamp_outputs)))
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

# The templates, read here: the outputs are targets of the copy's rule, which
# make reads now.
_wcstamp_templates_read := $(strip $(WCSTAMP_TEMPLATES))
# A word of WCSTAMP_TEMPLATES, checked: one =, a name on each side, and no
# character that make reads in a rule's file names as more than a name.  A
# Makefile that exports everything expands it with no word, for the
# environment of what it runs.
_wcstamp_pair = $(if $1,$(if $(and $(filter 2,$(words $(subst =,= ,x$1x))),$(filter 2,$(words $(subst =, ,$1)))),$(if $(strip \
	$(foreach c,% : * ?,$(findstring $c,$1))),$(error wcstamp: WCSTAMP_TEMPLATES holds "$1", and make cannot take \
	$(strip $(foreach c,% : * ?,$(findstring $c,$1))) in a file name of a rule),$1),$(error wcstamp: WCSTAMP_TEMPLATES \
	holds "$1"; each of its words is <template>=<output>)))
_wcstamp_pairs := $(foreach word,$(_wcstamp_templates_read),$(call _wcstamp_pair,$(word)))
$(if $(_wcstamp_pairs),$(if $(filter grouped-target,$(.FEATURES)),,$(error wcstamp: WCSTAMP_TEMPLATES needs GNU make \
	4.3 or later, which knows grouped targets; this is make $(MAKE_VERSION))))
# A template as make and the step name it from the build directory.
_wcstamp_template = $(if $1,$(if $(filter /%,$1),$1,$(patsubst ./%,%,$(call _wcstamp_makefile_directory_or,name \
	each template of WCSTAMP_TEMPLATES by an absolute path)/$1)))
_wcstamp_named := $(foreach pair,$(_wcstamp_pairs),$(call _wcstamp_template,$(firstword $(subst =, ,$(pair))))=$(lastword \
	$(subst =, ,$(pair))))
_wcstamp_templates := $(foreach pair,$(_wcstamp_named),$(firstword $(subst =, ,$(pair))))
_wcstamp_outputs := $(foreach pair,$(_wcstamp_named),$(lastword $(subst =, ,$(pair))))
_wcstamp_template_words := $(foreach pair,$(_wcstamp_named),TEMPLATE $(foreach \
	name,$(subst =, ,$(pair)),$(call _wcstamp_quote,$(name))))
# The outputs' directories that are not the build directory, made by the
# recipe, as CMake makes an output's.
_wcstamp_output_directories := $(patsubst %/,%,$(sort $(filter-out ./,$(dir $(_wcstamp_outputs)))))
# Said by the recipe, which make expands once every Makefile is read.
_wcstamp_templates_late = $(if $(subst $(_wcstamp_templates_read),,$(strip $(WCSTAMP_TEMPLATES)))$(subst \
	$(strip $(WCSTAMP_TEMPLATES)),,$(_wcstamp_templates_read)),$(error wcstamp: WCSTAMP_TEMPLATES is set after \
	the include, where make has read the copy's rule without it; set it before the include))

# The recipe runs for whichever of its targets make comes to first.
$(WCSTAMP_COPY) $(_wcstamp_outputs): override export _wcstamp_fallback = $(WCSTAMP_FALLBACK)

# The copy's recipe runs on every build; make then looks at the time stamps
# of the copy and of the outputs, which move only when their bytes did.  The
# recipe makes them all at once (&:), so that make looks at each output again
# after it, and a template made by a rule of the Makefile is made first.
$(WCSTAMP_COPY) $(_wcstamp_outputs) $(if $(_wcstamp_outputs),&:,:) _wcstamp_always $(_wcstamp_templates)
	@$(_wcstamp_templates_late)$(_wcstamp_notice)$(if $(_wcstamp_output_directories),mkdir -p $(foreach \
		directory,$(_wcstamp_output_directories),$(call _wcstamp_quote,$(directory))) && )$(call \
		_wcstamp_quote,$(WCSTAMP_REFRESH)) --working-copy $(call _wcstamp_quote,$(WCSTAMP_WORKING_COPY)) $(call \
		_wcstamp_quote,$(WCSTAMP_COPY)) $(_wcstamp_setting) $(_wcstamp_template_words)

$(WCSTAMP_OBJECT): $(WCSTAMP_COPY)
	$(CXX) $(WCSTAMP_CXXFLAGS) -c -o $@ $(WCSTAMP_COPY)

.PHONY: _wcstamp_always
.DEFAULT_GOAL := $(_wcstamp_goal)
