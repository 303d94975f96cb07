# wcstamp_add_stamp(<target> [DIRECTORY <working copy>] [FALLBACK <text> | REQUIRED | CLEAN])
#
# Compiles the revision of a working copy (by default the calling directory's
# source directory) into <target> as SvnRevision.
#
# Each build runs the stamp step (wcstamp-refresh, which asks the Subversion
# client for the revision) once per working copy, however many targets stamp
# it, because moving the working copy to another revision changes no file
# the build knows about.  The targets compile a copy of the stamp kept in the
# build tree, which is replaced only when its bytes change: a build at the
# same revision compiles and links nothing.  A build writes nothing into the
# working copy, so a read-only checkout builds, and cleaning the build leaves
# it alone.  wcstamp run by hand still writes svninfo.cpp there; no target
# that stamps the working copy compiles that file, even where a glob lists
# it.
#
# FALLBACK <text>: a tree that is no working copy (no .svn in it or above it:
# an exported tree, a release tarball) is built with <text> as its revision,
# and no client runs.  REQUIRED: the build fails then.  CLEAN: REQUIRED, and
# the build fails too unless the working copy is at one revision, with no
# local modification and no switched subtree (the step asks svnversion,
# which walks the whole tree).  With any of them, a working copy whose
# client gives no revision number fails the build.  These belong to the
# working copy, so every call for one working copy must give the same.
#
# The release switches, -DWCSTAMP_REQUIRED=ON and -DWCSTAMP_CLEAN=ON, make
# every stamp of the build REQUIRED or CLEAN (CLEAN where both are on),
# whatever the calls give: a call's FALLBACK is then not used, which
# configuring says once for each target that gives one.
#
# The step keeps the stamp, without running the client, while the working
# copy's database is as it was when the client last answered (never for
# REQUIRED or CLEAN, which always ask); -DWCSTAMP_KEEP=OFF has every step of
# the build ask the client every time.
#
# The policies of CMake 3.21 hold here whatever the consumer's minimum (a
# wxWidgets sample names 2.8.12): a WCSTAMP_REQUIRED set before the package
# is found is kept, and a FALLBACK that names a variable is its text.
include_guard(GLOBAL)
# Functions keep the policies in force where they are defined.
cmake_policy(PUSH)
cmake_policy(VERSION 3.21)

option(WCSTAMP_REQUIRED "Make every stamp of the build REQUIRED (release builds)" OFF)
option(WCSTAMP_CLEAN "Make every stamp of the build CLEAN: REQUIRED, from a tree at one revision without local changes" OFF)
option(WCSTAMP_KEEP "Keep the stamp without asking the client while the working copy's database is unchanged" ON)

# text as a line of the step's settings file, which holds its arguments one
# to a line, in hexadecimal, so that any text (line ends, quotes) reaches the
# step, which no build tool's command line could carry.
function(_wcstamp_setting_line text out)
	string(HEX "${text}" hex)
	set(${out} "${hex}\n" PARENT_SCOPE)
endfunction()

# The one step of a working copy, wcstamp_stamp_<key>, which refreshes copy
# (the stamp the targets compile) from the working copy in directory; mode
# is empty, REQUIRED, CLEAN or FALLBACK, fallback the FALLBACK text.
function(_wcstamp_add_stamp_step key directory copy mode fallback)
	set(text "")
	set(arguments directory copy)
	if(mode)
		list(APPEND arguments mode)
	endif()
	if(mode STREQUAL "FALLBACK")
		list(APPEND arguments fallback)
	endif()
	if(NOT WCSTAMP_KEEP)
		set(no_keep NO-KEEP)
		list(APPEND arguments no_keep)
	endif()
	foreach(argument IN LISTS arguments)
		_wcstamp_setting_line("${${argument}}" line)
		string(APPEND text "${line}")
	endforeach()
	set(settings "${CMAKE_BINARY_DIR}/CMakeFiles/wcstamp/${key}/settings")
	file(CONFIGURE OUTPUT "${settings}" CONTENT "${text}" @ONLY)

	# A cross build of wcstamp as a subproject names a step for the build
	# machine, and the target that makes it.
	get_property(step GLOBAL PROPERTY WCSTAMP_STAMP_STEP)
	if(NOT step)
		set(step "$<TARGET_FILE:wcstamp::refresh>")
	endif()
	# A POSIX shell runs the command (after a cd): exec spares it the fork
	# of one more process on every build.  cmd has no such word.
	set(exec "")
	if(CMAKE_HOST_UNIX)
		set(exec exec)
	endif()
	# The step keeps what the client's answer depended on in <copy>.record.
	add_custom_target(wcstamp_stamp_${key}
		COMMAND ${exec} "${step}" --settings "${settings}"
		BYPRODUCTS "${copy}" "${copy}.record"
		COMMENT "Stamping the revision of ${directory}"
		VERBATIM)
	get_property(step_target GLOBAL PROPERTY WCSTAMP_STAMP_STEP_TARGET)
	if(step_target)
		add_dependencies(wcstamp_stamp_${key} ${step_target})
	endif()
