# In a cross build, the wcstamp-refresh built here runs only on the target
# machine, and under an emulator it cannot reach the build machine's client.
# So the stamps are taken by a wcstamp-refresh for the build machine:
# WCSTAMP_REFRESH_EXECUTABLE if given, else the one beside WCSTAMP_EXECUTABLE
# (which named the tool when the step ran it), else one found on PATH, else
# one built here with the build machine's compiler.
set(WCSTAMP_REFRESH_EXECUTABLE "" CACHE FILEPATH
	"wcstamp-refresh for the build machine, the build step of a cross build's stamps")
set(suffix "")
if(CMAKE_HOST_WIN32)
	set(suffix .exe)
endif()
# Found missing now rather than at the first stamp of the build.
foreach(given IN ITEMS WCSTAMP_REFRESH_EXECUTABLE WCSTAMP_EXECUTABLE)
	if(${given} AND (NOT EXISTS "${${given}}" OR IS_DIRECTORY "${${given}}"))
		message(FATAL_ERROR "wcstamp: ${given} is ${${given}}, which is not a program; "
			"name the wcstamp-refresh that runs on this machine as WCSTAMP_REFRESH_EXECUTABLE")
	endif()
endforeach()
get_filename_component(beside "${WCSTAMP_EXECUTABLE}" DIRECTORY)
set(step "")
if(WCSTAMP_REFRESH_EXECUTABLE)
	set(step "${WCSTAMP_REFRESH_EXECUTABLE}")
	set(origin "WCSTAMP_REFRESH_EXECUTABLE")
elseif(WCSTAMP_EXECUTABLE AND EXISTS "${beside}/wcstamp-refresh${suffix}")
	set(step "${beside}/wcstamp-refresh${suffix}")
	set(origin "beside WCSTAMP_EXECUTABLE")
else()
	find_program(WCSTAMP_REFRESH_ON_PATH wcstamp-refresh PATHS ENV PATH NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
	mark_as_advanced(WCSTAMP_REFRESH_ON_PATH)
	if(WCSTAMP_REFRESH_ON_PATH)
		set(step "${WCSTAMP_REFRESH_ON_PATH}")
		set(origin "found on PATH")
	endif()
endif()
if(NOT step)
	include(ExternalProject)
	set(build "${CMAKE_CURRENT_BINARY_DIR}/build-machine")
	set(step "${build}/bin/wcstamp-refresh${suffix}")
	set(origin "built for the build machine")
	# No toolchain file: the build machine's own compiler.
	ExternalProject_Add(wcstamp_for_build_machine
		SOURCE_DIR "${PROJECT_SOURCE_DIR}"
		BINARY_DIR "${build}"
		CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWCSTAMP_INSTALL=OFF
			"-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${build}/bin"
			"-DCMAKE_RUNTIME_OUTPUT_DIRECTORY_RELEASE=${build}/bin"
		BUILD_COMMAND "${CMAKE_COMMAND}" --build "${build}" --config Release --target wcstamp_refresh
		INSTALL_COMMAND ""
		BUILD_BYPRODUCTS "${step}"
		EXCLUDE_FROM_ALL TRUE)
	set_property(GLOBAL PROPERTY WCSTAMP_STAMP_STEP_TARGET wcstamp_for_build_machine)
endif()
message(STATUS "wcstamp: a cross build; stamps are taken by ${step} (${origin})")
set_property(GLOBAL PROPERTY WCSTAMP_STAMP_STEP "${step}")
