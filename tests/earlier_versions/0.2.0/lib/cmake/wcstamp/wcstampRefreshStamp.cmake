# The build step behind wcstamp_add_stamp: refreshes the build tree's copy of
# one working copy's stamp, touching the copy only when its bytes change.
#   cmake -DWCSTAMP_TOOL=<wcstamp> -DWCSTAMP_SETTINGS=<settings> -P wcstampRefreshStamp.cmake
# The settings (written when the build was configured) give key, working_copy,
# copy, mode (PLAIN, FALLBACK or REQUIRED), fallback_literal (the FALLBACK
# text as a C++ string literal's contents) and setting (how messages name the
# mode).
#
# A tree that is no working copy takes its FALLBACK without running the tool,
# and fails when REQUIRED.  In a working copy the tool runs under a lock of
# the user's, and the copy takes the stamp it wrote; with FALLBACK or
# REQUIRED the stamp must then hold a revision number.
cmake_minimum_required(VERSION 3.21)
include("${WCSTAMP_SETTINGS}")

# The most a stamp can hold.  The tool writes two short lines around a
# revision of at most one 255-byte line of the client's output, under 400
# bytes; 64 KiB leaves room for any revision text while bounding what a
# stray file in the working copy can make this step read.
set(_wcstamp_stamp_limit 65536)

# Sets out to whether directory or one of its parents holds a .svn directory,
# that is, whether a client can give it a revision at all.  An export or a
# release tarball holds none.
function(_wcstamp_is_working_copy directory out)
	set(at "${directory}")
	while(TRUE)
		if(IS_DIRECTORY "${at}/.svn")
			set(${out} TRUE PARENT_SCOPE)
			return()
		endif()
		get_filename_component(parent "${at}" DIRECTORY)
		# The root is its own parent.
		if(parent STREQUAL at)
			set(${out} FALSE PARENT_SCOPE)
			return()
		endif()
		set(at "${parent}")
	endwhile()
endfunction()

# Sets out to whether this process can make directory: the nearest part of it
# that exists takes a file (it is a directory, and writable).
# file(MAKE_DIRECTORY) cannot fail without failing the step, and a HOME that
# cannot be written to (a service account's, or root's HOME kept by a build
# run as another user) is no place for the lock.  The probe is the settings,
# copied and removed.
function(_wcstamp_can_make directory out)
	set(${out} FALSE PARENT_SCOPE)
	set(at "${directory}")
	while(NOT EXISTS "${at}")
		get_filename_component(parent "${at}" DIRECTORY)
		# A drive that is not there.
		if(parent STREQUAL at)
			return()
		endif()
		set(at "${parent}")
	endwhile()
	set(probe "${at}/.wcstamp-${key}.probe")
	file(COPY_FILE "${WCSTAMP_SETTINGS}" "${probe}" RESULT copied)
	file(REMOVE "${probe}")
	if(copied EQUAL 0)
		set(${out} TRUE PARENT_SCOPE)
	endif()
endfunction()

