# In a cross build, the wcstamp built here runs only on the target machine,
# and under an emulator it cannot reach the build machine's client.  So the
# stamps are taken by a wcstamp for the build machine, and its build step
# wcstamp-refresh installed beside it: WCSTAMP_EXECUTABLE if given, else one
# found on PATH, else both built here with the build machine's compiler
# (only when a stamp needs them).
set(WCSTAMP_EXECUTABLE "" CACHE FILEPATH "wcstamp for the build machine, to take the stamps in a cross build")
if(WCSTAMP_EXECUTABLE)
	# Found missing now rather than at the first stamp of the build.
	if(NOT EXISTS "${WCSTAMP_EXECUTABLE}" OR IS_DIRECTORY "${WCSTAMP_EXECUTABLE}")
		message(FATAL_ERROR "WCSTAMP_EXECUTABLE is ${WCSTAMP_EXECUTABLE}, which is not a program; "
			"name the wcstamp that runs on this machine")
	endif()
	set(tool "${WCSTAMP_EXECUTABLE}")
	set(origin "WCSTAMP_EXECUTABLE")
else()
	find_program(WCSTAMP_ON_PATH wcstamp PATHS ENV PATH NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
	mark_as_advanced(WCSTAMP_ON_PATH)
	set(tool "${WCSTAMP_ON_PATH}")
	set(origin "found on PATH")
endif()
set(suffix "")
if(CMAKE_HOST_WIN32)
	set(suffix .exe)
endif()
# The step: WCSTAMP_REFRESH_EXECUTABLE if given, else the one installed beside
# the tool, else one found on PATH; without it both are built.
set(WCSTAMP_REFRESH_EXECUTABLE "" CACHE FILEPATH
	"wcstamp-refresh for the build machine, the build step of a cross build's stamps")
get_filename_component(tool_directory "${tool}" DIRECTORY)
if(WCSTAMP_REFRESH_EXECUTABLE)
	if(NOT EXISTS "${WCSTAMP_REFRESH_EXECUTABLE}" OR IS_DIRECTORY "${WCSTAMP_REFRESH_EXECUTABLE}")
		message(FATAL_ERROR "WCSTAMP_REFRESH_EXECUTABLE is ${WCSTAMP_REFRESH_EXECUTABLE}, which is not a program; "
			"name the wcstamp-refresh that runs on this machine")
	endif()
	set(step "${WCSTAMP_REFRESH_EXECUTABLE}")
elseif(tool AND EXISTS "${tool_directory}/wcstamp-refresh${suffix}")
	set(step "${tool_directory}/wcstamp-refresh${suffix}")
else()
	find_program(WCSTAMP_REFRESH_ON_PATH wcstamp-refresh PATHS ENV PATH NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
	mark_as_advanced(WCSTAMP_REFRESH_ON_PATH)
	set(step "${WCSTAMP_REFRESH_ON_PATH}")
endif()
if(NOT step)
	set(tool "")
endif()
if(NOT tool)
	include(ExternalProject)
	set(build "${CMAKE_CURRENT_BINARY_DIR}/build-machine")
	set(tool "${build}/bin/wcstamp${suffix}")
	set(step "${build}/bin/wcstamp-refresh${suffix}")
	set(origin "built for the build machine")
	# No toolchain file: the build machine's own compiler.
	ExternalProject_Add(wcstamp_for_build_machine
		SOURCE_DIR "${PROJECT_SOURCE_DIR}"
		BINARY_DIR "${build}"
		CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWCSTAMP_INSTALL=OFF
			"-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${build}/bin"
			"-DCMAKE_RUNTIME_OUTPUT_DIRECTORY_RELEASE=${build}/bin"
		BUILD_COMMAND "${CMAKE_COMMAND}" --build "${build}" --config Release --target wcstamp wcstamp_refresh
		INSTALL_COMMAND ""
		BUILD_BYPRODUCTS "${tool}" "${step}"
		EXCLUDE_FROM_ALL TRUE)
	set_property(GLOBAL PROPERTY WCSTAMP_STAMP_TOOL_TARGET wcstamp_for_build_machine)
endif()
message(STATUS "wcstamp: a cross build; stamps are taken by ${tool} (${origin})")
set_property(GLOBAL PROPERTY WCSTAMP_STAMP_TOOL "${tool}")
set_property(GLOBAL PROPERTY WCSTAMP_STAMP_STEP "${step}")
