# wcstamp_add_stamp(<target> [DIRECTORY <working copy>] [FALLBACK <text> | REQUIRED])
#
# Compiles the revision of a working copy (by default the calling directory's
# source directory) into <target> as SvnRevision.
#
# Each build runs the stamp step (wcstamp, in a working copy) once per
# working copy, however many targets stamp it, because moving the working copy to another revision changes no file the
# build knows about.  The targets compile a copy of the stamp kept in the
# build tree, which is replaced only when its bytes change: a build at the
# same revision compiles and links nothing.  wcstamp still rewrites
# svninfo.cpp in the working copy on every run; nothing compiles that file,
# and cleaning the build leaves it alone.
#
# FALLBACK <text>: a tree that is no working copy (no .svn in it or above it:
# an exported tree, a release tarball) is built with <text> as its revision,
# and the tool does not run.  REQUIRED: the build fails then.  With either, a
# working copy whose client gives no revision number fails the build.  These
# belong to the working copy, so every call for one working copy must give
# the same.
include_guard(GLOBAL)

# text as a C++ string literal's contents.  "?" is escaped against trigraphs
# in compilers that still read them.
function(_wcstamp_escape_literal text out)
	string(REPLACE "\\" "\\\\" text "${text}")
	string(REPLACE "\"" "\\\"" text "${text}")
	string(REPLACE "?" "\\?" text "${text}")
	string(REPLACE "\n" "\\n" text "${text}")
	string(REPLACE "\r" "\\r" text "${text}")
	set(${out} "${text}" PARENT_SCOPE)
endfunction()

# text as a CMake bracket argument, with enough "=" that it cannot end early:
# not inside text, nor where text ends in "]" and "="s.  CMake drops a line
# end right after the opening bracket: one is put there, so that text keeps
# a line end it starts with.
function(_wcstamp_bracket text out)
	set(level "=")
	while("${text}]" MATCHES "]${level}]")
		string(APPEND level "=")
	endwhile()
	set(${out} "[${level}[\n${text}]${level}]" PARENT_SCOPE)
endfunction()

# Whether text is UTF-8, which compilers take a string literal's text as;
# checked on its hex digits, two to a byte, so that the expression sees no
# bytes beyond ASCII.
function(_wcstamp_is_utf8 text out)
	string(HEX "${text}" hex)
	set(tail "[89ab][0-9a-f]")
	set(one "[0-7][0-9a-f]")
	set(two "c[2-9a-f]${tail}|d[0-9a-f]${tail}")
	set(three "e0[ab][0-9a-f]${tail}|e[1-9a-cef]${tail}${tail}|ed[89][0-9a-f]${tail}")
	set(four "f0[9ab][0-9a-f]${tail}${tail}|f[1-3]${tail}${tail}${tail}|f48[0-9a-f]${tail}${tail}")
	if(hex MATCHES "^(${one}|${two}|${three}|${four})*$")
		set(${out} TRUE PARENT_SCOPE)
	else()
		set(${out} FALSE PARENT_SCOPE)
	endif()
endfunction()

