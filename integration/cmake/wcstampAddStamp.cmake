# wcstamp_add_stamp(<target> [DIRECTORY <working copy>] [FALLBACK <text> | REQUIRED | CLEAN])
# wcstamp_configure_file(<target> <template> <output> [DIRECTORY <working copy>])
#
# Compiles the revision of a working copy (by default the calling directory's
# source directory) into <target> as SvnRevision.
#
# Each build runs the stamp step (wcstamp-refresh, which asks the Subversion
# client for the revision) once, for every working copy that the calls of
# the whole build name, in any directory, however many targets stamp each,
# because moving a working copy to another revision changes no file the
# build knows about.  It asks the client once a working copy, where the
# stamp's record misses.  The targets compile a copy of their working
# copy's stamp kept in the build tree, which is replaced only when its bytes
# change: a build at the same revision compiles and links nothing, and after
# an update of one working copy only the targets that stamp it are compiled
# and linked again.  A build writes nothing into a working copy, so a
# read-only checkout builds, and cleaning the build leaves it alone.
# wcstamp run by hand still writes svninfo.cpp there; no target that stamps
# the working copy compiles that file, even where a glob lists it.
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
# REQUIRED or CLEAN, which always ask); -DWCSTAMP_KEEP=OFF has the step ask
# the client about every working copy of the build every time.
#
# wcstamp_configure_file has the same step fill <template> (relative to the
# calling directory's source directory) into <output> (relative to its
# binary directory) with the keywords that wcstamp-refresh(1) lists, such as
# @REVISION@, @REVISION_16@ and @URL_C@, on every build, replacing <output>
# only when its bytes change, from the same answer of the client as the
# stamp; an edited template is filled again.  <output> joins <target>: a
# header's directory goes on its include path (PRIVATE), a .rc, or any
# other source, among its sources.  A working copy with templates but no
# wcstamp_add_stamp is stamped by the step all the same, in the release
# switch's mode, or none; with wcstamp_add_stamp, the templates take its
# mode.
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

# The key of the working copy at directory (its real path), which names the
# directory of its stamp in the build tree, and that real path.
function(_wcstamp_key directory out_key out_real)
	get_filename_component(real "${directory}" REALPATH)
	set(key "${real}")
	if(CMAKE_HOST_WIN32)
		string(TOLOWER "${key}" key)
	endif()
	string(MD5 key "${key}")
	string(SUBSTRING "${key}" 0 12 key)
	set(${out_key} "${key}" PARENT_SCOPE)
	set(${out_real} "${real}" PARENT_SCOPE)
endfunction()

# target depends on the build's one step, _wcstamp_stamps, which refreshes
# the stamp of every working copy that a call names, that of key (the
# working copy in directory) among them.  The first call schedules the step,
# made once the top directory is read, when every working copy and template
# of the build is known: a build without a call has no step.
function(_wcstamp_use_step target key directory)
	set(step_target _wcstamp_stamps)
	add_dependencies(${target} ${step_target})
	get_property(known GLOBAL PROPERTY WCSTAMP_DIRECTORY_${key} SET)
	if(known)
		return()
	endif()
	set_property(GLOBAL PROPERTY WCSTAMP_DIRECTORY_${key} "${directory}")
	set_property(GLOBAL APPEND PROPERTY WCSTAMP_KEYS "${key}")
	get_property(scheduled GLOBAL PROPERTY WCSTAMP_STEP_AS_FOUND SET)
	if(scheduled)
		return()
	endif()
	# The installed package's wcstamp::refresh is seen only below the
	# directory that found it: the step made at the top names its file,
	# as the first call's directory sees it.
	get_target_property(imported wcstamp::refresh IMPORTED)
	get_target_property(global wcstamp::refresh IMPORTED_GLOBAL)
	set(step "$<TARGET_FILE:wcstamp::refresh>")
	if(imported AND NOT global)
		get_target_property(step wcstamp::refresh LOCATION)
	endif()
	set_property(GLOBAL PROPERTY WCSTAMP_STEP_AS_FOUND "${step}")
	cmake_language(EVAL CODE
		"cmake_language(DEFER DIRECTORY [==[${CMAKE_SOURCE_DIR}]==] CALL _wcstamp_add_step [==[${step_target}]==])")
