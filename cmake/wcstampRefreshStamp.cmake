# The build step behind wcstamp_add_stamp: runs wcstamp on one working copy
# and refreshes the build tree's copy of the stamp, touching the copy only
# when its bytes change.
#   cmake -DWCSTAMP_TOOL=<wcstamp> -DWCSTAMP_SETTINGS=<settings> -P wcstampRefreshStamp.cmake
# The settings (written when the build was configured) give key, working_copy,
# copy, mode (PLAIN, FALLBACK or REQUIRED) and fallback_literal.
cmake_minimum_required(VERSION 3.21)
include("${WCSTAMP_SETTINGS}")

# The most a stamp can hold.  The tool writes two short lines around a
# revision of at most one 255-byte line of the client's output, under 400
# bytes; 64 KiB leaves room for any revision text while bounding what a
# stray file in the working copy can make this step read.
set(stamp_limit 65536)

# Other build trees of the same working copy run this step too: wcstamp
# truncates svninfo.cpp before it writes it, so running it and taking the
# copy must not interleave with theirs.  Every build tree of one user must
# find the same lock whatever its TMPDIR (short of the last resort below),
# and no one else may create or hold it: it lives in a directory of the
# user's own.

if(NOT CMAKE_HOST_WIN32)
	execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
	if(NOT status EQUAL 0 OR NOT uid MATCHES "^[0-9]+$")
		message(FATAL_ERROR "wcstamp: cannot tell the user running this build (id -u: ${status})")
	endif()
endif()

# Sets out to whether directory (absolute) is a directory of this user's
# that no one else can write to: not a link, and neither group- nor
# other-writable.  On Windows the per-user directories keep others out.
function(_wcstamp_private directory out)
	set(${out} FALSE PARENT_SCOPE)
	if(NOT IS_ABSOLUTE "${directory}" OR NOT IS_DIRECTORY "${directory}")
		return()
	endif()
	if(NOT CMAKE_HOST_WIN32)
		# ls -ldn: type, permissions, links, owner's number; -d lists a link itself.
		execute_process(COMMAND ls -ldn "${directory}" OUTPUT_VARIABLE listing ERROR_QUIET RESULT_VARIABLE status)
		if(NOT status EQUAL 0 OR NOT listing MATCHES "^d....-..-.[^ ]* +[0-9]+ +${uid} ")
			return()
		endif()
	endif()
	set(${out} TRUE PARENT_SCOPE)
endfunction()

# Makes directory (its parents as they come) open to its owner only, when
# it is missing, and sets out to whether it is then private.
function(_wcstamp_make_private directory out)
	if(CMAKE_HOST_WIN32)
		execute_process(COMMAND "${CMAKE_COMMAND}" -E make_directory "${directory}" ERROR_QUIET)
	else()
		execute_process(COMMAND mkdir -p -m 700 "${directory}" ERROR_QUIET)
	endif()
	_wcstamp_private("${directory}" private)
	set(${out} ${private} PARENT_SCOPE)
endfunction()

set(lock_directory "")
if(CMAKE_HOST_WIN32)
	set(runtime "")
	set(cache "$ENV{LOCALAPPDATA}")
else()
	set(runtime "$ENV{XDG_RUNTIME_DIR}")
	set(cache "$ENV{XDG_CACHE_HOME}")
	if(NOT IS_ABSOLUTE "${cache}" AND IS_ABSOLUTE "$ENV{HOME}")
		set(cache "$ENV{HOME}/.cache")
	endif()
endif()
_wcstamp_private("${runtime}" private)
if(private)
	_wcstamp_make_private("${runtime}/wcstamp" private)
	if(private)
		set(lock_directory "${runtime}/wcstamp")
	endif()
endif()
if(lock_directory STREQUAL "" AND IS_ABSOLUTE "${cache}")
	_wcstamp_make_private("${cache}/wcstamp" private)
	if(private)
		set(lock_directory "${cache}/wcstamp")
	endif()