endfunction()

function(wcstamp_add_stamp target)
	cmake_parse_arguments(PARSE_ARGV 1 arg "REQUIRED;CLEAN" "DIRECTORY;FALLBACK" "")
	if(arg_UNPARSED_ARGUMENTS)
		message(FATAL_ERROR "wcstamp_add_stamp: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
	endif()
	# FALLBACK CLEAN would otherwise be CLEAN, and a bare DIRECTORY the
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
	if(NOT TARGET wcstamp::refresh)
		message(FATAL_ERROR "wcstamp_add_stamp: no wcstamp::refresh target; find_package(wcstamp) first")
	endif()
	# The call's own mode, of which it may give one.
	set(modes "")
	if(DEFINED arg_FALLBACK)
		list(APPEND modes FALLBACK)
	endif()
	foreach(keyword REQUIRED CLEAN)
		if(arg_${keyword})
			list(APPEND modes ${keyword})
		endif()
	endforeach()
	list(LENGTH modes count)
	if(count GREATER 1)
		list(POP_BACK modes final)
		list(JOIN modes ", " others)
		message(FATAL_ERROR "wcstamp_add_stamp(${target}): ${others} and ${final} exclude each other")
	endif()
	# A release switch is the person who builds asking, and wins over what
	# the project file says: CLEAN is REQUIRED and more.
	set(switch "")
	if(WCSTAMP_CLEAN)
		set(switch CLEAN)
	elseif(WCSTAMP_REQUIRED)
		set(switch REQUIRED)
	endif()
	if(switch)
		if(DEFINED arg_FALLBACK)
			message(STATUS "wcstamp_add_stamp(${target}): FALLBACK \"${arg_FALLBACK}\" is not used: "
				"WCSTAMP_${switch} makes every stamp of this build ${switch}")
			unset(arg_FALLBACK)
		endif()
		if(NOT arg_CLEAN)
			set(arg_${switch} TRUE)
		endif()
	endif()

	set(directory "${CMAKE_CURRENT_SOURCE_DIR}")
	if(DEFINED arg_DIRECTORY)
		get_filename_component(directory "${arg_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
		if(NOT IS_DIRECTORY "${directory}")
			message(FATAL_ERROR "wcstamp_add_stamp(${target}): DIRECTORY ${directory} is not a directory")
		endif()
	endif()
	# However the target's sources were listed (a glob, say), the svninfo.cpp
	# that wcstamp run by hand writes is not compiled: the copy is.  A glob
	# spells it as the directory was given, through a link perhaps.
	set(given "${directory}")
	# One stamp per working copy, however it is spelled.
	get_filename_component(directory "${directory}" REALPATH)
	set_source_files_properties("${given}/svninfo.cpp" "${directory}/svninfo.cpp" TARGET_DIRECTORY ${target}
		PROPERTIES HEADER_FILE_ONLY TRUE)
	set(key "${directory}")
	if(CMAKE_HOST_WIN32)
		string(TOLOWER "${key}" key)
	endif()
	string(MD5 key "${key}")
	string(SUBSTRING "${key}" 0 12 key)

	# mode is what the step is given; setting is how messages name it.
	set(fallback "")
	if(arg_CLEAN)
		set(mode CLEAN)
		set(setting "CLEAN")
	elseif(arg_REQUIRED)
		set(mode REQUIRED)
		set(setting "REQUIRED")
	elseif(DEFINED arg_FALLBACK)
		set(mode FALLBACK)
		set(fallback "${arg_FALLBACK}")
		set(setting "FALLBACK \"${arg_FALLBACK}\"")
	else()
		set(mode "")
		set(setting "none of FALLBACK, REQUIRED and CLEAN")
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
		_wcstamp_add_stamp_step(${key} "${directory}" "${copy}" "${mode}" "${fallback}")
	endif()

	set_source_files_properties("${copy}" TARGET_DIRECTORY ${target} PROPERTIES GENERATED TRUE)
	target_sources(${target} PRIVATE "${copy}")
	add_dependencies(${target} wcstamp_stamp_${key})
endfunction()

cmake_policy(POP)