# Sets out to the directory of the user's locks in the shared temporary
# directory, which anyone can write to: another user may have made it first,
# so it must be this user's, and open to no one else.  Only here does the step
# start processes besides the tool.
function(_wcstamp_temporary_lock_directory out)
	if(CMAKE_HOST_WIN32)
		file(TO_CMAKE_PATH "$ENV{TEMP}/wcstamp" directory)
		file(MAKE_DIRECTORY "${directory}")
		set(${out} "${directory}" PARENT_SCOPE)
		return()
	endif()
	execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
	if(NOT status EQUAL 0 OR NOT uid MATCHES "^[0-9]+$")
		message(FATAL_ERROR "wcstamp: cannot tell the user running this build (id -u: ${status})")
	endif()
	# A relative TMPDIR would differ from build tree to build tree.
	set(temporary "$ENV{TMPDIR}")
	if(NOT IS_ABSOLUTE "${temporary}")
		set(temporary /tmp)
	endif()
	set(directory "${temporary}/wcstamp-${uid}")
	# A link in its place, even to nothing, is listed and refused below.
	if(NOT EXISTS "${directory}" AND NOT IS_SYMLINK "${directory}")
		# Should another user make it in between, changing its mode fails.
		file(MAKE_DIRECTORY "${directory}")
		file(CHMOD "${directory}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
	endif()
	# ls -ldn: type, permissions, links, owner's number; -d lists a link
	# itself.  A directory, writable by no group or other, this user's.
	execute_process(COMMAND ls -ldn "${directory}" OUTPUT_VARIABLE listing ERROR_QUIET RESULT_VARIABLE status)
	if(NOT status EQUAL 0 OR NOT listing MATCHES "^d....-..-.[^ ]* +[0-9]+ +${uid} ")
		message(FATAL_ERROR "wcstamp: cannot lock ${directory}/${key}.lock to stamp ${working_copy}: "
			"${directory} is not a directory of this user's alone; remove it, or give the build a writable HOME")
	endif()
	set(${out} "${directory}" PARENT_SCOPE)
endfunction()

# Takes the lock of this working copy, which every build tree of this user's
# takes, however the user logged in: wcstamp truncates svninfo.cpp before it
# writes it, so running it and taking the copy must not interleave with
# another build tree's.  The lock is in the user's cache directory, else in
# the temporary directory.  It is released when this process ends, however it
# ends.
function(_wcstamp_lock)
	if(CMAKE_HOST_WIN32)
		file(TO_CMAKE_PATH "$ENV{LOCALAPPDATA}" cache)
	elseif(IS_ABSOLUTE "$ENV{XDG_CACHE_HOME}")
		set(cache "$ENV{XDG_CACHE_HOME}")
	elseif(IS_ABSOLUTE "$ENV{HOME}" AND IS_DIRECTORY "$ENV{HOME}")
		# Package builds give a HOME that does not exist (/nonexistent).
		set(cache "$ENV{HOME}/.cache")
	else()
		set(cache "")
	endif()
	set(directory "")
	if(IS_ABSOLUTE "${cache}")
		set(directory "${cache}/wcstamp")
		if(NOT IS_DIRECTORY "${directory}")
			_wcstamp_can_make("${directory}" can)
			if(can)
				file(MAKE_DIRECTORY "${directory}")
				file(CHMOD "${directory}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
			else()
				set(directory "")
			endif()
		endif()
	endif()
	if(directory STREQUAL "")
		_wcstamp_temporary_lock_directory(directory)
		message(STATUS "wcstamp: no usable cache directory; locking ${directory}/${key}.lock")
	endif()

	# A lock held by another build is said once and then waited for; CMake
	# would poll once a second with a TIMEOUT above 0.
	set(lock "${directory}/${key}.lock")
	file(LOCK "${lock}" GUARD PROCESS TIMEOUT 0 RESULT_VARIABLE locked)
	if(locked STREQUAL "Timeout reached")
		message(STATUS "wcstamp: waiting for another build of ${working_copy} (${lock})")
		file(LOCK "${lock}" GUARD PROCESS RESULT_VARIABLE locked)
	endif()
	if(NOT locked EQUAL 0)
		message(FATAL_ERROR "wcstamp: cannot lock ${lock} to stamp ${working_copy}: ${locked}; "
			"check the file's owner and permissions, or remove it while no build runs")
	endif()
endfunction()

# Runs the tool on the working copy; sets errors to what it and the client
# said on standard error, which a failure shows.
function(_wcstamp_run_tool errors)
	execute_process(COMMAND "${WCSTAMP_TOOL}" "${working_copy}" RESULT_VARIABLE status ERROR_VARIABLE said)
	if(NOT status EQUAL 0)
		message(FATAL_ERROR "wcstamp could not stamp ${working_copy} (status ${status}): ${said}")
	endif()
	set(${errors} "${said}" PARENT_SCOPE)
endfunction()

# Sets out to the working copy's svninfo.cpp.  A checkout can carry it as a
# link, to a device that never ends or blocks: only a regular file is read,
# and no more than a stamp can hold.  CMake has no test for a regular file;
# devices, pipes and sockets have no size.
function(_wcstamp_read_stamp out)
	set(stamp "${working_copy}/svninfo.cpp")
	set(size 0)
	if(NOT IS_SYMLINK "${stamp}" AND NOT IS_DIRECTORY "${stamp}" AND EXISTS "${stamp}")
		file(SIZE "${stamp}" size)
	endif()
	if(size EQUAL 0 OR size GREATER _wcstamp_stamp_limit)
		message(FATAL_ERROR "wcstamp: ${stamp} is not a stamp: not a regular file, or empty, "
			"or larger than ${_wcstamp_stamp_limit} bytes; remove it and build again")
	endif()
	file(READ "${stamp}" content LIMIT ${size})
	set(${out} "${content}" PARENT_SCOPE)
endfunction()

# Replaces the copy with content when the bytes differ, so that the copy's
# time stamp moves only when the revision does.
function(_wcstamp_write_copy content)
	# A full disk fails only when the file is closed, which file(WRITE) does
	# not report: what is written must have the size of what was given.
	set(fresh "${copy}.new")
	file(WRITE "${fresh}" "${content}")
	string(LENGTH "${content}" length)
	file(SIZE "${fresh}" written)
	if(NOT written EQUAL length)
		file(REMOVE "${fresh}")
		message(FATAL_ERROR "wcstamp: writing ${fresh} failed: it holds ${written} of ${length} bytes "
			"(no space left on the device?)")
	endif()
	configure_file("${fresh}" "${copy}" COPYONLY)
	file(REMOVE "${fresh}")
endfunction()

# Fails, with FALLBACK or REQUIRED, unless the stamp in content holds a
# revision number: the client gives none for a working copy it cannot read
# (a database locked by another client), nor for a directory added and not
# yet committed, and other text is none either.  errors, what the tool and
# the client said, is shown either way.
function(_wcstamp_check_revision content errors)
	string(REGEX MATCH "SvnRevision = wxT\\(\"(.*)\"\\);" literal "${content}")
	set(revision "${CMAKE_MATCH_1}")
	string(STRIP "${errors}" errors)
	if(NOT revision MATCHES "^[0-9]+$" AND NOT mode STREQUAL "PLAIN")
		message(FATAL_ERROR "wcstamp: the svn client gave no revision number for the working copy ${working_copy} "
			"(the stamp holds \"${revision}\"), and its stamp is ${setting}; the client said: ${errors}")
	endif()
	if(NOT errors STREQUAL "")
		message(NOTICE "${errors}")
	endif()
endfunction()

_wcstamp_is_working_copy("${working_copy}" in_working_copy)
if(NOT in_working_copy AND mode STREQUAL "REQUIRED")
	message(FATAL_ERROR "wcstamp: ${working_copy} is no working copy (no .svn in it or above it), "
		"and its stamp is REQUIRED")
elseif(NOT in_working_copy AND mode STREQUAL "FALLBACK")
	# The tool's stamp, with line ends the same on every platform; the tree,
	# perhaps read-only, is left as it is.
	_wcstamp_write_copy("#include <wx/string.h>\nconst wxChar* SvnRevision = wxT(\"${fallback_literal}\");\n")
	return()
endif()

_wcstamp_lock()
_wcstamp_run_tool(errors)
_wcstamp_read_stamp(content)
_wcstamp_check_revision("${content}" "${errors}")
_wcstamp_write_copy("${content}")
