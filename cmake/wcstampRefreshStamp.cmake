# The build step behind wcstamp_add_stamp: runs wcstamp on one working copy
# and refreshes the build tree's copy of the stamp, touching the copy only
# when its bytes change.
#   cmake -DWCSTAMP_TOOL=<wcstamp> -DWCSTAMP_SETTINGS=<settings> -P wcstampRefreshStamp.cmake
# The settings (written when the build was configured) give key, working_copy,
# copy, mode (PLAIN, FALLBACK or REQUIRED) and fallback_literal.
cmake_minimum_required(VERSION 3.18)
include("${WCSTAMP_SETTINGS}")

# Other build trees of the same working copy run this step too: wcstamp
# truncates svninfo.cpp before it writes it, so running it and taking the
# copy must not interleave with theirs.  The lock is outside every build tree
# and the working copy, in the system's temporary directory.
if(CMAKE_HOST_WIN32)
	set(temporary "$ENV{TEMP}")
else()
	set(temporary "$ENV{TMPDIR}")
	if(temporary STREQUAL "")
		set(temporary /tmp)
	endif()
endif()
# It is released when this process ends, however it ends.  No TIMEOUT: CMake
# would poll for the lock once a second instead of waiting for it.
set(lock "${temporary}/wcstamp-${key}.lock")
file(LOCK "${lock}" GUARD PROCESS RESULT_VARIABLE locked)
if(NOT locked EQUAL 0)
	message(FATAL_ERROR "wcstamp: cannot lock ${lock} to stamp ${working_copy}: ${locked}")
endif()

# The tool's own messages, and the client's, reach the build's output as they are.
execute_process(COMMAND "${WCSTAMP_TOOL}" "${working_copy}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
	message(FATAL_ERROR "wcstamp could not stamp ${working_copy} (status ${status})")
endif()

set(stamp "${working_copy}/svninfo.cpp")
file(READ "${stamp}" content)
string(FIND "${content}" "SvnRevision = wxT(\"\");" empty)
if(empty GREATER_EQUAL 0 AND mode STREQUAL "REQUIRED")
	message(FATAL_ERROR "wcstamp: ${working_copy} yields no revision (not a working copy, "
		"or no svn client), and its stamp is REQUIRED")
elseif(empty GREATER_EQUAL 0 AND mode STREQUAL "FALLBACK")
	string(REPLACE "\r" "" content "${content}")
	string(REPLACE "wxT(\"\");" "wxT(\"${fallback_literal}\");" content "${content}")
	set(stamp "${copy}.new")
	file(WRITE "${stamp}" "${content}")
endif()
# Copies only when the bytes differ, so that the copy's time stamp moves only
# when the revision does.
configure_file("${stamp}" "${copy}" COPYONLY)
if(stamp STREQUAL "${copy}.new")
	file(REMOVE "${stamp}")
endif()