endfunction()

# The settings of the stamp of the working copy of key, as lines of the
# step's settings file, in out_text, and the files the step writes for it,
# in out_files: it refreshes the copy (the stamp the targets compile) and
# fills the templates, from the working copy, in the mode the working
# copy's wcstamp_add_stamp gave (empty, REQUIRED, CLEAN or FALLBACK, with
# its text), or else the release switch's.
function(_wcstamp_stamp_settings key out_text out_files)
	get_property(directory GLOBAL PROPERTY WCSTAMP_DIRECTORY_${key})
	get_property(stamped GLOBAL PROPERTY WCSTAMP_MODE_${key} SET)
	if(stamped)
		get_property(mode GLOBAL PROPERTY WCSTAMP_MODE_${key})
		get_property(fallback GLOBAL PROPERTY WCSTAMP_FALLBACK_${key})
	else()
		_wcstamp_switch(mode)
		set(fallback "")
	endif()
	get_property(templates GLOBAL PROPERTY WCSTAMP_TEMPLATES_${key})
	get_property(outputs GLOBAL PROPERTY WCSTAMP_OUTPUTS_${key})
	set(copy "${CMAKE_BINARY_DIR}/CMakeFiles/wcstamp/${key}/svninfo.cpp")
	# The step makes no directory, and of the generators only Ninja makes a
	# by-product's: the copy's and the outputs' are made here.
	foreach(file IN LISTS copy outputs)
		get_filename_component(parent "${file}" DIRECTORY)
		file(MAKE_DIRECTORY "${parent}")
	endforeach()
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
	# Each template and its output, as the step takes them: TEMPLATE, then
	# the two paths.
	foreach(path IN LISTS templates)
		if(path STREQUAL "TEMPLATE")
			_wcstamp_setting_line("TEMPLATE" line)
		else()
			_wcstamp_setting_line("${path}" line)
		endif()
		string(APPEND text "${line}")
	endforeach()
	# The step keeps what the client's answer depended on in <copy>.record.
	set(${out_text} "${text}" PARENT_SCOPE)
	set(${out_files} "${copy}" "${copy}.record" ${outputs} PARENT_SCOPE)
endfunction()

# The one step of the build, target: one run of wcstamp-refresh with one
# settings file, which holds every working copy's stamp, each after an
# argument --working-copy but the first.  The step asks the client once a
# working copy, and only where the stamp's record misses; every file it
# writes is its by-product, replaced only when its bytes change, so that
# Ninja looks at each again after the step and compiles only what uses one
# that moved.
function(_wcstamp_add_step target)
	get_property(keys GLOBAL PROPERTY WCSTAMP_KEYS)
	set(text "")
	set(byproducts "")
	foreach(key IN LISTS keys)
		if(NOT text STREQUAL "")
			_wcstamp_setting_line("--working-copy" line)
			string(APPEND text "${line}")
		endif()
		_wcstamp_stamp_settings(${key} stamp files)
		string(APPEND text "${stamp}")
		list(APPEND byproducts ${files})
	endforeach()
	set(settings "${CMAKE_BINARY_DIR}/CMakeFiles/wcstamp/settings")
	file(CONFIGURE OUTPUT "${settings}" CONTENT "${text}" @ONLY)

	list(LENGTH keys count)
	if(count EQUAL 1)
		get_property(directory GLOBAL PROPERTY WCSTAMP_DIRECTORY_${keys})
		set(comment "Stamping the revision of ${directory}")
	else()
		set(comment "Stamping the revisions of ${count} working copies")
	endif()
	# A cross build of wcstamp as a subproject names a step for the build
	# machine, and the target that makes it.
	get_property(step GLOBAL PROPERTY WCSTAMP_STAMP_STEP)
	if(NOT step)
		get_property(step GLOBAL PROPERTY WCSTAMP_STEP_AS_FOUND)
	endif()
	# A POSIX shell runs the command (after a cd): exec spares it the fork
	# of one more process on every build.  cmd has no such word.
	set(exec "")
	if(CMAKE_HOST_UNIX)
		set(exec exec)
	endif()
	add_custom_target(${target}
		COMMAND ${exec} "${step}" --settings "${settings}"
		BYPRODUCTS ${byproducts}
		COMMENT "${comment}"
		VERBATIM)
	get_property(step_target GLOBAL PROPERTY WCSTAMP_STAMP_STEP_TARGET)
	if(step_target)
		add_dependencies(${target} ${step_target})
	endif()