endif()
if(lock_directory STREQUAL "")
	# No home to write to, as in a package build's chroot: a directory of the
	# user's own in the temporary directory.  A relative TMPDIR would differ
	# from build tree to build tree.
	if(CMAKE_HOST_WIN32)
		set(temporary "$ENV{TEMP}")
		set(lock_directory "${temporary}/wcstamp")
	else()
		set(temporary "$ENV{TMPDIR}")
		if(NOT IS_ABSOLUTE "${temporary}")
			set(temporary /tmp)
		endif()
		set(lock_directory "${temporary}/wcstamp-${uid}")
	endif()
	_wcstamp_make_private("${lock_directory}" private)
	if(NOT private)
		message(FATAL_ERROR "wcstamp: cannot lock ${lock_directory}/${key}.lock to stamp ${working_copy}: "
			"${lock_directory} is not a directory of this user's alone; remove it, or give the build "
			"a writable HOME or XDG_RUNTIME_DIR")
	endif()
	message(STATUS "wcstamp: no private directory in XDG_RUNTIME_DIR or the cache directory; "
		"locking ${lock_directory}/${key}.lock")
endif()

# It is released when this process ends, however it ends.  A lock held by
# another build is said once and then waited for; CMake would poll once a
# second with a TIMEOUT above 0.
set(lock "${lock_directory}/${key}.lock")
file(LOCK "${lock}" GUARD PROCESS TIMEOUT 0 RESULT_VARIABLE locked)
if(locked STREQUAL "Timeout reached")
	message(STATUS "wcstamp: waiting for another build of ${working_copy} (${lock})")
	file(LOCK "${lock}" GUARD PROCESS RESULT_VARIABLE locked)
endif()
if(NOT locked EQUAL 0)
	message(FATAL_ERROR "wcstamp: cannot lock ${lock} to stamp ${working_copy}: ${locked}; "
		"check the file's owner and permissions, or remove it while no build runs")
endif()

# The tool's own messages, and the client's, reach the build's output as they are.
execute_process(COMMAND "${WCSTAMP_TOOL}" "${working_copy}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
	message(FATAL_ERROR "wcstamp could not stamp ${working_copy} (status ${status})")
endif()

# A checkout can carry svninfo.cpp as a link, to a device that never ends
# or blocks: only a regular file is read, and no more than a stamp can hold.
# CMake has no test for a regular file; devices, pipes and sockets have no
# size.
set(stamp "${working_copy}/svninfo.cpp")
set(stamp_size 0)
if(NOT IS_SYMLINK "${stamp}" AND NOT IS_DIRECTORY "${stamp}" AND EXISTS "${stamp}")
	file(SIZE "${stamp}" stamp_size)
endif()
if(stamp_size EQUAL 0 OR stamp_size GREATER stamp_limit)
	message(FATAL_ERROR "wcstamp: ${stamp} is not a stamp: not a regular file, or empty, "
		"or larger than ${stamp_limit} bytes; remove it and build again")
endif()
math(EXPR read_limit "${stamp_limit} + 1")
file(READ "${stamp}" content LIMIT ${read_limit})
string(LENGTH "${content}" length)
if(length GREATER stamp_limit)
	message(FATAL_ERROR "wcstamp: ${stamp} grew beyond ${stamp_limit} bytes while it was read")
endif()

# This is the tool's output for an empty revision, byte for byte.
string(FIND "${content}" "SvnRevision = wxT(\"\");" empty)
if(empty GREATER_EQUAL 0 AND mode STREQUAL "REQUIRED")
	message(FATAL_ERROR "wcstamp: ${working_copy} yields no revision (not a working copy, "
		"or no svn client), and its stamp is REQUIRED")
elseif(empty GREATER_EQUAL 0 AND mode STREQUAL "FALLBACK")
	# file(WRITE) writes line ends as they are given: without the CRs of a
	# Windows stamp, on every platform the same.
	string(REPLACE "\r" "" content "${content}")
	string(REPLACE "wxT(\"\");" "wxT(\"${fallback_literal}\");" content "${content}")
endif()

# What was read, never the working copy's file again: it may have changed.
# A full disk fails only when the file is closed, which file(WRITE) does not
# report: what is written is read back.
set(fresh "${copy}.new")
file(WRITE "${fresh}" "${content}")
string(LENGTH "${content}" length)
math(EXPR read_limit "${length} + 1")
file(READ "${fresh}" written LIMIT ${read_limit})
if(NOT written STREQUAL content)
	file(REMOVE "${fresh}")
	message(FATAL_ERROR "wcstamp: writing ${fresh} failed: it does not hold what was written "
		"(no space left on the device?)")
endif()
# Copies only when the bytes differ, so that the copy's time stamp moves only
# when the revision does.
configure_file("${fresh}" "${copy}" COPYONLY)
file(REMOVE "${fresh}")