# The one step of a working copy, wcstamp_stamp_<key>, which refreshes copy
# (the stamp the targets compile) from the working copy in directory; mode is
# PLAIN, FALLBACK or REQUIRED, fallback the FALLBACK text as a literal's,
# setting how messages name the mode.
function(_wcstamp_add_stamp_step key directory copy mode fallback setting)
	# What the step needs, as a script it includes; bracket arguments carry
	# any text, quotes and line ends included.
	_wcstamp_bracket("${directory}" directory_argument)
	_wcstamp_bracket("${copy}" copy_argument)
	_wcstamp_bracket("${fallback}" fallback_argument)
	_wcstamp_bracket("${setting}" setting_argument)
	set(settings "${CMAKE_BINARY_DIR}/CMakeFiles/wcstamp/${key}/settings.cmake")
	file(WRITE "${settings}"
"set(key ${key})
set(working_copy ${directory_argument})
set(copy ${copy_argument})
set(mode ${mode})
set(fallback_literal ${fallback_argument})
set(setting ${setting_argument})
")

	# A cross build of wcstamp as a subproject names a tool for the build
	# machine, and the target that makes it.
	get_property(tool GLOBAL PROPERTY WCSTAMP_STAMP_TOOL)
	if(NOT tool)
		set(tool "$<TARGET_FILE:wcstamp::wcstamp>")
	endif()
	add_custom_target(wcstamp_stamp_${key}
		COMMAND "${CMAKE_COMMAND}" "-DWCSTAMP_TOOL=${tool}" "-DWCSTAMP_SETTINGS=${settings}"
			-P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/wcstampRefreshStamp.cmake"
		BYPRODUCTS "${copy}"
		COMMENT "Stamping the revision of ${directory}"
		# Ninja shows the step's output as it comes, such as that it waits
		# for another build of the working copy.
		USES_TERMINAL
		VERBATIM)
	get_property(tool_target GLOBAL PROPERTY WCSTAMP_STAMP_TOOL_TARGET)
	if(tool_target)
		add_dependencies(wcstamp_stamp_${key} ${tool_target})
	endif()
endfunction()

function(wcstamp_add_stamp target)
	cmake_parse_arguments(PARSE_ARGV 1 arg "REQUIRED" "DIRECTORY;FALLBACK" "")
	if(arg_UNPARSED_ARGUMENTS)
		message(FATAL_ERROR "wcstamp_add_stamp: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
	endif()
	# FALLBACK REQUIRED would otherwise be REQUIRED, and a bare DIRECTORY the
	# calling directory.  An empty value is none: the parse drops it, and
	# DIRECTORY "${A_TYPO}" would stamp the calling directory.
	set(missing ${arg_KEYWORDS_MISSING_VALUES})
	math(EXPR last "${ARGC} - 1")
	foreach(at RANGE 1 ${last})
		math(EXPR next "${at} + 1")
		if(next LESS ARGC AND "${ARGV${at}}" MATCHES "^(DIRECTORY|FALLBACK)$" AND "${ARGV${next}}" STREQUAL "")
			list(APPEND missing ${ARGV${at}})
		endif()
	endforeach()
	if(missing)
		list(REMOVE_DUPLICATES missing)
		list(SORT missing)
		list(JOIN missing " and " keywords)
		message(FATAL_ERROR "wcstamp_add_stamp(${target}): ${keywords} without a value")
	endif()
	if(NOT TARGET ${target})
		message(FATAL_ERROR "wcstamp_add_stamp: ${target} is not a target")
	endif()
	if(NOT TARGET wcstamp::wcstamp)
		message(FATAL_ERROR "wcstamp_add_stamp: no wcstamp::wcstamp target; find_package(wcstamp) first")
	endif()
	if(arg_REQUIRED AND DEFINED arg_FALLBACK)
		message(FATAL_ERROR "wcstamp_add_stamp(${target}): FALLBACK and REQUIRED exclude each other")
	endif()

	set(directory "${CMAKE_CURRENT_SOURCE_DIR}")
	if(DEFINED arg_DIRECTORY)
		get_filename_component(directory "${arg_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
		if(NOT IS_DIRECTORY "${directory}")
			message(FATAL_ERROR "wcstamp_add_stamp(${target}): DIRECTORY ${directory} is not a directory")
		endif()
	endif()
	# One stamp per working copy, however it is spelled.
	get_filename_component(directory "${directory}" REALPATH)
	set(key "${directory}")
	if(CMAKE_HOST_WIN32)
		string(TOLOWER "${key}" key)
	endif()
	string(MD5 key "${key}")
	string(SUBSTRING "${key}" 0 12 key)

	# mode is what the stamp step does; setting is how messages name it.
	set(fallback "")
	if(arg_REQUIRED)
		set(mode REQUIRED)
		set(setting "REQUIRED")
	elseif(DEFINED arg_FALLBACK)
		set(mode FALLBACK)
		_wcstamp_is_utf8("${arg_FALLBACK}" utf8)
		if(NOT utf8)
			message(FATAL_ERROR "wcstamp_add_stamp(${target}): the FALLBACK text is not UTF-8")
		endif()
		set(setting "FALLBACK \"${arg_FALLBACK}\"")
		_wcstamp_escape_literal("${arg_FALLBACK}" fallback)
	else()
		set(mode PLAIN)
		set(setting "neither FALLBACK nor REQUIRED")
	endif()

	set(copy "${CMAKE_BINARY_DIR}/CMakeFiles/wcstamp/${key}/svninfo.cpp")
	get_property(known GLOBAL PROPERTY WCSTAMP_SETTING_${key} SET)
	if(known)
		get_property(earlier GLOBAL PROPERTY WCSTAMP_SETTING_${key})
		if(NOT setting STREQUAL earlier)
			message(FATAL_ERROR "wcstamp_add_stamp(${target}): ${directory} is stamped with ${setting} "
				"here but with ${earlier} for another target; give every target of one working copy the same")
		endif()
	else()
		set_property(GLOBAL PROPERTY WCSTAMP_SETTING_${key} "${setting}")
		_wcstamp_add_stamp_step(${key} "${directory}" "${copy}" ${mode} "${fallback}" "${setting}")
	endif()

	set_source_files_properties("${copy}" TARGET_DIRECTORY ${target} PROPERTIES GENERATED TRUE)
	target_sources(${target} PRIVATE "${copy}")
	add_dependencies(${target} wcstamp_stamp_${key})
endfunction()