endfunction()

# The release switch's mode, in out: CLEAN, REQUIRED or empty.  A release
# switch is the person who builds asking, and wins over what the project
# file says: CLEAN is REQUIRED and more.
function(_wcstamp_switch out)
	set(switch "")
	if(WCSTAMP_CLEAN)
		set(switch CLEAN)
	elseif(WCSTAMP_REQUIRED)
		set(switch REQUIRED)
	endif()
	set(${out} "${switch}" PARENT_SCOPE)
endfunction()

# What each call needs before anything else: the target it names, and the
# step, which find_package(wcstamp) or the subproject gives.
function(_wcstamp_check_targets function target)
	if(NOT TARGET ${target})
		message(FATAL_ERROR "wcstamp: ${function}: ${target} is not a target")
	endif()
	if(NOT TARGET wcstamp::refresh)
		message(FATAL_ERROR "wcstamp: ${function}: no wcstamp::refresh target; find_package(wcstamp) first")
	endif()
endfunction()

# The working copy a call names in out: its DIRECTORY (given, which the call
# has refused when empty), relative to the calling directory, or that
# directory itself.
function(_wcstamp_directory function target given out)
	set(directory "${CMAKE_CURRENT_SOURCE_DIR}")
	if(NOT given STREQUAL "")
		get_filename_component(directory "${given}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
		if(NOT IS_DIRECTORY "${directory}")
			message(FATAL_ERROR "wcstamp: ${function}(${target}): DIRECTORY ${directory} is not a directory")
		endif()
	endif()
	set(${out} "${directory}" PARENT_SCOPE)
endfunction()

function(wcstamp_add_stamp target)
	cmake_parse_arguments(PARSE_ARGV 1 arg "REQUIRED;CLEAN" "DIRECTORY;FALLBACK" "")
	if(arg_UNPARSED_ARGUMENTS)
		message(FATAL_ERROR "wcstamp: wcstamp_add_stamp: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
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
		message(FATAL_ERROR "wcstamp: wcstamp_add_stamp(${target}): ${keywords} without a value")
	endif()
	_wcstamp_check_targets(wcstamp_add_stamp ${target})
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
		message(FATAL_ERROR "wcstamp: wcstamp_add_stamp(${target}): ${others} and ${final} exclude each other")
	endif()
	_wcstamp_switch(switch)
	if(switch)
		if(DEFINED arg_FALLBACK)
			message(STATUS "wcstamp: wcstamp_add_stamp(${target}): FALLBACK \"${arg_FALLBACK}\" is not used: "
				"WCSTAMP_${switch} makes every stamp of this build ${switch}")
			unset(arg_FALLBACK)
		endif()
		if(NOT arg_CLEAN)
			set(arg_${switch} TRUE)
		endif()
	endif()

	_wcstamp_directory(wcstamp_add_stamp ${target} "${arg_DIRECTORY}" directory)
	# However the target's sources were listed (a glob, say), the svninfo.cpp
	# that wcstamp run by hand writes is not compiled: the copy is.  A glob
	# spells it as the directory was given, through a link perhaps.
	set(given "${directory}")
	# One stamp per working copy, however it is spelled.
	_wcstamp_key("${directory}" key directory)
	set_source_files_properties("${given}/svninfo.cpp" "${directory}/svninfo.cpp" TARGET_DIRECTORY ${target}
		PROPERTIES HEADER_FILE_ONLY TRUE)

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
			message(FATAL_ERROR "wcstamp: wcstamp_add_stamp(${target}): ${directory} is stamped with ${setting} "
				"here but with ${earlier} for another target; give every target of one working copy the same")
		endif()
	else()
		set_property(GLOBAL PROPERTY WCSTAMP_SETTING_${key} "${setting}")
		set_property(GLOBAL PROPERTY WCSTAMP_MODE_${key} "${mode}")
		set_property(GLOBAL PROPERTY WCSTAMP_FALLBACK_${key} "${fallback}")
	endif()

	set_source_files_properties("${copy}" TARGET_DIRECTORY ${target} PROPERTIES GENERATED TRUE)
	target_sources(${target} PRIVATE "${copy}")
	_wcstamp_use_step(${target} ${key} "${directory}")
endfunction()

function(wcstamp_configure_file target template output)
	cmake_parse_arguments(PARSE_ARGV 3 arg "" "DIRECTORY" "")
	if(arg_UNPARSED_ARGUMENTS)
		message(FATAL_ERROR "wcstamp: wcstamp_configure_file(${target}): unexpected arguments: "
			"${arg_UNPARSED_ARGUMENTS}")
	endif()
	if(arg_KEYWORDS_MISSING_VALUES OR (DEFINED arg_DIRECTORY AND arg_DIRECTORY STREQUAL ""))
		message(FATAL_ERROR "wcstamp: wcstamp_configure_file(${target}): DIRECTORY without a value")
	endif()
	if(template STREQUAL "" OR output STREQUAL "")
		message(FATAL_ERROR "wcstamp: wcstamp_configure_file(${target}): a template and an output are needed")
	endif()
	_wcstamp_check_targets(wcstamp_configure_file ${target})
	# As configure_file names them.
	get_filename_component(template "${template}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
	get_filename_component(output "${output}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
	_wcstamp_directory(wcstamp_configure_file ${target} "${arg_DIRECTORY}" directory)
	_wcstamp_key("${directory}" key directory)

	# One output is filled from one template, for one target or more.
	get_property(filled GLOBAL PROPERTY WCSTAMP_FILLED_FROM_${output} SET)
	if(filled)
		get_property(earlier GLOBAL PROPERTY WCSTAMP_FILLED_FROM_${output})
		if(NOT earlier STREQUAL "${template}|${key}")
			message(FATAL_ERROR "wcstamp: wcstamp_configure_file(${target}): ${output} is filled already, "
				"from another template or working copy")
		endif()
	else()
		set_property(GLOBAL PROPERTY WCSTAMP_FILLED_FROM_${output} "${template}|${key}")
		set_property(GLOBAL APPEND PROPERTY WCSTAMP_TEMPLATES_${key} TEMPLATE "${template}" "${output}")
		set_property(GLOBAL APPEND PROPERTY WCSTAMP_OUTPUTS_${key} "${output}")
	endif()

	set_source_files_properties("${output}" TARGET_DIRECTORY ${target} PROPERTIES GENERATED TRUE)
	target_sources(${target} PRIVATE "${output}")
	get_filename_component(extension "${output}" LAST_EXT)
	string(TOLOWER "${extension}" extension)
	if(extension MATCHES "^\\.(h|hh|hpp|hxx|h\\+\\+|inc|inl|ipp)$")
		get_filename_component(include "${output}" DIRECTORY)
		target_include_directories(${target} PRIVATE "${include}")
	endif()
	_wcstamp_use_step(${target} ${key} "${directory}")
endfunction()

cmake_policy(POP)
